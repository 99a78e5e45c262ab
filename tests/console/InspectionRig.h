#pragma once

#include "RecordingLauncher.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "common/ProfileFile.h"
#include "console/ConsoleModel.h"
#include "tools/ProgramFolderInit.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace veskar::test {

// A console whose program folder lies on its system drive C: (DIR/c), with the console's
// lists laid out empty, scripted dialogs, a recording launcher and a clock at 2026-12-13.
struct InspectionRig {
    TempDir dir;
    std::filesystem::path drive = dir / "c";
    std::filesystem::path folder = drive / "Program Files/Veskar";
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    FixedClock clock{std::chrono::year{2026} / 12 / 13};
    std::unique_ptr<console::ConsoleModel> model;

    explicit InspectionRig(std::filesystem::path procRoot = "/proc",
                           console::SampleSender sender = {}) {
        if (!tools::initProgramFolder(folder)) throw std::runtime_error("init");
        std::filesystem::create_directories(drive / "windows/system32/drivers");
        if (!writeProfileString(folder / "product.ini", "drives", "C", drive.string()) ||
            !writeProfileString(folder / "product.ini", "drives", "D", (dir / "d").string()))
            throw std::runtime_error("product.ini");
        std::filesystem::create_directories(dir / "d");
        model = std::make_unique<console::ConsoleModel>(
            folder,
            console::ConsoleServices{dialogs, launcher, clock, false, folder / "Veskar ZazeDaduroz",
                                     std::move(sender), procRoot});
        model->startUp({});
        std::filesystem::create_directories(native(folderOf("T")));
    }
    std::string folderOf(const char* code) const {
        return ResolveFolderCode(model->folders(), code);
    }
    // The native path of a Windows path on the rig's drives.
    std::filesystem::path native(const std::string& windows) const {
        auto path = model->drives().toNative(windows);
        if (!path) throw std::runtime_error("not on a drive: " + windows);
        return *path;
    }
    // Writes a file at a Windows path and returns the native path.
    std::filesystem::path put(const std::string& windows, std::string_view bytes) const {
        auto path = native(windows);
        TempDir::writeAt(path, bytes);
        return path;
    }
};

} // namespace veskar::test
