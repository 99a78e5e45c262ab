// Runs one "隔离并清除" over the given files of a program folder, as the scanner window does,
// so that a test can kill it at any step and look at what is left.
// Usage: quarantine_runner PROGRAM_FOLDER SERVICE_TABLE [WINDOWS_PATH...]
#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "scanner/QuarantineActions.h"
#include "scanner/ScannerWindowModel.h"

#include <iostream>

using namespace veskar;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: quarantine_runner PROGRAM_FOLDER SERVICE_TABLE [PATH...]\n";
        return 2;
    }
    std::filesystem::path table = argv[2];
    test::ScriptedDialogs dialogs;
    test::RecordingLauncher launcher;
    test::FixedClock clock{std::chrono::year{2026} / 12 / 13};
    auto manager = platform::makeFileServiceTable(table);
    scanner::ScannerServices services{dialogs, launcher, clock, *manager,
                                      [&](const platform::DriveMap& drives) {
                                          return platform::makeDeleteFileDevices(table, drives);
                                      }};
    scanner::ScannerWindowModel model(argv[1], services);
    for (int i = 3; i < argc; ++i)
        model.rows().addDetection(scanner::Detection{"Trojan.K", argv[i], {}});
    if (argc > 3) scanner::quarantineAndRemoveTicked(model);
    for (const auto& shown : dialogs.shown)
        std::cout << shown.text << "\n";
    return 0;
}
