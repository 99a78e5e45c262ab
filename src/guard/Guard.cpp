/*
 * Runs the guard's loop. Two FolderWatch instances feed file events into a map of due times
 * (m_pending) and a single reload deadline. step() polls their descriptors and the notifier's
 * action descriptor, sleeping no longer than the nearest deadline. Files whose deadline has passed
 * are examined with a fresh Examiner on the current model. Detections go to act(), which may
 * quarantine, then logs and notifies, and remembers offered notifications so takeActions() can
 * quarantine later. start() must come before run() or step(), because it creates m_model, which
 * examine and quarantine dereference.
 */
#include "guard/Guard.h"

#include "common/ProductSettings.h"
#include "common/ProfileFile.h"
#include "common/TextFile.h"
#include "guard/GuardFolders.h"
#include "platform/DriveFiles.h"
#include "scanner/Examiner.h"
#include "scanner/QuarantineActions.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include <ctime>
#include <ostream>

namespace veskar::guard {

namespace fs = std::filesystem;

namespace {

// The 32-byte buffer holds the 19 characters of the formatted time plus the terminator.
std::string localDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// guard.log is the guard's own file, read on Linux: UTF-8 lines, each added with one write.
Result<void> appendLogLine(const fs::path& file, const std::string& line) {
    // The file is opened for each line. O_APPEND makes the single write below land at the end of
    // the file, and the file is created with mode 0644 on first use.
    platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid()) return errorFromErrno(errno, file);
    std::string text = line + "\n";
    // A short write counts as a failure; errno may still be 0 then, so EIO is reported instead.
    if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return errorFromErrno(errno ? errno : EIO, file);
    return {};
}

} // namespace

Guard::Guard(fs::path programFolder, GuardOptions options, Notifier& notifier, std::ostream& err)
    : m_programFolder(std::move(programFolder)), m_options(options), m_notifier(notifier),
      m_err(err), m_dialogs(err, "veskar-guard"),
      m_services(platform::makeFileServiceTable(platform::defaultServiceTableFolder())),
      m_watch(options.maxWatches) {
    // Each event only sets a due time, and the map holds one deadline per path, so the latest
    // event wins. For example, a close at t gives t+25ms; a write at t+10 then moves it to
    // t+310ms.
    m_watch.warning = [this](const std::string& text) { warn(text); };
    m_watch.fileSettling = [this](const fs::path& file) {
        m_pending[file] = Clock::now() + m_options.closedDelay;
    };
    m_watch.fileWritten = [this](const fs::path& file) {
        m_pending[file] = Clock::now() + m_options.writingDelay;
    };
    // Only settled events under the store folders count. Each one resets the single reload
    // deadline, so a burst of data-file updates leads to one reload, reloadDelay after the last of
    // them.
    auto reload = [this](const fs::path&) { m_reloadAt = Clock::now() + m_options.reloadDelay; };
    m_storeWatch.fileSettling = reload;
    m_storeWatch.warning = [this](const std::string& text) { warn(text); };
}

Guard::~Guard() = default;

void Guard::loadModel() {
    auto table = platform::defaultServiceTableFolder();
    m_model.reset(); // the old store goes before the new one is loaded
    // The delete-device factory captures the table folder by value, so it stays valid after this
    // call returns.
    m_model = std::make_unique<scanner::ScannerWindowModel>(
        m_programFolder,
        scanner::ScannerServices{m_dialogs, m_launcher, m_clock, *m_services,
                                 [table](const platform::DriveMap& drives) {
                                     return platform::makeDeleteFileDevices(table, drives);
                                 }});
    // The action setting is read again on each load, so a reload also picks up a change to it. Any
    // value other than exactly "quarantine" means report only.
    ProfileFile product = ProfileFile::load(m_programFolder / ProductIniName);
    m_quarantine = product.read("guard", "action") == "quarantine";
}

void Guard::watchStoreFiles() {
    // Only the store folders that exist are watched; a missing one is passed over.
    for (const char* folder : {"data", "deep", "lib"})
        if (std::error_code ec; fs::is_directory(m_programFolder / folder, ec))
            m_storeWatch.addTree(m_programFolder / folder);
}

