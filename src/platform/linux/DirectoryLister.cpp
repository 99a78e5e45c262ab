#include "platform/DirectoryLister.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace veskar::platform {

namespace {

EntryKind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISREG(mode)) return EntryKind::Regular;
    return EntryKind::Other;
}

EntryKind kindOfType(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return EntryKind::Directory;
    case DT_REG:
        return EntryKind::Regular;
    default:
        return EntryKind::Other;
    }
}

} // namespace

bool listDirectory(const std::filesystem::path& folder, bool wantSizes,
                   const std::function<bool(const DirEntry&)>& visit) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    DirEntry entry;
    while (dirent* d = ::readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        entry.name.assign(d->d_name);
        entry.size = 0;
        bool needStat = d->d_type == DT_UNKNOWN || (wantSizes && d->d_type == DT_REG);
        if (needStat) {
            struct stat st {};
            if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                entry.kind = EntryKind::Other; // vanished while listed
            } else {
                entry.kind = kindOfMode(st.st_mode);
                if (entry.kind == EntryKind::Regular)
                    entry.size = static_cast<std::uint64_t>(st.st_size);
            }
        } else {
            entry.kind = kindOfType(d->d_type);
        }
        if (!visit(entry)) break;
    }
    ::closedir(dir);
    return true;
}

} // namespace veskar::platform
