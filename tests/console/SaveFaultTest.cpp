#include "Process.h"
#include "TempDir.h"
#include "common/ProfileFile.h"
#include "common/TextFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using namespace veskar;
namespace fs = std::filesystem;

namespace {

const std::string kRunner = VESKAR_SAVE_RUNNER;
const std::vector<std::string> kSyscalls = {"openat", "write", "fsync", "fchmod", "rename"};

// Runs the runner with `arguments`, killed at the `when`-th call of `syscall`; true when the
// kill happened (false: the run got through).
bool killedRun(const std::string& syscall, int when, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{kRunner};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::runKilledAtCall(syscall, when, argv).status != 0;
}

// Kills a fresh run at every call of every syscall in turn; `check` judges what each kill
// left (an empty text: sound). Then a run that gets through must leave no temporaries.
void killEverywhere(const std::function<std::vector<std::string>(const fs::path&)>& arguments,
                    const std::function<void(const fs::path&)>& prepare,
                    const std::function<std::string(const fs::path&)>& check,
                    const std::vector<fs::path>& folders,
                    const std::function<bool(const std::string&)>& ours) {
    for (const auto& syscall : kSyscalls) {
        for (int when = 1; when < 60; ++when) {
            test::TempDir dir;
            prepare(dir.path());
            if (!killedRun(syscall, when, arguments(dir.path()))) break;
            std::string fault = check(dir.path());
            ASSERT_EQ(fault, "") << syscall << " #" << when;
            // The next save clears what the killed one left.
            ASSERT_EQ(test::runProcess([&] {
                          auto argv = arguments(dir.path());
                          argv.insert(argv.begin(), kRunner);
                          return argv;
                      }())
                          .status,
                      0);
            for (const auto& folder : folders)
                for (const auto& e : fs::directory_iterator(dir / folder.string()))
                    ASSERT_FALSE(ours(e.path().filename().string()))
                        << syscall << " #" << when << ": left " << e.path();
        }
    }
}

} // namespace

// setting.ini holds the old options or the new ones, never a mix, wherever the save is
// killed.
TEST(SaveFaults, SettingsAreSavedWholeOrNotAtAll) {
    killEverywhere(
        [](const fs::path& dir) {
            return std::vector<std::string>{"settings", dir.string()};
        },
        [](const fs::path& dir) {
            std::vector<std::string> lines{"[set]"};
            for (const char* key :
                 {"Value1", "Value2", "Value3", "Value4", "Value6", "Value7", "Value8", "Value9"})
                lines.push_back(std::string(key) + "=1");
            ASSERT_TRUE(writeAnsiLines(dir / "setting.ini", lines));
        },
        [](const fs::path& dir) -> std::string {
            auto file = ProfileFile::load(dir / "setting.ini");
            std::string first;
            for (const char* key :
                 {"Value1", "Value2", "Value3", "Value4", "Value6", "Value7", "Value8", "Value9"}) {
                std::string value = file.read("set", key);
                if (value != "0" && value != "1") return std::string(key) + "=" + value;
                if (first.empty()) first = value;
                if (value != first) return "old and new options mixed";
            }
            return "";
        },
        {"."}, [](const std::string& name) { return name.starts_with(".setting.ini."); });
}

// The Nautilus script and the Dolphin menu always carry their execute bit, wherever the
// registration is killed.
TEST(SaveFaults, MenuEntriesNeverLoseTheirExecuteBit) {
    auto nautilus = fs::path("share/nautilus/scripts");
    auto dolphin = fs::path("share/kio/servicemenus");
    killEverywhere(
        [](const fs::path& dir) {
            return std::vector<std::string>{"menu", (dir / "share").string(),
                                            (dir / "config").string(), "/opt/veskar-rightclick"};
        },
        [](const fs::path&) {},
        [&](const fs::path& dir) -> std::string {
            for (const auto& folder : {nautilus, dolphin}) {
                if (!fs::exists(dir / folder)) continue;
                for (const auto& e : fs::directory_iterator(dir / folder)) {
                    if (e.path().filename().string().starts_with(".")) continue;
                    struct stat st {};
                    if (::stat(e.path().c_str(), &st) != 0 || (st.st_mode & 0777) != 0755)
                        return e.path().string() + " without its mode";
                }
            }
            return "";
        },
        {nautilus, dolphin, "config/Thunar"},
        [](const std::string& name) { return name.starts_with("."); });
}
