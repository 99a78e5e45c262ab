// veskarupdate: the console's update check from the command line, for servers and scheduled
// jobs. No dialogs; each row of the update list is printed as it would be listed, then the
// version labels. It never starts an installer: a newer software version is printed and the
// data packages are fetched all the same.
#include "common/JsonText.h"
#include "common/ShortDate.h"
#include "common/UserTimer.h"
#include "console/StatusLabels.h"
#include "console/UpdateCheck.h"
#include "platform/ProgramFolder.h"

#include <exception>
#include <iostream>
#include <string>
#include <variant>

using namespace veskar;
using namespace veskar::console;

namespace {

// Exit statuses, as --help lists them.
constexpr int ExitCurrent = 0;
constexpr int ExitPackageFailed = 1;
constexpr int ExitNoManifest = 2;
constexpr int ExitBusy = 3;
constexpr int ExitStale = 4;

// Dialogs are never shown in a quiet check; should one come, it goes to the error stream.
class NoDialogs : public platform::Dialogs {
public:
    void showMessage(const std::string& title, const std::string& text,
                     platform::DialogIcon) override {
        std::cerr << "veskarupdate: " << title << ": " << text << "\n";
    }
    // Every question is answered No, so nothing that waits on a Yes goes ahead in a command-line
    // check.
    bool askYesNo(const std::string&, const std::string&, platform::DialogIcon) override {
        return false;
    }
};

void usage(std::ostream& out) {
    out << "usage: veskarupdate [--program-folder DIR] [--json]\n"
           "  --program-folder  the program folder to update (default: this program's)\n"
           "  --json            one JSON object per line\n"
           "veskarupdate [--program-folder DIR] --install-timer daily|weekly\n"
           "veskarupdate --remove-timer\n"
           "                    write (or remove) the systemd user units veskarupdate that\n"
           "                    run this check on that calendar\n"
           "exit status:\n"
           "  0  the signature data is current (up to date or updated); a newer software\n"
           "     version is only named\n"
           "  1  a package failed (each is named on stderr with its reason)\n"
           "  2  no usable manifest (server not reached, manifest signature missing or bad,\n"
           "     no 7-Zip library), no program folder, an unusable product.ini, or bad options\n"
           "  3  another update check of the program folder is running\n"
           "  4  the data is current, but the manifest is older than [update] max_age_days\n";
}

// Plain rows are "time  text", two spaces apart; with --json each becomes one "row" object on its
// own line.
void printRow(const UpdateRow& row, bool json) {
    if (json)
        std::cout << "{\"kind\":\"row\",\"text\":" << jsonString(row.text)
                  << ",\"time\":" << jsonString(row.time) << "}\n";
    else
        std::cout << row.time << "  " << row.text << "\n";
}

// In plain form each value follows its caption on its own line; with --json all four go into a
// single "labels" object.
void printLabels(const VersionLabels& v, bool json) {
    if (json) {
        std::cout << "{\"kind\":\"labels\",\"signatures\":" << jsonString(v.signatures)
                  << ",\"signaturesDate\":" << jsonString(v.signaturesDate)
                  << ",\"software\":" << jsonString(v.software)
                  << ",\"softwareDate\":" << jsonString(v.softwareDate) << "}\n";
        return;
    }
    std::cout << "木马库版本: " << v.signatures << "\n最近升级日期: " << v.signaturesDate
              << "\n软件版本: " << v.software << "\n最近升级日期: " << v.softwareDate << "\n";
}

// Failures go to stderr in either mode; a --json run also repeats each on stdout as a "failure"
// object so a reader of stdout alone sees them.
void printFindings(const UpdateOutcome& outcome, bool json) {
    for (const auto& f : outcome.failures) {
        std::cerr << "veskarupdate: " << f.file << " failed: " << reasonCode(f.reason)
                  << (f.detail.empty() ? "" : " (" + f.detail + ")") << "\n";
        if (json)
            std::cout << "{\"kind\":\"failure\",\"file\":" << jsonString(f.file)
                      << ",\"reason\":" << jsonString(reasonCode(f.reason))
                      << ",\"detail\":" << jsonString(f.detail) << "}\n";
    }
    // An empty version means no newer software was offered.
    if (!outcome.softwareVersion.empty()) {
        if (json)
            std::cout << "{\"kind\":\"software\",\"version\":"
                      << jsonString(outcome.softwareVersion) << "}\n";
        else
            std::cout << "软件版本 " << outcome.softwareVersion
                      << " is available: install it from the update server's installer\n";
    }
    // staleIssued is set only when the manifest's issue date is older than the configured maximum
    // age; it is reported here and turned into status 4 by exitStatus.
    if (outcome.staleIssued) {
        std::string issued = formatShortDate(*outcome.staleIssued);
        std::cerr << "veskarupdate: the manifest was issued on " << issued
                  << ", longer ago than [update] max_age_days: the server may be replaying an "
                     "old release\n";
        if (json) std::cout << "{\"kind\":\"stale\",\"issued\":" << jsonString(issued) << "}\n";
    }
    if (!outcome.manifestProblem.empty()) {
        std::cerr << "veskarupdate: " << outcome.manifestProblem << "\n";
        if (json)
            std::cout << "{\"kind\":\"manifest\",\"problem\":"
                      << jsonString(outcome.manifestProblem) << "}\n";
    }
}

// A package failure, a manifest problem or a busy lock decides the status first; only any other
// end looks at staleIssued, so a stale manifest with a failed package still exits 1.
int exitStatus(const UpdateOutcome& outcome) {
    switch (outcome.end) {
    case UpdateEnd::PackageFailed:
        return ExitPackageFailed;
    case UpdateEnd::NoManifest:
    case UpdateEnd::ManifestRefused:
        return ExitNoManifest;
    case UpdateEnd::Busy:
        return ExitBusy;
    default:
        return outcome.staleIssued ? ExitStale : ExitCurrent;
    }
}

// What the command line asks for.
struct Options {
    std::filesystem::path folder;
    bool json = false;
    std::string timer; // "daily", "weekly", or "remove"
};

// The options, or the exit status when there is nothing more to do (help, a wrong option).
std::variant<Options, int> parseOptions(int argc, char** argv) {
    // Options are read left to right and a later one wins: of two --program-folder values the last
    // is kept, and --remove-timer after --install-timer turns it into a removal.
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--json") {
            o.json = true;
        } else if (a == "--install-timer" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "daily" || std::string(argv[i + 1]) == "weekly")) {
            o.timer = argv[++i];
        } else if (a == "--remove-timer") {
            o.timer = "remove";
        } else if (a == "--program-folder" && i + 1 < argc) {
            o.folder = argv[++i];
        } else if (a == "--help" || a == "-h") {
            // Help goes to stdout and ends the run with status 0 before any later option is read.
            usage(std::cout);
            return ExitCurrent;
        } else {
            // Reached by any unknown argument, by --install-timer not followed by daily or weekly,
            // and by --program-folder as the last argument; each exits with status 2 after the
            // usage text.
            std::cerr << "veskarupdate: "
                      << (a == "--program-folder" ? "--program-folder needs a folder"
                                                  : "unknown option " + a)
                      << "\n";
            usage(std::cerr);
            return ExitNoManifest;
        }
    }
    return o;
}

