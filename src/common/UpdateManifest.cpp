/*
 * Turns the update server's manifest bytes into UTF-8 lines and an optional issue date, and
 * compares version texts in two ways: versionNumber reads one as a bounded 64-bit integer, and
 * compareVersions compares them as digit strings of any length. CompareVersions builds the
 * per-component "1"/"2" flags from manifest lines against the versions that recordedVersions reads
 * from up.ini. The placeholders "No Update Run" and "未升级" are not numbers, so they stop that
 * comparison. recordVersions loads up.ini, sets every given key and saves it once.
 */
#include "common/UpdateManifest.h"

#include "common/HandOffFiles.h"
#include "common/TextFile.h"
#include "platform/Gb18030.h"

namespace veskar {

namespace {

// Eighteen nines stay below the int64 maximum of about 9.2·10^18, while nineteen digits could
// overflow the accumulation in versionNumber.
constexpr std::size_t MaxVersionDigits = 18;
constexpr std::size_t IssuedLine = 5; // the sixth line
constexpr std::string_view IssuedPrefix = "issued=";

std::optional<std::chrono::year_month_day> parseDate(std::string_view text) {
    // Only the exact shape of four, two and two digits with dashes at positions 4 and 7 is parsed;
    // any other character in a field gives nothing.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (text[i] - '0');
        }
    std::chrono::year_month_day date{std::chrono::year{parts[0]},
                                     std::chrono::month{static_cast<unsigned>(parts[1])},
                                     std::chrono::day{static_cast<unsigned>(parts[2])}};
    // ok() rejects a month of 13 or a day past its month's length, so a well-shaped but impossible
    // date leaves issued empty.
    if (!date.ok()) return std::nullopt;
    return date;
}

} // namespace

UpdateManifest parseManifest(std::string_view bytes) {
    UpdateManifest manifest;
    // A manifest over the limit yields no lines and no date, which CompareVersions turns into
    // "11111".
    if (bytes.size() > MaxManifestBytes) return manifest;
    forEachLine(bytes, [&](std::string_view line) { manifest.lines.push_back(ansiToUtf8(line)); });
    // issued is set only when line six starts exactly with "issued=" and the rest parses as a
    // date; otherwise it stays empty.
    if (manifest.lines.size() > IssuedLine) {
        std::string_view line = manifest.lines[IssuedLine];
        if (line.starts_with(IssuedPrefix))
            manifest.issued = parseDate(line.substr(IssuedPrefix.size()));
    }
    return manifest;
}

std::optional<std::int64_t> versionNumber(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '.') digits += c;
    // The sign is read after the dots are dropped: "-1.2" gives digits "-12", start 1, count 2,
    // value 12, result -12.
    std::size_t start = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    std::size_t count = digits.size() - start;
    // An empty text or a bare sign has count 0 and gives nothing.
    if (count == 0 || count > MaxVersionDigits) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = start; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
        value = value * 10 + (digits[i] - '0');
    }
    return digits[0] == '-' ? -value : value;
}

namespace {

// A version as a sign and its digits without leading zeros ("-0" is zero).
struct VersionDigits {
    bool negative = false;
    std::string digits;
};

// Dots before the sign are skipped and dots after it are dropped anywhere, and leading zeros are
// left out so equal numbers compare equal: "01.0" and "1.0" both become "10".
std::optional<VersionDigits> versionDigits(std::string_view text) {
    VersionDigits v;
    bool any = false;
    std::size_t i = 0;
    for (; i < text.size() && text[i] == '.'; ++i) {
    }
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) v.negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') continue;
        if (c < '0' || c > '9') return std::nullopt;
        any = true;
        if (c != '0' || !v.digits.empty()) v.digits += c;
    }
    if (!any) return std::nullopt;
    // Without leading zeros, "0", "-0" and "0.0" all have empty digits and count as non-negative
    // zero.
    if (v.digits.empty()) v.negative = false;
    return v;
}

int compareMagnitude(const std::string& a, const std::string& b) {
    // With no leading zeros, the longer digit string is the larger number, and at equal lengths
    // character order is numeric order: "1.2.3" against "1.10" compares "123" with "110" and gives
    // 1.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

} // namespace

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
    auto x = versionDigits(a), y = versionDigits(b);
    if (!x || !y) return std::nullopt;
    // Different signs decide at once; when both are negative the magnitude order flips, so "-2" is
    // below "-1".
    if (x->negative != y->negative) return x->negative ? -1 : 1;
    int magnitude = compareMagnitude(x->digits, y->digits);
    return x->negative ? -magnitude : magnitude;
}

std::string CompareVersions(const std::vector<std::string>& manifest,
                            const std::array<std::string, 5>& recorded) {
    std::string result = "11111";
    // With fewer than five lines, nothing counts as newer.
    if (manifest.size() < 5) return result;
    for (std::size_t k = 0; k < 5; ++k) {
        auto order = compareVersions(manifest[k], recorded[k]);
        // The break leaves this and every later position at "1": recorded versions "2", "No Update
        // Run", ... against manifest "3", "5", ... give "21111".
        if (!order) break;
        if (*order > 0) result[k] = '2';
    }
    return result;
}

std::array<std::string, 5> recordedVersions(const ProfileFile& upIni) {
    std::array<std::string, 5> versions;
    for (std::size_t k = 0; k < versions.size(); ++k) {
        std::string value = upIni.read(UpIni::Section, UpIni::versionKey(k), "No Update Run");
        // A missing key reads as "No Update Run"; both placeholders make compareVersions give
        // nothing.
        versions[k] = value == "0" ? "未升级" : value;
    }
    return versions;
}

Result<void> recordVersions(const std::filesystem::path& upIni,
                            const std::vector<std::pair<std::string, std::string>>& keys) {
    // Keys not listed keep their loaded values, and save is the only write to the file.
    ProfileFile file = ProfileFile::load(upIni);
    for (const auto& [key, value] : keys)
        file.write(UpIni::Section, key, value);
    return file.save(upIni);
}

} // namespace veskar
