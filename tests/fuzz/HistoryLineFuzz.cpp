// his.log of any content: each line parses into caption, path and date, and a line appended
// to the file keeps every line read before it.
#include "FuzzSupport.h"
#include "scanner/ScanHistory.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    auto text = fuzz::textOf(data, size);
    // piecesOf keeps the empty piece after a trailing newline, so "a\n" parses "a" and then an
    // empty line.
    for (std::string_view line : fuzz::piecesOf(text, '\n')) {
        auto row = scanner::parseHistoryLine(line);
        fuzz::require(row.caption.find(',') == std::string::npos, "a caption holds no comma");
        fuzz::require(row.date.find(',') == std::string::npos, "a date holds no comma");
        // Rejoining is checked only where three fields are possible. In "x,C:\a,b.exe,26-12-13",
        // caption and date hold no comma, so the inner comma must stay in the path and the line
        // must rebuild exactly.
        if (std::count(line.begin(), line.end(), ',') >= 2)
            fuzz::require(scanner::historyLine(row.caption, row.path, row.date) == line,
                          "a line of three fields joins back");
    }
    // readHistory takes the program folder, and his.log is written below scratch/history, so the
    // file it reads is this input.
    auto program = fuzz::scratch() / "history";
    fuzz::writeScratch("history/his.log", text);
    auto before = scanner::readHistory(program);
    fuzz::require(before.ok(), "his.log is read");
    // The added path holds a comma, so the append must not shift or merge the rows that were read
    // before.
    const std::string added = scanner::historyLine("木马", "C:\\windows\\a,b.exe", "26-12-13");
    fuzz::require(scanner::AppendHistory(program, {added}).ok(), "a line is appended");
    auto after = scanner::readHistory(program);
    fuzz::require(after.ok(), "his.log is read again");
    // The expected result is built in place: the old lines followed by the added one.
    before->push_back(added);
    fuzz::require(*after == *before, "appending keeps the lines read before");
    return 0;
}
