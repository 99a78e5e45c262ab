// Quarantine.dat of any content, loaded by the quarantine manager and restored in full into
// a sandbox drive: nothing may be written outside the sandbox.
#include "FuzzSupport.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "platform/Dialogs.h"
#include "scanner/QuarantineManagerModel.h"

#include <string>

namespace {

// The dialogs show nothing and answer no to every question, so the manager runs without a user.
struct SilentDialogs : veskar::platform::Dialogs {
    void showMessage(const std::string&, const std::string&,
                     veskar::platform::DialogIcon) override {}
    bool askYesNo(const std::string&, const std::string&, veskar::platform::DialogIcon) override {
        return false;
    }
};

// Counts every entry (files and folders) below the folder at any depth. An error, such as the
// folder being missing, ends the count with what was seen so far, which is 0 if the folder cannot
// be opened.
std::size_t entriesBelow(const std::filesystem::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    auto base = fuzz::scratch() / "q";
    // The folder is cleared for each input, so files restored by an earlier input do not change
    // this run's counts.
    std::filesystem::remove_all(base);
    auto sandbox = base / "sandbox";
    auto program = sandbox / "program";
    std::filesystem::create_directories(program);
    // Lines of the input are encoded as records, so the parser sees real fields.
    std::string index;
    std::string_view text = fuzz::textOf(data, size);
    // Looping while start <= size makes a trailing newline, or an empty input, still give a final
    // empty record. For example, "a\n" gives the records "a" and "".
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        index += EncodeLine(text.substr(start, end - start), QuarantineSeed) + "\r\n";
        start = end + 1;
    }
    fuzz::writeScratch("q/sandbox/program/Quarantine.dat", index);
    // A fixed small payload is written at the root of the sandbox's drive C:, so index lines can
    // name an existing quarantined file.
    fuzz::writeScratch("q/sandbox/c/q.Veskar", std::string("\x78\xDA\x03\x00\x00\x00\x00\x01", 8));
    platform::DriveMap drives;
    drives.assign('C', sandbox / "c");
    SilentDialogs dialogs;
    scanner::QuarantineManagerModel manager(program, drives, dialogs, "C:\\");
    manager.loadQuarantineList();
    // Entries outside the sandbox are counted after loading and before any job, so the final check
    // measures only what the restore and delete add.
    std::size_t outside = entriesBelow(base) - entriesBelow(sandbox);
    manager.setAllTicked(true);
    manager.restoreTicked();
    // Each job is waited for before the next step, so the delete and the final count never overlap
    // a running restore.
    manager.waitForJob();
    manager.setAllTicked(true);
    manager.deleteTicked();
    manager.waitForJob();
    fuzz::require(entriesBelow(base) - entriesBelow(sandbox) == outside,
                  "nothing restored outside the sandbox");
    return 0;
}
