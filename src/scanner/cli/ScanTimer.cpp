/*
 * Handles the --install-timer and --remove-timer command lines, which write or remove the systemd
 * user units that run the scan on a calendar. It answers -1 when neither option appears, so the
 * caller goes on to a normal scan. Otherwise every argument must belong to the timer options, and
 * the answer is an exit status from ScanCommand.h.
 */
#include "scanner/cli/ScanTimer.h"

#include "common/UserTimer.h"
#include "scanner/cli/ScanCommand.h"

#include <algorithm>
#include <ostream>

namespace veskar::scanner::cli {

namespace fs = std::filesystem;

int handleTimerOptions(const std::vector<std::string>& args, const fs::path& defaultFolder,
                       std::ostream& out, std::ostream& err) {
    bool install = std::find(args.begin(), args.end(), "--install-timer") != args.end();
    bool remove = std::find(args.begin(), args.end(), "--remove-timer") != args.end();
    // -1 is not an exit status; main uses it to fall through to the scan options.
    if (!install && !remove) return -1;
    fs::path folder = defaultFolder;
    std::string kind, period;
    // Only three forms are accepted: --program-folder with one value, --install-timer with two
    // values, and --remove-timer. "--remove-timer --quick" is refused at "--quick". An
    // --install-timer or --program-folder without enough values left falls to the last branch and
    // is reported as not belonging.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--program-folder" && i + 1 < args.size()) {
            // Made absolute so the unit's command line does not depend on the directory the timer
            // runs in.
            folder = fs::absolute(args[++i]);
        } else if (args[i] == "--install-timer" && i + 2 < args.size()) {
            kind = args[++i];
            period = args[++i];
        } else if (args[i] != "--remove-timer") {
            err << "veskarscan: " << args[i] << ": not with --install-timer or --remove-timer\n";
            return ExitError;
        }
    }
    if (install && remove) {
        err << "veskarscan: give one of --install-timer or --remove-timer\n";
        return ExitError;
    }
    if (remove) {
        bool found = false;
        // Both unit names are tried, so whichever kind is installed gets removed. The first
        // failure ends the command, and `found` is set if either call reports removing a unit.
        for (const char* name : {"veskarscan-quick", "veskarscan-full"}) {
            auto removed = removeUserTimer(name);
            if (!removed) {
                err << "veskarscan: " << removed.error().message << "\n";
                return ExitError;
            }
            found = found || *removed;
        }
        if (!found) out << "veskarscan: no scan timer was installed\n";
        return ExitClean;
    }
    if ((kind != "quick" && kind != "full") || (period != "daily" && period != "weekly")) {
        err << "veskarscan: --install-timer needs quick or full, then daily or weekly\n";
        return ExitError;
    }
    std::error_code ec;
    // The unit runs this executable by the path read from /proc/self/exe. Failing to read it gives
    // the same message as a folder that is not a directory.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !fs::is_directory(folder, ec)) {
        err << "veskarscan: " << folder.string() << ": not a program folder\n";
        return ExitError;
    }
    // The name is "veskarscan-quick" or "veskarscan-full", the same names --remove-timer removes.
    // The unit's command passes the absolute folder plus --quick or --full.
    UserTimer timer{"veskarscan-" + kind,
                    std::string("Veskar ") + (kind == "quick" ? "quick" : "full") + " scan",
                    {self.string(), "--program-folder", folder.string(), "--" + kind},
                    period};
    auto written = installUserTimer(timer);
    if (!written) {
        err << "veskarscan: " << written.error().message << "\n";
        return ExitError;
    }
    out << written->string() << "\n"
        << "start it with: systemctl --user daemon-reload && systemctl --user enable --now "
        << timer.name << ".timer\n";
    return ExitClean;
}

} // namespace veskar::scanner::cli
