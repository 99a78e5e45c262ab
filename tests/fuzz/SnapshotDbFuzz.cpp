// lib\LibExt38.db of any content, used by the snapshot tab on a small drive: a check lists
// only files of the tree, appending them keeps every line the file had, and a second check
// then lists nothing.
#include "FuzzSupport.h"
#include "common/SpecialFolders.h"
#include "common/TextFile.h"
#include "console/SnapshotModel.h"
#include "platform/ProgramFolder.h"

#include <set>

namespace {

using namespace veskar;

// Counts each message instead of showing it, so the end of the run can require at most one; every
// yes-or-no question is answered no.
struct SilentDialogs : platform::Dialogs {
    std::size_t messages = 0;
    void showMessage(const std::string&, const std::string&, platform::DialogIcon) override {
        ++messages;
    }
    bool askYesNo(const std::string&, const std::string&, platform::DialogIcon) override {
        return false;
    }
};

// Every launch request reports failure, so nothing outside the test is started.
struct IdleLauncher : platform::Launcher {
    bool startProgram(const std::filesystem::path&, const std::vector<std::string>&) override {
        return false;
    }
    bool openUrl(const std::string&) override { return false; }
    bool revealFile(const std::filesystem::path&) override { return false; }
    bool showProperties(const std::filesystem::path&) override { return false; }
};

// Always returns the same instant, 20000 days after the system clock's epoch, so any dates the
// model derives from now() are the same on every run.
struct FixedClock : platform::Clock {
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    // Built once per process: two .exe files and one .txt file under c/windows. Each run reuses
    // the same tree and only rewrites the snapshot file.
    static const fs::path drive = [] {
        fuzz::writeScratch("snapshot/c/windows/a.exe", "MZ one");
        fuzz::writeScratch("snapshot/c/windows/notes.txt", "text");
        fuzz::writeScratch("snapshot/c/windows/sub/b.exe", "MZ two");
        return fuzz::scratch() / "snapshot/c";
    }();
    // notes.txt is left out, so a check that lists it breaks the first requirement below.
    const std::set<std::string> executables = {"C:\\windows\\a.exe", "C:\\windows\\sub\\b.exe"};
    auto program = fuzz::scratch() / "snapshot/program";
    auto db = platform::programFile(program, console::SnapshotFileName);
    auto text = fuzz::textOf(data, size);
    // The fuzzed bytes replace the snapshot file before every run, at the place the model will
    // look for it.
    fuzz::writeScratch(fs::relative(db, fuzz::scratch()).string(), text);

    platform::DriveMap drives;
    drives.assign('C', drive);
    // Code W points at C:\windows, the folder the model is expected to check.
    SpecialFolderList folders = BuildSpecialFolderList({{"W", "C:\\windows"}});
    SilentDialogs dialogs;
    IdleLauncher launcher;
    FixedClock clock;
    console::SnapshotModel model({program, drives, folders, dialogs, launcher, clock});

    model.toggleCheck();
    // The check runs as a job, so rows() is read only after waitForJob.
    model.waitForJob();
    for (const auto& row : model.rows())
        fuzz::require(executables.contains(row.path), "a check lists only files of the tree");
    model.setAllTicked(true);
    // All rows are ticked and appended, so the line count must grow by exactly the number of rows,
    // and the old lines must stay first and unchanged.
    model.appendTicked();
    auto after = readRawLines(db);
    fuzz::require(after.ok(), "the snapshot is read back");
    auto before = splitLines(text);
    fuzz::require(after->size() == before.size() + model.rows().size() &&
                      std::equal(before.begin(), before.end(), after->begin()),
                  "appending keeps every line of the snapshot");
    // A second check must find every file already in the snapshot, so rows() is empty.
    model.toggleCheck();
    model.waitForJob();
    fuzz::require(model.rows().empty(), "appended files are in the snapshot");
    fuzz::require(dialogs.messages <= 1, "no error shown");
    return 0;
}