// Writes or removes the user's systemd timer that runs this command.
int changeTimer(const Options& o) {
    // Removal uses only the unit name; the folder main filled in is not needed.
    if (o.timer == "remove") {
        auto removed = removeUserTimer("veskarupdate");
        if (!removed) std::cerr << "veskarupdate: " << removed.error().message << "\n";
        return removed ? ExitCurrent : ExitNoManifest;
    }
    std::error_code ec;
    // The unit runs this very executable, found through /proc/self/exe, and the folder is made
    // absolute so the timer does not depend on the directory it was installed from.
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    auto written = installUserTimer(
        {"veskarupdate",
         "Veskar signature update",
         {self.string(), "--program-folder", std::filesystem::absolute(o.folder).string()},
         o.timer});
    if (!written) {
        std::cerr << "veskarupdate: " << written.error().message << "\n";
        return ExitNoManifest;
    }
    // On success the path installUserTimer returns is printed, followed by the systemctl commands
    // that activate the timer.
    std::cout << written->string() << "\n"
              << "start it with: systemctl --user daemon-reload && systemctl --user "
                 "enable --now veskarupdate.timer\n";
    return ExitCurrent;
}

// One update check of the program folder, printed as it went.
int check(const std::filesystem::path& folder, bool json) {
    // A settings problem ends the run with status 2 before the check starts.
    if (auto problem = updateSettingsProblem(folder)) {
        std::cerr << "veskarupdate: " << *problem << "\n";
        return ExitNoManifest;
    }
    // Quiet, no waiting for another check, and a newer software version is only printed.
    UpdateSettings settings = updateSettingsOf(folder, HttpSettings{}, true, false);
    // Without waiting, a concurrent check of the same folder makes RunUpdateCheck return Busy at
    // once, which becomes status 3 with no rows printed.
    settings.waitForLock = false;
    platform::SystemClock clock;
    NoDialogs dialogs;
    UpdateLog log(clock);
    JobControl job;
    UpdateOutcome outcome = RunUpdateCheck(settings, dialogs, clock, log, job);
    if (outcome.end == UpdateEnd::Busy) {
        std::cerr << "veskarupdate: another update check of " << folder.string() << " is running\n";
        return ExitBusy;
    }
    // The final row is appended before printing, so it comes out as the last row.
    if (outcome.finalRow) log.addUpdateLogEntry(*outcome.finalRow);
    for (const auto& row : log.rows())
        printRow(row, json);
    printFindings(outcome, json);
    // Labels are read again after the check, so they show the versions it left in the folder.
    printLabels(RefreshVersionLabels(folder), json);
    return exitStatus(outcome);
}

} // namespace

int main(int argc, char** argv) {
    auto parsed = parseOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    Options& options = std::get<Options>(parsed);
    try {
        // The default folder is filled in before the timer branch too, so an installed timer
        // always gets an explicit --program-folder.
        if (options.folder.empty()) options.folder = platform::runningProgramFolder();
        if (!options.timer.empty()) return changeTimer(options);
        return check(options.folder, options.json);
    } catch (const std::exception& e) {
        std::cerr << "veskarupdate: " << e.what() << "\n";
        return ExitNoManifest;
    }
}
