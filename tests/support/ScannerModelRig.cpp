/*
 * Sets up a scanner window model on a ScanFixture's program folder, with recorded dialogs and
 * launcher, a fixed clock and a file-backed service table in its own temporary folder. open() must
 * come first, since runToEnd() and quickScan() dereference the model.
 */
#include "ScannerModelRig.h"

#include "scanner/ScanHistory.h"

#include <thread>

namespace veskar::test {

ScannerModelRig::ScannerModelRig() : manager(platform::makeFileServiceTable(services / "table")) {
    // The driver image exists in the program folder before any model is opened.
    TempDir::writeAt(f.programFolder() / "VeskarScan.sys", "image");
}

scanner::ScannerWindowModel& ScannerModelRig::open() {
    scanner::ScannerServices s{
        dialogs, launcher, clock, *manager, [this](const platform::DriveMap& drives) {
            return platform::makeDeleteFileDevices(services / "table", drives);
        }};
    model = std::make_unique<scanner::ScannerWindowModel>(f.programFolder(), s);
    model->sessionEndDelay = std::chrono::milliseconds(0);
    return *model;
}

void ScannerModelRig::runToEnd() {
    // At most 2000 ticks of 5 ms each, about ten seconds plus refresh time; the loop stops early
    // once the timer is off and no session is active.
    for (int i = 0; i < 2000 && (model->view().timerEnabled || model->engine().sessionActive());
         ++i) {
        model->refreshScanView();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more refresh after the loop, so the view shows the final state.
    model->refreshScanView();
}

void ScannerModelRig::quickScan() {
    model->checkMode(scanner::ScanMode::Quick);
    model->startScan();
    runToEnd();
}

std::vector<std::string> ScannerModelRig::history() {
    auto lines = scanner::readHistory(f.programFolder());
    // A history that can't be read counts as empty.
    return lines ? *lines : std::vector<std::string>{};
}

} // namespace veskar::test
