/*
 * Writes, reads and applies the update journal, and recovers at start-up from an update that was
 * cut off. The journal is a text file in the program folder listing the staged files to move into
 * a target folder and the up.ini keys to record. It has a header line, stage= and target= lines,
 * any number of file= and ini= lines, and a closing "end" line, so a file cut short fails to
 * parse. Applying it renames through folder descriptors, records the keys, and removes the staging
 * folder and then the journal, so a crash at any step leaves a journal that can be applied again.
 * Recovery first takes the update lock, waiting while another holder's switch is under way.
 */
#include "common/UpdateJournal.h"

#include "common/TextFile.h"
#include "common/UpdateLock.h"
#include "common/UpdateManifest.h"
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace veskar {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Header = "veskar update journal 1";
constexpr std::string_view End = "end";
constexpr auto SwitchPoll = std::chrono::milliseconds(20);
constexpr auto SwitchWait = std::chrono::seconds(30);

// Closes its descriptor when it goes out of scope, so every early return in applyJournal releases
// the folders it opened.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

int openFolder(const fs::path& folder) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link;
    // O_DIRECTORY makes it fail for anything but a folder.
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

// An empty target stands for the program folder itself, so it passes here although it is not a
// plain name.
bool isTargetName(std::string_view name) {
    return name.empty() || isPlainName(name);
}

} // namespace

bool isPlainName(std::string_view name) {
    // The four-character view keeps the NUL in the searched set; a string literal alone would end
    // at it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\r\n\0", 4)) == std::string_view::npos;
}

Result<void> writeJournal(const fs::path& programFolder, const UpdateJournal& journal) {
    if (!isPlainName(journal.stage) || !isTargetName(journal.target))
        return Error{EINVAL, "not a plain folder name"};
    std::string text =
        std::string(Header) + "\nstage=" + journal.stage + "\ntarget=" + journal.target + "\n";
    for (const auto& file : journal.files) {
        if (!isPlainName(file)) return Error{EINVAL, "not a plain file name: " + file};
        text += "file=" + file + "\n";
    }
    for (const auto& [key, value] : journal.record) {
        // A key may not contain "=" because the reader splits at the first "=" after "ini="; a
        // value may, since everything after that point is the value.
        if (!isPlainName(key) || key.find('=') != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            return Error{EINVAL, "not a plain key: " + key};
        text += "ini=" + key + "=" + value + "\n";
    }
    text += std::string(End) + "\n";
    return writeFileAtomic(programFolder / JournalName, text);
}

std::optional<UpdateJournal> readJournal(const fs::path& programFolder) {
    auto bytes = readFileBytes(programFolder / JournalName);
    if (!bytes) return std::nullopt;
    auto lines = splitLines(*bytes);
    // At least the header, stage, target and end lines must be there; a missing "end" line marks a
    // journal whose write did not finish.
    if (lines.size() < 4 || lines.front() != Header || lines.back() != End) return std::nullopt;
    UpdateJournal journal;
    if (!lines[1].starts_with("stage=") || !lines[2].starts_with("target=")) return std::nullopt;
    journal.stage = lines[1].substr(6);
    journal.target = lines[2].substr(7);
    // The stage must begin with StagePrefix, so a journal can only name a staging folder for
    // removal.
    if (!isPlainName(journal.stage) || !journal.stage.starts_with(StagePrefix) ||
        !isTargetName(journal.target))
        return std::nullopt;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("file=") && isPlainName(line.substr(5))) {
            journal.files.push_back(line.substr(5));
        } else if (line.starts_with("ini=") && line.find('=', 4) != std::string::npos) {
            std::size_t eq = line.find('=', 4);
            journal.record.emplace_back(line.substr(4, eq - 4), line.substr(eq + 1));
        } else {
            return std::nullopt;
        }
    }
    return journal;
}

