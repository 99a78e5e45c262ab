#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace veskar::platform {

// Replaces `path` with what `fill` writes (false when it failed): the content goes to a
// unique temporary file in the same folder, is synced to disk, renamed over the old file,
// and the folder is synced, so a crash or a full disk never leaves a cut-off file and never
// touches another file of the folder. The old file's permission bits are kept. Answers 0, or
// the errno of the step that failed (nothing is replaced then).
int replaceFile(const std::filesystem::path& path, const std::function<bool(std::ostream&)>& fill);
int replaceFile(const std::filesystem::path& path, std::string_view bytes);
// The same for the file `name` of an open folder: the temporary is created there with O_EXCL
// and written only through the descriptor that created it (never opened again by name), its
// mode is set before the rename, and the rename is made only while the name still leads to
// that temporary; no link is followed.
int replaceFileAt(int folderFd, const std::string& name,
                  const std::function<bool(std::ostream&)>& fill);

// What replaceFileAt may do otherwise: give the new file a mode of its own (not the old
// file's), and leave out the syncs for a file that is checked whenever it is read (a cache
// that a crash may leave empty or cut off, and that is then built again).
struct ReplaceOptions {
    std::optional<mode_t> mode;
    bool sync = true;
};
int replaceFileAt(int folderFd, const std::string& name,
                  const std::function<bool(std::ostream&)>& fill, const ReplaceOptions& options);

// Called once the temporary of replaceFile exists, before anything is written into it:
// tests put a hostile change there (a link in the temporary's place). Empty in the programs.
extern std::function<void(int folderFd, const std::string& temporaryName)> afterTemporaryCreated;

// Syncs the folder that holds `path`, so a rename in it lasts.
bool syncFolderOf(const std::filesystem::path& path);

// Where the temporary files of replaceFile live: "." + the file name + "." + six random
// characters, in the file's folder.
std::filesystem::path temporaryPatternFor(const std::filesystem::path& path);
// True when `name` has the form of a temporary file of `target` (a file name).
bool isTemporaryOf(std::string_view name, std::string_view target);
// Removes the regular files of `folder` that `isTemporary` accepts: what a crash or a full
// disk left behind in an earlier run.
void removeStaleTemporaries(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view name)>& isTemporary);
void removeStaleTemporariesAt(int folderFd,
                              const std::function<bool(std::string_view name)>& isTemporary);

} // namespace veskar::platform
