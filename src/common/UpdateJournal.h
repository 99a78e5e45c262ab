#pragma once

#include "common/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veskar {

// The switch of an unpacked update package into its folder. The package is unpacked into a
// staging folder in the program folder, tested, and then the journal is written: the files
// to move from the staging folder into the target folder and the up.ini keys to record.
// Applying it renames each file (a file already moved is passed over), records the keys in
// one rewrite, drops the staging folder and the journal; applying it again after a crash
// finishes the same switch, so a package is never left half in place.
struct UpdateJournal {
    std::string stage;  // the staging folder's name, ".veskar-stage-data"
    std::string target; // the target folder's name, "" for the program folder itself
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> record; // up.ini [Ver] keys and values
};

inline constexpr std::string_view JournalName = ".veskar-update.journal";
inline constexpr std::string_view StagePrefix = ".veskar-stage-";

// True when `name` is one plain file name (no folder, not "." or "..", no line end).
bool isPlainName(std::string_view name);

// Writes the journal (synced, so it outlasts a crash); fails for names that are not plain.
Result<void> writeJournal(const std::filesystem::path& programFolder, const UpdateJournal& journal);

// The program folder's journal; nothing when there is none or it is not a whole journal.
std::optional<UpdateJournal> readJournal(const std::filesystem::path& programFolder);

// Does the switch the journal lists, then removes the journal. Fails (and keeps the journal
// for the next start) when a file can't be moved.
Result<void> applyJournal(const std::filesystem::path& programFolder, const UpdateJournal& journal);

// What a start found of an update that was cut off.
enum class Recovery {
    Nothing,
    Finished, // a journal was there and its switch is done
    Dropped,  // staging folders without a journal were removed
    Busy,     // an update check runs: left alone
    Failed,   // the journal's switch could not be finished (it stays for the next start)
};

// Called at the start of every program (console, scanner, veskarscan, veskarupdate), before
// the data is read: finishes a switch whose journal is there and drops staging folders
// without one. While a check holds the update lock it leaves everything alone, after waiting
// for that check's switch to end when a journal shows one in progress.
Recovery finishInterruptedUpdate(const std::filesystem::path& programFolder);

// The same for a check that holds the update lock already.
Recovery finishInterruptedUpdateLocked(const std::filesystem::path& programFolder);

} // namespace veskar
