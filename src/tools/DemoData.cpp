#include "tools/DemoData.h"

#include "common/Fingerprint.h"
#include "common/HandOffFiles.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/ProductSettings.h"
#include "common/TextFile.h"
#include "platform/ProgramFolder.h"
#include "tools/KnownLists.h"
#include "tools/ProgramFolderInit.h"
#include "tools/SignatureLists.h"
#include "tools/ToolCommand.h"

#include <ostream>

namespace veskar::tools {

namespace fs = std::filesystem;

namespace {

struct DemoFile {
    const char* path; // below the demo drive
    const char* kind; // signature kind option, or "" for none
    const char* threat;
    bool executable; // starts with "MZ"
};

// What a demo scan shows: detections of several categories, a deep signature, a suspicious
// file by key, one by location list and one in a watched folder; an excluded file, a
// trusted file and a non-executable ".exe" that are not reported.
constexpr DemoFile kFiles[] = {
    {"windows/notepad.exe", "", "", true},
    {"windows/readme.exe", "", "", false},
    {"windows/system32/svchost32.exe", "--name", "Trojan.Win32.DemoAgent", true},
    {"windows/system32/drivers/kbdhook.sys", "--name", "Backdoor.Win32.DemoHook", true},
    {"windows/Temp/adpopup.exe", "--name", "Adware.Win32.DemoPopup", true},
    {"windows/system32/wormdrop.exe", "--deep", "Worm.Win32.DemoDrop", true},
    {"windows/system32/oddtool.exe", "--suspicious", "", true},
    {"windows/system32/excluded.exe", "--name", "Trojan.Win32.DemoExcluded", true},
    {"ProgramData/Updater/update.exe", "", "", true},
    {"ProgramData/VeskarDemo/Watched/dropper.exe", "", "", true},
    {"ProgramData/VeskarDemo/Watched/trusted.exe", "", "", true},
    {"Program Files/Demo/app.exe", "", "", true},
    // Not signed in the demo: the demo update's newer signature data names it.
    {"windows/system32/lateagent.exe", "", "", true},
};

Result<void> writeFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return Error{ec.value(), ec.message() + ": " + path.string()};
    return writeFileAtomic(path, bytes);
}

std::string contentOf(const DemoFile& file) {
    std::string text =
        std::string("Veskar demo sample ") + file.path + " - harmless test data, not a program.\n";
    return file.executable ? "MZ" + text : text;
}

Result<void> writeLists(const fs::path& folder) {
    using Lines = std::vector<std::string>;
    const std::pair<const char*, Lines> lists[] = {
        {"data\\lib70.dat",
         {"Search on Google", "https://www.google.com/search?q=", "Search on Bing.com",
          "https://www.bing.com/search?q=", "Search on Yahoo.com",
          "https://search.yahoo.com/search?p=", "Search on ASK.com", "https://www.ask.com/web?q="}},
        {"data\\lib64.dat", {"S,excluded.exe"}},
        {"lib11.dat", {"UA,Updater\\update.exe", "S,drivers\\notthere.sys"}},
        {"data\\lib63.dat", {"UA,VeskarDemo\\Watched,0"}},
        {"data\\lib65.dat", {"UA,VeskarDemo\\Watched\\trusted.exe"}},
    };
    for (const auto& [name, lines] : lists)
        if (auto r = WriteListFile(platform::programFile(folder, name), lines, ScannerListFileSeed);
            !r)
            return r;
    return {};
}

// What a detection run shows on the demo: of the executables in the drivers tree and directly
// in Temp, one known by digest and one known by path are left out; the demo trojan driver
// and an unknown installer in Temp are listed.
Result<void> writeKnownFiles(const fs::path& folder) {
    ProductSettings product = ProductSettings::load(folder);
    platform::DriveMap drives = product.drives();
    SpecialFolderList folders = product.specialFolders();
    auto place = [&](const char* code, const char* name) {
        return drives.toNative(ResolveFolderCode(folders, code) + "\\" + name);
    };
    auto beep = place("S", "drivers\\beep.sys");
    auto helper = place("T", "known_helper.exe");
    auto setup = place("T", "setup_tmp.exe");
    auto notepad = place("W", "notepad.exe");
    if (!beep || !helper || !setup || !notepad)
        return Error{ENOENT, "the demo's special folders are not on its drive"};
    const std::pair<fs::path, const char*> files[] = {
        {*beep, "MZ Veskar demo sample: a driver the console knows by its digest.\n"},
        {*helper, "MZ Veskar demo sample: a helper the console knows by its path.\n"},
        {*setup, "MZ Veskar demo sample: an installer nobody knows, harmless test data.\n"},
    };
    for (const auto& [path, text] : files)
        if (auto r = writeFile(path, text); !r) return r;
    if (auto r = addKnownDigests(folder, {FileDigestText(*beep, ScannerDigestFallback)}); !r)
        return r;
    std::vector<std::string> entries;
    for (const fs::path& path : {*helper, *notepad})
        if (auto windows = drives.toWindows(path))
            if (auto entry = knownPathEntryOf(folders, *windows)) entries.push_back(*entry);
    return addKnownPathEntries(folder, entries);
}

} // namespace

Result<void> layOutDemo(const fs::path& folder) {
    if (auto r = initProgramFolder(folder); !r) return r;
    fs::path drive = fs::absolute(folder / "drive_c").lexically_normal();
    ProfileFile ini = ProfileFile::load(folder / ProductIniName);
    ini.write("drives", "C", drive.string());
    ini.write("drives", "C.type", "fixed");
    if (auto r = ini.save(folder / ProductIniName); !r) return r;

    for (const DemoFile& file : kFiles) {
        fs::path path = drive / file.path;
        if (auto r = writeFile(path, contentOf(file)); !r) return r;
        if (*file.kind == '\0') continue;
        std::string key = ReducedFingerprint(FileDigestText(path, ScannerDigestFallback));
        if (auto r = addSignatureKeys(folder, file.kind, file.threat, {key}); !r) return r;
    }
    // The removal driver's image: the service starts only when its image is present.
    if (auto r = writeFileAtomic(folder / "VeskarScan.sys", "Veskar delete-file driver image\n");
        !r)
        return r;
    if (auto r = writeLists(folder); !r) return r;
    if (auto r = writeKnownFiles(folder); !r) return r;
    // The installed versions, which the demo update server offers newer signature data for.
    ProfileFile up = ProfileFile::load(folder / "up.ini");
    for (auto [key, value] :
         {std::pair{UpIni::SignatureVersion, "2.0918"},
          std::pair{UpIni::SignatureDate, "2026-11-30"},
          std::pair{UpIni::ProgramPatchVersion, "1.2"}, std::pair{UpIni::SoftwareVersion, "4.3"},
          std::pair{UpIni::SoftwareDate, "2026-11-30"}, std::pair{UpIni::LibraryVersion, "1.0"},
          std::pair{UpIni::DeepVersion, "1.0"}})
        up.write(UpIni::Section, key, value);
    return up.save(folder / "up.ini");
}

int runDemo(const Args& args, ToolStreams& io) {
    return runFolderCommand(args, io, layOutDemo);
}

} // namespace veskar::tools
