#pragma once

#include "platform/Dialogs.h"
#include "scanner/DriverControl.h"

#include <optional>
#include <string>
#include <vector>

namespace veskar::scanner {

// The line naming a file that a removal left, with why when it was not simply still there.
std::string removalFailureLine(const std::string& path, RemovalOutcome outcome);

// What one removal click left undone, told to the user at its end.
struct RemovalReport {
    std::vector<std::string> notQuarantined;
    std::vector<std::string> notRemoved;
    std::vector<std::string> notLogged;
    std::optional<std::string> indexError;

    void tell(platform::Dialogs& dialogs) const;
};

} // namespace veskar::scanner
