#pragma once

#include "scanner/ResultRows.h"

#include <filesystem>
#include <iosfwd>
#include <vector>

namespace veskar::scanner::cli {

enum class FileAction { None, Remove, Quarantine };

// Acts on the detections of a scan with the scanner window's own actions ("清除木马病毒" or
// "隔离并清除") over a window model without widgets: the same driver removal, quarantine
// store, checks and his.log lines. Prints one line per file ("PATH: Removed",
// "PATH: Quarantined", "PATH: action failed", or a JSON object with "kind":"action");
// messages of the actions go to `err`. True when every file was handled.
bool actOnDetections(const std::filesystem::path& programFolder, FileAction action,
                     const std::vector<DetectionRow>& detections, std::ostream& out,
                     std::ostream& err, bool json);

} // namespace veskar::scanner::cli
