/*
 * Command-line form of the quarantine manager window. It loads the quarantine list through the
 * same QuarantineManagerModel, then either prints it or ticks the rows named by ID and runs the
 * model's restore or delete and waits for it. The model's messages go to a ConsoleDialogs over
 * `err`, whose troubled() state decides the exit status after loading and again after the job.
 */
#include "scanner/quarantine-cli/QuarantineCommand.h"

#include "common/ProductSettings.h"
#include "common/UpdateJournal.h"
#include "scanner/QuarantineManagerModel.h"
#include "scanner/QuarantineStore.h"
#include "scanner/cli/ConsoleDialogs.h"

#include <charconv>
#include <ostream>
#include <set>

namespace veskar::scanner::cli {

namespace fs = std::filesystem;

namespace {

void printUsage(std::ostream& out) {
    out << "usage: veskar-quarantine [--program-folder DIR] list | restore ID... | delete ID...\n"
           "  list     the quarantined files: ID, date, threat, original path (tab-separated)\n"
           "  restore  puts the files back where they were found\n"
           "  delete   removes the records and their quarantine files\n"
           "exit status: 0 done, 2 error, 3 a file was not restored or deleted\n";
}

} // namespace

int runQuarantineCommand(const std::vector<std::string>& args, const fs::path& defaultFolder,
                         std::ostream& out, std::ostream& err) {
    fs::path folder = defaultFolder;
    std::size_t i = 0;
    // Help and --program-folder are recognized only in this order and only before the command
    // word.
    if (i < args.size() && (args[i] == "--help" || args[i] == "-h")) {
        printUsage(out);
        return QuarantineExitDone;
    }
    if (i < args.size() && args[i] == "--program-folder") {
        if (i + 1 >= args.size()) {
            err << "veskar-quarantine: --program-folder needs a folder\n";
            return QuarantineExitError;
        }
        folder = args[i + 1];
        i += 2;
    }
    if (i >= args.size() || (args[i] != "list" && args[i] != "restore" && args[i] != "delete")) {
        err << "veskar-quarantine: give list, restore or delete\n";
        printUsage(err);
        return QuarantineExitError;
    }
    // The command is fixed before the folder is checked, so a bad command word is reported even
    // with a bad folder.
    const std::string command = args[i++];
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        err << "veskar-quarantine: " << folder.string() << ": not a program folder\n";
        return QuarantineExitError;
    }
    finishInterruptedUpdate(folder);
    ProductSettings settings = ProductSettings::load(folder);
    platform::DriveMap drives = settings.drives();
    ConsoleDialogs dialogs(err, "veskar-quarantine");
    QuarantineManagerModel model(folder, drives, dialogs,
                                 quarantineFolder(settings.specialFolders()));
    model.loadQuarantineList();
    // A list that could not be loaded ends here with status 2, before any command runs.
    if (dialogs.troubled()) return QuarantineExitError;
    auto& rows = model.rows();

    if (command == "list") {
        if (i < args.size()) {
            err << "veskar-quarantine: list takes no operands\n";
            return QuarantineExitError;
        }
        // IDs are 1-based positions in the list as loaded now. An ID from an earlier `list` names
        // the same record only if the index has not changed since.
        for (std::size_t r = 0; r < rows.size(); ++r)
            out << r + 1 << "\t" << rows[r].date << "\t" << rows[r].threatName << "\t"
                << rows[r].originalPath << "\n";
        out.flush();
        return QuarantineExitDone;
    }

    // The set drops repeated IDs, so "restore 2 2" acts on row 2 once. Every ID is checked before
    // any row is ticked, so one bad ID means nothing is done.
    std::set<std::size_t> ids;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::size_t id = 0;
        // "3" is accepted when the list has at least 3 rows. "0", "-1", "3a" and an empty argument
        // are all refused.
        auto [end, e] = std::from_chars(a.data(), a.data() + a.size(), id);
        if (a.empty() || e != std::errc() || end != a.data() + a.size() || id < 1 ||
            id > rows.size()) {
            err << "veskar-quarantine: " << a << ": no such ID (see veskar-quarantine list)\n";
            return QuarantineExitError;
        }
        ids.insert(id);
    }
    if (ids.empty()) {
        err << "veskar-quarantine: " << command << " needs at least one ID\n";
        return QuarantineExitError;
    }
    for (std::size_t id : ids)
        rows.setChecked(id - 1, true);
    if (command == "restore")
        model.restoreTicked();
    else
        model.deleteTicked();
    // Waiting lets the job end before troubled() is read, so the status reflects every file the
    // job handled.
    model.waitForJob();
    // Status 3 if the job reported any trouble, otherwise 0.
    return dialogs.troubled() ? QuarantineExitActionFailed : QuarantineExitDone;
}

} // namespace veskar::scanner::cli
