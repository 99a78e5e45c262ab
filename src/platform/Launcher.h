#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veskar::platform {

// Starts programs and opens addresses and files the desktop's way. Programs always start
// with an argument vector: no shell ever sees the arguments.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts the program without waiting for it; false when it could not be started.
    virtual bool startProgram(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments) = 0;
    // Opens an address in the user's browser.
    virtual bool openUrl(const std::string& url) = 0;
    // Shows the file selected in the file manager.
    virtual bool revealFile(const std::filesystem::path& file) = 0;
    // Opens the file manager's property sheet of the file; false where there is none.
    virtual bool showProperties(const std::filesystem::path& file) = 0;
};

// The desktop launcher: posix_spawn; xdg-open for addresses; the file manager's
// org.freedesktop.FileManager1.ShowItems call, else xdg-open of the file's folder.
class DesktopLauncher : public Launcher {
public:
    bool startProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments) override;
    bool openUrl(const std::string& url) override;
    bool revealFile(const std::filesystem::path& file) override;
    // org.freedesktop.FileManager1.ShowItemProperties; nothing without such a file manager.
    bool showProperties(const std::filesystem::path& file) override;
};

// A program of the program folder by its Windows name: "VeskarSubmit.exe" is the native
// file "VeskarSubmit" beside the running program.
std::filesystem::path programExecutable(const std::filesystem::path& programFolder,
                                        std::string_view windowsName);

} // namespace veskar::platform
