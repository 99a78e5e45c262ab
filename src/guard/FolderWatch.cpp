/*
 * Watches whole folder trees with inotify, one watch per folder, and maps each watch descriptor to
 * its folder's path. addTree places a watch and then lists the folder, recursing into subfolders.
 * readEvents drains the non-blocking descriptor: new subfolders get their own trees, and files are
 * reported through fileSettling (write closed or moved in) or fileWritten (modified or created).
 * Failed watches and lost events go to warning when it is set.
 */
#include "guard/FolderWatch.h"

#include "common/ErrnoText.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace veskar::guard {

namespace fs = std::filesystem;

namespace {

// IN_ONLYDIR makes the add fail with ENOTDIR for anything but a folder, and IN_DONT_FOLLOW keeps a
// symbolic link from being followed. IN_EXCL_UNLINK drops events for children that were already
// unlinked.
constexpr std::uint32_t FolderMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE |
                                     IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

} // namespace

FolderWatch::FolderWatch(std::size_t maxWatches)
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_maxWatches(maxWatches) {}

bool FolderWatch::addOne(const fs::path& folder) {
    int wd = -1;
    // A maxWatches of zero means no limit. At the limit, ENOSPC is set so the case gets the same
    // warning as the kernel's own limit.
    if (m_maxWatches && m_folders.size() >= m_maxWatches)
        errno = ENOSPC;
    else
        wd = ::inotify_add_watch(m_fd.get(), folder.c_str(), FolderMask);
    if (wd < 0) {
        if (!warning) return false;
        if (errno == ENOSPC)
            warning("the watch limit is reached: " + folder.string() +
                    " and the folders beneath it are not watched (raise "
                    "fs.inotify.max_user_watches)");
        else if (errno != ENOENT && errno != ENOTDIR)
            warning(folder.string() + " is not watched: " + errnoText(errno));
        return false;
    }
    m_folders[wd] = folder;
    return true;
}

void FolderWatch::addTree(const fs::path& folder, bool announce) {
    if (!addOne(folder)) return;
    std::error_code ec;
    // The watch is in place before the listing, so nothing written meanwhile is missed.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // symlink_status keeps links to folders from being descended. An entry whose status fails
        // is skipped.
        auto status = it->symlink_status(ec);
        if (ec) continue;
        if (fs::is_directory(status))
            addTree(it->path(), announce);
        else if (announce && fs::is_regular_file(status) && fileSettling)
            fileSettling(it->path());
    }
}

void FolderWatch::readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(m_fd.get(), buffer, sizeof buffer);
        // The descriptor is non-blocking, so an empty queue makes read fail with EAGAIN. Any
        // failure or end ends the drain.
        if (got <= 0) return; // EAGAIN: nothing more waits
        for (char* p = buffer; p < buffer + got;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            // The pointer moves past the header and its name of len bytes before the event is
            // handled, so each continue goes on to the next record.
            p += sizeof(inotify_event) + event->len;
            if (event->mask & IN_Q_OVERFLOW) {
                if (warning) warning("events were lost: the kernel's event queue overflowed");
                continue;
            }
            if (event->mask & IN_IGNORED) {
                // IN_IGNORED means the kernel removed the watch, for example because the folder
                // was deleted, so its mapping is dropped.
                m_folders.erase(event->wd);
                continue;
            }
            auto folder = m_folders.find(event->wd);
            // Events without a name concern the watched folder itself and are skipped.
            if (folder == m_folders.end() || event->len == 0) continue;
            fs::path path = folder->second / event->name;
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) addTree(path, true);
            } else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                if (fileSettling) fileSettling(path);
            } else if (event->mask & (IN_MODIFY | IN_CREATE)) {
                if (fileWritten) fileWritten(path);
            }
        }
    }
}

} // namespace veskar::guard
