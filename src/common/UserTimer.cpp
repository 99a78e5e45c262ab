/*
 * Builds the text of a systemd user timer and of the oneshot service it starts, and writes or
 * removes both unit files in the user's unit folder.
 */
#include "common/UserTimer.h"

#include "common/SystemdUnit.h"

#include <cerrno>

namespace veskar {

namespace fs = std::filesystem;

// Persistent=true makes systemd run an activation missed while the machine was off at the next
// start, and RandomizedDelaySec spreads the start over up to ten minutes.
std::string timerUnitText(const UserTimer& timer) {
    return "[Unit]\n"
           "Description=" +
           timer.description +
           " (timer)\n\n"
           "[Timer]\n"
           "OnCalendar=" +
           timer.calendar +
           "\n"
           "Persistent=true\n"
           "RandomizedDelaySec=10min\n\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

std::string timerServiceText(const UserTimer& timer) {
    return "[Unit]\n"
           "Description=" +
           timer.description +
           "\n\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=" +
           systemdCommand(timer.command) + "\n";
}

Result<fs::path> installUserTimer(const UserTimer& timer) {
    // The service is written first, so a failed write returns before any timer exists that would
    // start a missing service.
    if (auto s = writeUserUnit(timer.name + ".service", timerServiceText(timer)); !s)
        return s.error();
    return writeUserUnit(timer.name + ".timer", timerUnitText(timer));
}

Result<bool> removeUserTimer(const std::string& name) {
    auto folder = userUnitFolder();
    if (!folder) return folder.error();
    bool found = false;
    for (const char* suffix : {".timer", ".service"}) {
        std::error_code ec;
        // remove is called before the ||, so the second file is removed even when the first was
        // found; a file that is absent gives false and no error.
        found = fs::remove(*folder / (name + suffix), ec) || found;
        // An error on the timer returns before the service file is tried.
        if (ec)
            return Error{ec.value(), (*folder / (name + suffix)).string() + ": " + ec.message()};
    }
    return found;
}

} // namespace veskar
