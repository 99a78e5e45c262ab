// veskarupdate: the console's update check from the command line, for servers and scheduled
// jobs. No dialogs; each row of the update list is printed as it would be listed, then the
// version labels. It never starts an installer: a newer software version is printed.
// Exit status: 0 up to date or updated, 1 a package failed, 2 no manifest or any error.
#include "common/JsonText.h"
#include "console/StatusLabels.h"
#include "console/UpdateCheck.h"
#include "platform/ProgramFolder.h"

#include <exception>
#include <iostream>
#include <string>

using namespace veskar;
using namespace veskar::console;

namespace {

// Dialogs are never shown in a quiet check; should one come, it goes to the error stream.
class NoDialogs : public platform::Dialogs {
public:
    void showMessage(const std::string& title, const std::string& text,
                     platform::DialogIcon) override {
        std::cerr << "veskarupdate: " << title << ": " << text << "\n";
    }
    bool askYesNo(const std::string&, const std::string&, platform::DialogIcon) override {
        return false;
    }
};

void usage(std::ostream& out) {
    out << "usage: veskarupdate [--program-folder DIR] [--json]\n"
           "  --program-folder  the program folder to update (default: this program's)\n"
           "  --json            one JSON object per line\n";
}

void printRow(const UpdateRow& row, bool json) {
    if (json)
        std::cout << "{\"kind\":\"row\",\"text\":" << jsonString(row.text)
                  << ",\"time\":" << jsonString(row.time) << "}\n";
    else
        std::cout << row.time << "  " << row.text << "\n";
}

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

} // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--program-folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (a == "--help" || a == "-h") {
            usage(std::cout);
            return 0;
        } else {
            std::cerr << "veskarupdate: "
                      << (a == "--program-folder" ? "--program-folder needs a folder"
                                                  : "unknown option " + a)
                      << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    try {
        if (folder.empty()) folder = platform::runningProgramFolder();
        // Quiet, and a newer software version is only printed.
        UpdateSettings settings = updateSettingsOf(folder, HttpSettings{}, true, false);
        platform::SystemClock clock;
        NoDialogs dialogs;
        UpdateLog log(clock);
        JobControl job;
        UpdateOutcome outcome = RunUpdateCheck(settings, dialogs, clock, log, job);
        if (outcome.finalRow) log.AddUpdateLogEntry(*outcome.finalRow);
        for (const auto& row : log.rows())
            printRow(row, json);
        if (outcome.end == UpdateEnd::SoftwareAvailable) {
            if (json)
                std::cout << "{\"kind\":\"software\",\"version\":"
                          << jsonString(outcome.softwareVersion) << "}\n";
            else
                std::cout << "软件版本 " << outcome.softwareVersion
                          << " is available: install it from the update server's installer\n";
        }
        if (outcome.end == UpdateEnd::NoManifest)
            std::cerr << "veskarupdate: the update server could not be reached, or the 7-Zip "
                         "library could not be loaded\n";
        printLabels(RefreshVersionLabels(folder), json);
        switch (outcome.end) {
        case UpdateEnd::PackageFailed:
            return 1;
        case UpdateEnd::NoManifest:
            return 2;
        default:
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "veskarupdate: " << e.what() << "\n";
        return 2;
    }
}
