#pragma once

#include "common/Result.h"
#include "common/SpecialFolders.h"
#include "platform/DriveFiles.h"
#include "platform/DriveMap.h"
#include "scanner/QuarantineCodec.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace veskar::scanner {

inline constexpr std::string_view QuarantineIndexName = "Quarantine.dat";

// The quarantine folder in Windows form: the shared application data folder (code "UA") and
// "\Veskar ZazeDaduroz\Quarantine".
std::string quarantineFolder(const SpecialFolderList& folders);

// The quarantine folder, opened from its drive's root without following a link (so a link in
// its place, or on the way to it, never takes copies out of the drive) and created when
// missing (`create`); an invalid descriptor when it is on no drive, can't be made or is
// reached only through a link.
platform::UniqueFd openQuarantineFolder(const SpecialFolderList& folders,
                                        const platform::DriveMap& drives, bool create,
                                        platform::PlaceFailure* why = nullptr);

// How many numbered names are tried once every name form is taken.
inline constexpr int MaxQuarantineNameTries = 100000;

// The name of a new quarantine file for `path`, in Windows form: N.Veskar, else N + date + R +
// ".bak", else N + date + date + R1 + R2 + ".bak" (R, R1, R2 random from 0 to 99, the
// generator seeded from the clock before each of the last two tries), else that name with
// "_1", "_2", ... before ".bak". `claim` answers whether a name was free and is now taken;
// nothing when no name could be claimed.
std::optional<std::string> MakeQuarantinePath(const std::string& path,
                                              const SpecialFolderList& folders,
                                              const std::string& date,
                                              const std::function<bool(const std::string&)>& claim);

// Claims a new quarantine file for `path` by creating it, empty, with O_EXCL in the open
// quarantine folder: two copies, even of two processes, never share a name. The Windows path
// of the claimed file.
Result<std::string> claimQuarantinePath(const std::string& path, const SpecialFolderList& folders,
                                        const std::string& date, int quarantineFd);

// A record of the index: original path; date; threat caption; quarantine path; and, in
// records written since copies are checked, the original's size and digest ("size,DIGEST").
struct QuarantineRecord {
    std::string originalPath;
    std::string date;
    std::string threatName;
    std::string quarantinePath;
    std::optional<OriginalIdentity> original;
};

std::string encodeQuarantineRecord(const QuarantineRecord& record);
std::optional<OriginalIdentity> parseOriginalIdentity(std::string_view field);

// A path that the record's ";" separators would cut: such a file can't be quarantined, since
// it could never be restored.
bool unsafeForQuarantineRecord(std::string_view path);

// Quarantine.dat of the program folder as its stored (encoded) lines.
Result<std::vector<std::string>> readQuarantineIndex(const std::filesystem::path& programFolder);
Result<void> writeQuarantineIndex(const std::filesystem::path& programFolder,
                                  const std::vector<std::string>& lines);
// Appends one encoded record as the new last line; the file is rewritten whole, atomically.
Result<void> AppendQuarantineRecord(const std::filesystem::path& programFolder,
                                    const std::string& encodedRecord);

// Takes an appended record back out (its last occurrence), rewriting the index atomically.
Result<void> removeQuarantineRecord(const std::filesystem::path& programFolder,
                                    const std::string& encodedRecord);

// Names of quarantine copies: "....Veskar" or "....bak".
bool isQuarantineCopyName(std::string_view name);

// Removes what a crash or a full disk left behind: temporary files of Quarantine.dat in the
// program folder and of copies in the quarantine folder.
void removeStaleQuarantineTemporaries(const std::filesystem::path& programFolder, int quarantineFd);

// True for content in the quarantine's own format: a zlib stream's header.
bool hasQuarantineFormat(int fd);

// The copies of the quarantine folder that no record names (Windows paths, sorted): left by a
// run that ended between a copy and its record, while the original was still in place. Only
// regular files of a copy's name that hold the quarantine's format count.
std::vector<std::string> unrecordedQuarantineFiles(const std::string& quarantineFolderPath,
                                                   int quarantineFd,
                                                   const std::vector<std::string>& recorded);

} // namespace veskar::scanner
