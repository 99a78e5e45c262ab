// The 39 known-file lists of any content. Each input line goes to the list its first byte
// chooses (byte % 39); below 0x80 the rest of the line is encoded with the console's seed, so
// the reader sees real entries, else it is written as it stands. Every path entry of the path
// lists is then known by its path, and the console's own files always are.
#include "FuzzSupport.h"
#include "common/KnownFileLayout.h"
#include "common/ListCipher.h"
#include "common/ListSeeds.h"
#include "common/SpecialFolders.h"
#include "console/KnownFiles.h"
#include "platform/ProgramFolder.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    namespace fs = std::filesystem;
    const auto& names = knownFileListNames();
    std::vector<std::string> lists(names.size());
    std::vector<std::string> pathEntries; // plain entries of the two path lists
    for (std::string_view line : fuzz::piecesOf(fuzz::textOf(data, size), '\n')) {
        if (line.empty()) continue;
        auto choice = static_cast<unsigned char>(line[0]);
        std::size_t list = choice % names.size();
        std::string_view rest = line.substr(1);
        if (choice < 0x80) {
            std::string encoded = EncodeLine(rest, ConsoleListFileSeed);
            lists[list] += encoded + "\r\n";
            // The entry as the list holds it (text that is not UTF-8 does not survive).
            std::string entry = DecodeLine(encoded, ConsoleListFileSeed);
            bool pathList = list == KnownPathListIndex || list == ExtraPathListIndex;
            if (pathList && entry.find(',') != std::string::npos)
                pathEntries.push_back(std::move(entry));
        } else {
            lists[list] += std::string(rest) + "\n";
        }
    }
    auto drive = fuzz::scratch() / "known/c";
    auto program = drive / "program";
    for (std::size_t i = 0; i < names.size(); ++i)
        fuzz::writeScratch(
            fs::relative(platform::programFile(program, names[i]), fuzz::scratch()).string(),
            lists[i]);
    auto sample = fuzz::writeScratch("known/c/sample.exe", "MZ sample");

    platform::DriveMap drives;
    drives.assign('C', drive);
    SpecialFolderList folders = BuildSpecialFolderList();
    auto known = console::KnownFileLists::load(program, folders, drives);
    fuzz::require(known.ok(), "the lists are read");
    fuzz::require(known->IsKnownFile("C:\\program\\VeskarScanner", sample),
                  "the console's own files are known");
    for (const auto& entry : pathEntries)
        fuzz::require(known->IsKnownFile(ExpandPathEntry(folders, entry), drive / "missing"),
                      "a path entry is known by its path");
    (void)known->IsKnownFile("C:\\sample.exe", sample);
    fuzz::require(known->MarkFileSeen("C:\\sample.exe"), "a path is new the first time");
    fuzz::require(!known->MarkFileSeen("c:\\SAMPLE.exe"), "and seen the second, in any case");
    return 0;
}
