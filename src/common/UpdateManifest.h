#pragma once

#include "common/ProfileFile.h"
#include "common/Result.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veskar {

// The most of "up.txt" a check reads; a longer manifest is refused.
inline constexpr std::size_t MaxManifestBytes = 64 * 1024;

// The update server's manifest "up.txt": one version a line for the five components (further
// lines ignored by the comparison), and an optional sixth line "issued=YYYY-MM-DD" telling
// when the maker signed it.
struct UpdateManifest {
    std::vector<std::string> lines; // every line, as UTF-8
    std::optional<std::chrono::year_month_day> issued;
};

// The files of a release on the update server, each with the manifest line (0-based) whose
// version it carries.
struct ReleaseFile {
    std::size_t line;
    const char* serverName;
};
inline constexpr ReleaseFile ReleaseFiles[] = {{0, "data/data.7z"},
                                               {1, "data/updata.7z"},
                                               {2, "upsoft/veskarsetup.exe"},
                                               {3, "data/lib.7z"},
                                               {4, "data/deep.7z"}};
inline constexpr const char* ManifestServerName = "ver/up.txt";

// Reads the manifest's bytes (GB18030 text, any line ends); never fails: text that is no
// manifest gives lines that compare as nothing newer.
UpdateManifest parseManifest(std::string_view bytes);

// A version as the check compares it: the text without its dots, as an integer; nothing for
// a text that is not one (an empty text, letters, more than 18 digits).
std::optional<std::int64_t> versionNumber(std::string_view text);

// Compares two versions as numbers of any length: the texts without their dots, each an
// optional sign and digits. Below zero, zero or above; nothing when either is no number.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// Character k is "2" when manifest line k is greater than recorded version k, else "1"; the
// comparison stops at the first text that is not a number, and fewer than five manifest
// lines give "11111".
std::string CompareVersions(const std::vector<std::string>& manifest,
                            const std::array<std::string, 5>& recorded);

// The five recorded versions of up.ini's [Ver] up1 to up5, as the console reads them: a
// missing key reads as "No Update Run", a stored "0" as "未升级".
std::array<std::string, 5> recordedVersions(const ProfileFile& upIni);

// Writes the keys of up.ini's [Ver] in one whole-file rewrite, so a crash leaves either all
// of them or none (a version never without its date).
Result<void> recordVersions(const std::filesystem::path& upIni,
                            const std::vector<std::pair<std::string, std::string>>& keys);

} // namespace veskar
