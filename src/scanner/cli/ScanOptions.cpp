/*
 * Turns the scanner's argument list into ScanOptions and prints the usage text. parseScanOptions
 * walks the arguments once, left to right, and lets each option consume its value in place. Only
 * after the walk does it check that exactly one scan target was chosen. Any failure leaves a
 * reason in `problem` and yields no options.
 */
#include "scanner/cli/ScanCommand.h"

#include <charconv>
#include <ostream>

namespace veskar::scanner::cli {

std::optional<ScanOptions> parseScanOptions(const std::vector<std::string>& args,
                                            std::string& problem) {
    ScanOptions options;
    // After a bare "--", every later argument is taken as a path, even one that starts with "--".
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Anything not starting with "--" is a path operand, so a single-dash argument such as
        // "-x" is kept as a path rather than refused. Paths may also sit between options.
        if (operandsOnly || !a.starts_with("--")) {
            options.paths.push_back(a);
        } else if (a == "--") {
            operandsOnly = true;
        } else if (a == "--program-folder") {
            if (i + 1 >= args.size()) {
                problem = "--program-folder needs a folder";
                return std::nullopt;
            }
            // The ++i consumes the value so the loop does not read it again as an option. The
            // value is taken as given, even if it starts with "--".
            options.programFolder = args[++i];
        } else if (a == "--quick") {
            options.quick = true;
        } else if (a == "--full") {
            options.full = true;
        } else if (a == "--no-heuristic") {
            options.heuristic = false;
        } else if (a == "--jobs") {
            // The value must be the whole next argument, read as a decimal from 1 to MaxJobs. "8"
            // gives 8. "8x" leaves `end` short, and "0" or "300" fall outside the range, so each
            // is refused with the same message. A missing value reads as empty and is refused the
            // same way.
            unsigned jobs = 0;
            const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
                jobs < 1 || jobs > MaxJobs) {
                problem = "--jobs needs a number from 1 to " + std::to_string(MaxJobs);
                return std::nullopt;
            }
            options.jobs = jobs;
            // The value is skipped only once it has been accepted.
            ++i;
        } else if (a == "--json") {
            options.json = true;
        } else if (a == "--remove" || a == "--quarantine") {
            FileAction action = a == "--remove" ? FileAction::Remove : FileAction::Quarantine;
            // Repeating the same action is allowed; only mixing --remove with --quarantine is
            // refused.
            if (options.action != FileAction::None && options.action != action) {
                problem = "give one of --remove or --quarantine";
                return std::nullopt;
            }
            options.action = action;
        } else if (a == "--exclude" || a == "--log") {
            // An empty value is refused for both options. Each --exclude pattern is kept in order,
            // while a later --log replaces an earlier one.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                problem = a + (a == "--log" ? " needs a file" : " needs a pattern");
                return std::nullopt;
            }
            if (a == "--log")
                options.logFile = args[++i];
            else
                options.excludes.push_back(args[++i]);
        } else if (a == "--infected") {
            options.infectedOnly = true;
        } else {
            problem = "unknown option " + a;
            return std::nullopt;
        }
    }
    // --quick, --full and "one or more paths" each count as one mode, and exactly one is required.
    // For example, "--quick somefolder" counts 2 and is refused, and no target at all counts 0.
    // The two messages never both apply.
    int modes = (options.quick ? 1 : 0) + (options.full ? 1 : 0) + (options.paths.empty() ? 0 : 1);
    if (modes == 0) problem = "nothing to scan: give --quick, --full or paths";
    if (modes > 1) problem = "give one of --quick, --full or paths";
    if (modes != 1) return std::nullopt;
    return options;
}

// The text also covers the timer command lines that handleTimerOptions handles. The exit statuses
// it lists are ExitClean through ExitActionFailed.
void printScanUsage(std::ostream& out) {
    out << "usage: veskarscan [--program-folder DIR] [--quick | --full] [--no-heuristic] "
           "[--json] [--jobs N]\n"
           "                  [--remove | --quarantine] [--exclude PATTERN]... [--log FILE]\n"
           "                  [--infected] [PATH...]\n"
           "  --quick           scan the Windows folder\n"
           "  --full            scan every fixed and removable drive\n"
           "  PATH              folders are walked, files examined; Windows or native form\n"
           "  --program-folder  the program folder with the signature lists (default: the\n"
           "                    folder of this program)\n"
           "  --no-heuristic    report known threats only, no suspicious files\n"
           "  --json            one JSON object per line\n"
           "  --jobs N          read and fingerprint files on N threads (default: one per\n"
           "                    processor core); the report is the same for every N\n"
           "  --remove          remove each detection (as \"清除木马病毒\")\n"
           "  --quarantine      quarantine and remove each detection (as \"隔离并清除\")\n"
           "  --exclude PATTERN neither report nor act on Windows paths matching PATTERN\n"
           "                    (* ? [..], no case; a folder excludes what is beneath it)\n"
           "  --log FILE        append the report to FILE\n"
           "  --infected        print only detections and suspicious files\n"
           "veskarscan [--program-folder DIR] --install-timer quick|full daily|weekly\n"
           "veskarscan --remove-timer\n"
           "                    write (or remove) the systemd user units veskarscan-quick or\n"
           "                    veskarscan-full that run the scan on that calendar\n"
           "exit status: 0 nothing found, 1 something found, 2 error, 3 an action failed\n";
}

} // namespace veskar::scanner::cli
