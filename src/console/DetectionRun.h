#pragma once

#include "common/Job.h"
#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veskar::console {

// Files at or above these sizes are never examined.
inline constexpr std::uint64_t ModuleSizeLimit = 3'000'000;
inline constexpr std::uint64_t DriversSizeLimit = 3'000'000;
inline constexpr std::uint64_t TempSizeLimit = 2'000'000;

// What a detection run needs: the program folder holding the known-file lists, the folders
// and drives, and where the processes are listed.
struct DetectionSettings {
    std::filesystem::path programFolder;
    SpecialFolderList folders{};
    platform::DriveMap drives;
    std::filesystem::path procRoot = "/proc";
    // Wine's installed module folders: a file of the Windows folder identical to Wine's own
    // copy counts as known.
    std::vector<std::filesystem::path> wineModules = {};
};

// The candidates a running detection has found and the window has not yet taken; filled on
// the job's thread, emptied on the window's.
class DetectionFindings {
public:
    virtual ~DetectionFindings() = default;
    virtual void add(std::string path) {
        std::lock_guard guard(m_lock);
        m_pending.push_back(std::move(path));
    }
    std::vector<std::string> take() {
        std::lock_guard guard(m_lock);
        return std::exchange(m_pending, {});
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_pending;
};

struct DetectionOutcome {
    std::optional<std::string> loadError; // a known-file list could not be read
};

// One run: the known-file lists, then the modules of every process, the executables of the
// drivers tree and those directly in the temporary folder. Each candidate goes to `findings`
// as it is found; progress shows the path under examination. A cancel takes effect at the
// next process or folder entry; what was found stays found.
DetectionOutcome runDetection(const DetectionSettings& settings, DetectionFindings& findings,
                              JobControl& job);

} // namespace veskar::console