bool Guard::start() {
    // Both inotify instances are created in the constructor; if either one failed, nothing is
    // watched at all.
    if (!m_watch.valid() || !m_storeWatch.valid()) {
        warn("inotify is not available");
        return false;
    }
    loadModel();
    watchStoreFiles();
    ProfileFile product = ProfileFile::load(m_programFolder / ProductIniName);
    auto folders =
        guardFolders(m_model->folders(), m_model->store(), product.read("guard", "folders"));
    std::size_t watched = 0;
    for (const auto& folder : folders) {
        // Each Windows folder is mapped to its native path. Folders with no drive mapping, or not
        // present on disk, are skipped without a warning.
        auto native = m_model->drives().toNative(folder);
        std::error_code ec;
        if (!native || !fs::is_directory(*native, ec)) continue;
        // Links are never followed: a watched folder must be reachable on its drive as named.
        if (!platform::realWindowsPath(m_model->drives(), folder)) {
            warn(folder + ": a link leads it out of its drive; not watched");
            continue;
        }
        // addTree may add nothing when the watch limit is reached, so a folder counts as watched
        // only if the watch count grew. For example, 40 before and 40 after means it was refused
        // and only warned about.
        std::size_t before = m_watch.watchCount();
        m_watch.addTree(*native);
        if (m_watch.watchCount() > before) {
            ++watched;
            m_err << "veskar-guard: watching " << folder << "\n";
        }
    }
    m_err.flush();
    // A false return here makes main exit with status 2.
    if (watched == 0) {
        warn("no folder to watch");
        return false;
    }
    (void)appendLogLine(m_programFolder / GuardLogName,
                        localDateTime() + "\tstarted\t" + std::to_string(watched) + " folders, " +
                            std::to_string(m_watch.watchCount()) + " watches");
    return true;
}

void Guard::run(const std::atomic<bool>& stop) {
    // step() caps its own wait at 200 ms, so the stop flag is checked again after at most that
    // much waiting per round.
    while (!stop.load())
        step(std::chrono::milliseconds(200));
}

void Guard::step(std::chrono::milliseconds wait) {
    // The wait shrinks to the nearest due time, clamped at zero for overdue entries. For example,
    // a 200 ms wait with a file due in 25 ms polls for 25 ms (plus 1).
    auto now = Clock::now();
    for (const auto& [file, due] : m_pending)
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::max(due - now, Clock::duration::zero())));
    if (m_reloadAt)
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::max(*m_reloadAt - now, Clock::duration::zero())));
    // The action descriptor is polled only when it is valid (3 entries instead of 2).
    // duration_cast truncates, so 24.6 ms becomes 24; the +1 rounds this past the deadline, and it
    // also avoids a run of zero-timeout polls. The poll result is not checked, because readEvents
    // returns at once when nothing waits.
    pollfd fds[3] = {{m_watch.fd(), POLLIN, 0},
                     {m_storeWatch.fd(), POLLIN, 0},
                     {m_notifier.actionFd(), POLLIN, 0}};
    ::poll(fds, m_notifier.actionFd() >= 0 ? 3 : 2, static_cast<int>(wait.count()) + 1);
    m_watch.readEvents();
    m_storeWatch.readEvents();
    takeActions();

    now = Clock::now();
    // The reload runs before the due files are examined, so they are judged with the new lists.
    if (m_reloadAt && *m_reloadAt <= now) {
        m_reloadAt.reset();
        loadModel();
        m_examined.clear(); // the new lists may judge the same files differently
        m_err << "veskar-guard: the signature lists changed; loaded again\n";
        (void)appendLogLine(m_programFolder / GuardLogName,
                            localDateTime() + "\treloaded\tthe signature lists");
    }
    // The entry is copied out and erased before examine runs. Files not yet due stay for a later
    // round.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->second > now) {
            ++it;
            continue;
        }
        fs::path file = it->first;
        it = m_pending.erase(it);
        examine(file);
    }
}

