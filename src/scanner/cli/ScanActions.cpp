/*
 * Reuses the window's removal and quarantine actions from the command line. A headless
 * ScannerWindowModel gets one ticked row per detection, with console dialogs and system services.
 * The chosen action runs, and the rows still present afterwards mark the files that failed.
 */
#include "scanner/cli/ScanActions.h"

#include "common/JsonText.h"
#include "platform/Clock.h"
#include "platform/Launcher.h"
#include "platform/ServiceManager.h"
#include "scanner/QuarantineActions.h"
#include "scanner/ResultActions.h"
#include "scanner/ScannerWindowModel.h"
#include "scanner/cli/ConsoleDialogs.h"

#include <ostream>
#include <unordered_set>

namespace veskar::scanner::cli {

bool actOnDetections(const std::filesystem::path& programFolder, FileAction action,
                     const std::vector<DetectionRow>& detections, std::ostream& out,
                     std::ostream& err, bool json) {
    // With nothing to do, the result is success and nothing is printed.
    if (action == FileAction::None || detections.empty()) return true;
    ConsoleDialogs dialogs(err, "veskarscan");
    platform::DesktopLauncher launcher;
    platform::SystemClock clock;
    auto table = platform::defaultServiceTableFolder();
    auto serviceManager = platform::makeFileServiceTable(table);
    // The delete-file devices are built on demand from the same service table folder as the
    // service manager.
    ScannerServices services{dialogs, launcher, clock, *serviceManager,
                             [table](const platform::DriveMap& drives) {
                                 return platform::makeDeleteFileDevices(table, drives);
                             }};
    ScannerWindowModel model(programFolder, services);
    for (const auto& row : detections) // every row ticked, as added
        model.rows().addDetection(Detection{row.threatName, row.path, row.stamp});
    if (action == FileAction::Quarantine)
        quarantineAndRemoveTicked(model);
    else
        ResultActions(model).removeTicked();

    // The rows that stay are the files the action could not handle.
    std::unordered_set<std::string> left;
    for (const auto& row : model.rows().detections())
        left.insert(row.path);
    const char* done = action == FileAction::Quarantine ? "Quarantined" : "Removed";
    // Lines follow the input order, not the order the action handled the files.
    for (const auto& row : detections) {
        const char* what = left.contains(row.path) ? "action failed" : done;
        if (json)
            out << "{\"kind\":\"action\",\"path\":" << jsonString(row.path)
                << ",\"result\":" << jsonString(what) << "}\n";
        else
            out << row.path << ": " << what << "\n";
    }
    out.flush();
    // Fails when any file stayed, and also when any warning or error message was shown, even if
    // every file went.
    return left.empty() && !dialogs.troubled();
}

} // namespace veskar::scanner::cli
