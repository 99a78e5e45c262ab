#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veskar {

// The files through which the programs hand work to each other, relative to the program
// folder ("\" separates folders, as platform::programFile takes them).
namespace HandOff {
// scanner -> uploader "ok" mode: the suspicious files to send, one path a line
inline constexpr std::string_view SuspiciousList = "SF.txt";
// scanner -> uploader "p" mode: the file the user reports as no threat
inline constexpr std::string_view FalsePositiveList = "False.txt";
// scanner -> uploader: digests of every file the session examined
inline constexpr std::string_view ExaminedDigests = "data\\lib76.dat";
// file-manager menu -> scanner "youjian": the files and folders to scan
inline constexpr std::string_view RightClickList = "veskar.tmp";
// console and scanner: the roots of the next scan, and the custom folder list
inline constexpr std::string_view RootList = "path.ls";
inline constexpr std::string_view CustomFolderList = "path1.ls";
// updater -> console and scanner: versions and dates of the installed packages (UpIni)
inline constexpr std::string_view UpdateInfo = "up.ini";
} // namespace HandOff

// The keys of up.ini, all in its one section; keys are compared without regard to case.
namespace UpIni {
inline constexpr std::string_view Section = "Ver";
inline constexpr std::string_view SignatureVersion = "up1";    // data.7z
inline constexpr std::string_view SignatureDate = "Date1";     // the last signature update
inline constexpr std::string_view ProgramPatchVersion = "up2"; // updata.7z
inline constexpr std::string_view ProgramPatchDate = "Date2";
inline constexpr std::string_view SoftwareVersion = "up3"; // the installer's version
inline constexpr std::string_view SoftwareDate = "date3";
inline constexpr std::string_view LibraryVersion = "up4"; // lib.7z
inline constexpr std::string_view DeepVersion = "up5";    // deep.7z
inline constexpr std::string_view ReminderDays = "date4"; // the update reminder's period
inline constexpr int DefaultReminderDays = 7; // the period a fresh program folder starts with
inline constexpr std::string_view SnapshotDate = "Snapshot";
// The version key of the manifest's line `line` (0-based): "up1" to "up5".
inline std::string versionKey(std::size_t line) {
    return "up" + std::to_string(line + 1);
}
} // namespace UpIni

} // namespace veskar