// Files outside every mapped drive are ignored. The stamp is taken from the opened descriptor, not
// looked up again by path.
void Guard::examine(const fs::path& native) {
    auto windows = m_model->drives().toWindows(native);
    if (!windows) return;
    platform::UniqueFd fd = platform::DriveFiles(m_model->drives()).openRegular(*windows);
    if (!fd.valid()) return; // gone, or reached through a link
    auto stamp = platform::stampOfOpenFile(fd.get());
    if (!stamp) return;
    // A reported file whose stamp is unchanged is skipped, so closing it again does not notify
    // again. Any other stamp drops the old entry, so a file that is now clean is forgotten.
    if (auto seen = m_examined.find(native); seen != m_examined.end() && seen->second == *stamp)
        return;
    m_examined.erase(native);

    // The examination of a file named on its own, as a scan of that file does it.
    scanner::ListedPaths listed;
    // Each examination gets fresh listed paths, speed and session, so no finding carries over to
    // the next file; the results are read from the session afterwards.
    std::atomic<scanner::ScanSpeed> speed{scanner::ScanSpeed::Fast};
    scanner::SessionState session;
    scanner::Examiner examiner(scanner::ExamineContext{m_model->store(), m_model->folders(),
                                                       m_model->drives(), listed, speed, session,
                                                       m_model->heuristic()});
    examiner.ExamineFile(*windows);
    // Only files that were reported are remembered: the map stays as small as the findings.
    if (!session.pendingDetections.empty() || !session.pendingSuspicious.empty())
        m_examined[native] = *stamp;
    // Detections take precedence: suspicious findings are notified only when the file had no
    // detection.
    for (const auto& detection : session.pendingDetections)
        act(detection);
    if (session.pendingDetections.empty())
        for (const auto& path : session.pendingSuspicious) {
            log("可疑文件", path, GuardReported);
            if (auto r = m_notifier.notify("Veskar反木马 - 可疑文件", path, false); !r)
                warn("no notification: " + r.error().message);
        }
}

// Uses the scanner's own quarantine: this detection becomes the only row,
// quarantineAndRemoveTicked runs, and an empty detection list afterwards counts as success. The
// rows are cleared in either case, so no guard detection stays in the model.
std::string_view Guard::quarantine(const scanner::Detection& detection) {
    auto& rows = m_model->rows();
    rows.clearDetections();
    rows.addDetection(detection);
    scanner::quarantineAndRemoveTicked(*m_model);
    std::string_view done = rows.detections().empty() ? GuardQuarantined : GuardQuarantineFailed;
    rows.clearDetections();
    return done;
}

void Guard::act(const scanner::Detection& detection) {
    // In report-only mode, done is GuardReported, so the notification offers actions. In
    // quarantine mode, actions are offered only when quarantining failed.
    std::string_view done = m_quarantine ? quarantine(detection) : GuardReported;
    log(detection.threatName, detection.path, done);
    std::string body = detection.threatName + "\n" + detection.path;
    if (m_quarantine) body += "\n" + std::string(done);
    // A file left in place is offered "隔离并清除" and "忽略".
    auto id = m_notifier.notify("Veskar反木马 - 发现木马", body, done != GuardQuarantined);
    // An id of 0 cannot be matched to a later action, and a quarantined file needs none, so
    // neither is recorded.
    if (!id)
        warn("no notification: " + id.error().message);
    else if (*id != 0 && done != GuardQuarantined)
        m_offered[*id] = detection;
}

void Guard::takeActions() {
    // Each offered id is handled at most once: it is erased whichever action was chosen, so
    // "ignore" just drops it.
    for (const auto& [id, action] : m_notifier.takeActions()) {
        auto offered = m_offered.find(id);
        if (offered == m_offered.end()) continue; // another program's notification
        scanner::Detection detection = offered->second;
        m_offered.erase(offered);
        // Quarantined only while it is still the file that was examined (its stamp).
        if (action == ActionQuarantine)
            log(detection.threatName, detection.path, quarantine(detection));
    }
}

void Guard::log(const std::string& threat, const std::string& path, std::string_view done) {
    // The log line is tab-separated: time, threat or label, path, outcome. A failed append is
    // reported on err, and the line is echoed to err either way.
    std::string line = localDateTime() + "\t" + threat + "\t" + path + "\t" + std::string(done);
    if (auto r = appendLogLine(m_programFolder / GuardLogName, line); !r)
        m_err << "veskar-guard: " << GuardLogName << ": " << r.error().message << "\n";
    m_err << "veskar-guard: " << line << "\n";
    m_err.flush();
}

// Warnings go to err first and then to guard.log; a failure to write the log is ignored here.
void Guard::warn(const std::string& text) {
    m_err << "veskar-guard: warning: " << text << "\n";
    m_err.flush();
    (void)appendLogLine(m_programFolder / GuardLogName, localDateTime() + "\twarning\t" + text);
}

} // namespace veskar::guard
