#pragma once

#include "RecordingLauncher.h"
#include "ScanFixture.h"
#include "ScriptedDialogs.h"
#include "scanner/ScannerWindowModel.h"

#include <memory>
#include <string>
#include <vector>

namespace veskar::test {

// A scanner window model over a fixture program folder (with the driver's image), with
// scripted dialogs, a recording launcher, a clock fixed at 2026-12-13 and a service table of
// its own.
struct ScannerModelRig {
    ScanFixture f;
    TempDir services;
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    FixedClock clock{std::chrono::year{2026} / 12 / 13};
    std::unique_ptr<platform::ServiceControlManager> manager;
    std::unique_ptr<scanner::ScannerWindowModel> model;

    ScannerModelRig();
    // Creates the model (window creation); sessions end without the closing pause.
    scanner::ScannerWindowModel& open();
    // Ticks the window's timer until the session has ended.
    void runToEnd();
    // A quick scan (the Windows folder) run to its end.
    void quickScan();
    std::vector<std::string> history();
};

} // namespace veskar::test
