#pragma once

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
// updater -> scanner: the date of the last update ("Ver", "date1")
inline constexpr std::string_view UpdateInfo = "up.ini";
} // namespace HandOff

} // namespace veskar