Result<void> applyJournal(const fs::path& programFolder, const UpdateJournal& journal) {
    // A missing target folder is created and any error is ignored here; a failed creation shows up
    // when the target open below fails.
    fs::path target = journal.target.empty() ? programFolder : programFolder / journal.target;
    std::error_code ec;
    fs::create_directories(target, ec);
    // When the staging folder cannot be opened, the renames and the sync are skipped, and only the
    // key record and the removals run.
    Fd stageFd(openFolder(programFolder / journal.stage));
    Fd targetFd(openFolder(target));
    if (targetFd.get() < 0) return errorFromErrno(errno, target);
    if (stageFd.get() >= 0) {
        for (const auto& file : journal.files) {
            // ENOENT means this file was already moved on an earlier run, so it is passed over and
            // the same journal can be applied repeatedly.
            if (::renameat(stageFd.get(), file.c_str(), targetFd.get(), file.c_str()) != 0 &&
                errno != ENOENT)
                return errorFromErrno(errno, target / file);
        }
        // The target folder is synced so the renames are on disk before the keys are recorded and
        // the journal is removed.
        if (::fsync(targetFd.get()) != 0) return errorFromErrno(errno, target);
    }
    if (!journal.record.empty())
        if (auto r = recordVersions(programFolder / "up.ini", journal.record); !r) return r;
    fs::remove_all(programFolder / journal.stage, ec);
    // The journal goes last, because until it is unlinked a restart repeats the switch; a journal
    // that is already gone is not an error.
    if (::unlink((programFolder / JournalName).c_str()) != 0 && errno != ENOENT)
        return errorFromErrno(errno, programFolder / JournalName);
    platform::syncFolderOf(programFolder / JournalName);
    return {};
}

Recovery finishInterruptedUpdateLocked(const fs::path& programFolder) {
    Recovery recovery = Recovery::Nothing;
    std::error_code ec;
    if (fs::exists(programFolder / JournalName, ec)) {
        if (auto journal = readJournal(programFolder)) {
            if (!applyJournal(programFolder, *journal)) return Recovery::Failed;
            recovery = Recovery::Finished;
        } else {
            // An unreadable or incomplete journal is deleted, and its staging folders are removed
            // by the loop below.
            fs::remove(programFolder / JournalName, ec); // cut off before it was whole
        }
    }
    std::vector<fs::path> stages;
    for (fs::directory_iterator it(programFolder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(StagePrefix)) stages.push_back(it->path());
    for (const auto& stage : stages) {
        fs::remove_all(stage, ec);
        // Dropped is reported only when no journal was applied; Finished stays even when leftover
        // staging folders are also removed.
        if (recovery == Recovery::Nothing) recovery = Recovery::Dropped;
    }
    return recovery;
}

Recovery finishInterruptedUpdate(const fs::path& programFolder) {
    std::error_code ec;
    bool pending = fs::exists(programFolder / JournalName, ec);
    if (!pending)
        for (fs::directory_iterator it(programFolder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().starts_with(StagePrefix)) {
                pending = true;
                break;
            }
    if (!pending) return Recovery::Nothing; // the usual start: no lock file is made
    auto lock = UpdateLock::tryTake(programFolder);
    // A journal while a check holds the lock: that check is switching files right now, which
    // takes moments; wait for it rather than read a folder in the middle of its switch.
    for (auto waited = std::chrono::milliseconds(0);
         !lock && waited < SwitchWait && fs::exists(programFolder / JournalName, ec);
         waited += SwitchPoll) {
        std::this_thread::sleep_for(SwitchPoll);
        lock = UpdateLock::tryTake(programFolder);
    }
    // Without the lock, the result is Failed when the lock file cannot even be opened or created,
    // and Busy when another process holds it.
    if (!lock) return UpdateLock::unusable(programFolder) ? Recovery::Failed : Recovery::Busy;
    return finishInterruptedUpdateLocked(programFolder);
}

} // namespace veskar
