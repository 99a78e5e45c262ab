#pragma once

#include <string_view>

namespace veskar::Program {

// The programs of the program folder by their Windows names, as the programs start each other
// (platform::programExecutable finds the native file beside the running program).
inline constexpr std::string_view Scanner = "VeskarScanner.exe";
inline constexpr std::string_view Console = "Veskar ZazeDaduroz.exe";
inline constexpr std::string_view Submit = "VeskarSubmit.exe";

// The same programs' native files in the program folder (the build's output names), and the
// file-manager menu library.
inline constexpr std::string_view ScannerFile = "VeskarScanner";
inline constexpr std::string_view ConsoleFile = "Veskar ZazeDaduroz";
inline constexpr std::string_view SubmitFile = "VeskarSubmit";
inline constexpr std::string_view ShellMenuFile = "Veskarmenu.dll";

} // namespace veskar::Program
