/*
 * Reads the product's profile file from the program folder and derives from it the drive map,
 * drive-type warnings, the list size limit, special folders and sample FTP settings. A missing
 * value falls back to its key's shipped value. Without a [drives] section, the drive map and the
 * prefix folders come from the default dosdevices folder and its parent. shippedProductIni writes
 * every shipped key back out as profile lines, grouped into sections.
 */
#include "common/ProductSettings.h"

#include "common/ZipList.h"
#include "platform/AsciiCase.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace veskar {

ProductSettings ProductSettings::load(const std::filesystem::path& programFolder) {
    return fromProfile(ProfileFile::load(programFolder / ProductIniName));
}

ProductSettings ProductSettings::fromProfile(ProfileFile profile) {
    ProductSettings settings;
    settings.m_profile = std::move(profile);
    return settings;
}

std::string ProductSettings::value(const SettingKey& key) const {
    return m_profile.read(key.section, key.key, key.shippedValue);
}

platform::DriveMap ProductSettings::drives() const {
    // With no [drives] section, drives come from the default dosdevices folder instead.
    if (!m_profile.hasSection("drives"))
        return platform::driveMapFromDosdevices(platform::defaultDosdevicesFolder());
    platform::DriveMap map;
    for (const auto& [key, folder] : m_profile.entries("drives")) {
        // Only one-character keys name drives, so keys such as "c.type" are skipped here and read
        // below as a drive's type.
        if (key.size() != 1 || folder.empty()) continue;
        std::string typeWord = m_profile.read("drives", key + ".type", "fixed");
        // An unknown type word still maps the drive, as Unknown, and driveWarnings reports it.
        auto type = platform::parseDriveType(typeWord).value_or(platform::DriveType::Unknown);
        map.assign(key[0], folder, type);
    }
    return map;
}

std::vector<std::string> ProductSettings::driveWarnings() const {
    std::vector<std::string> warnings;
    for (const auto& [key, folder] : m_profile.entries("drives")) {
        if (key.size() != 1 || folder.empty()) continue;
        std::string typeWord = m_profile.read("drives", key + ".type", "fixed");
        if (!platform::parseDriveType(typeWord))
            warnings.push_back("product.ini: drive " + key + ": unknown type \"" + typeWord +
                               "\" (fixed, removable, cdrom, remote or ramdisk)");
    }
    return warnings;
}

std::uint64_t ProductSettings::maxListBytes() const {
    std::string text = value(ProductKeys::MaxListMegabytes);
    std::uint64_t megabytes = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), megabytes);
    // Only a whole decimal number from 1 to 1048576 megabytes is accepted; anything else, an empty
    // value included, gives the default. For example, "64" gives 64 << 20 = 67108864 bytes.
    if (ec != std::errc{} || end != text.data() + text.size() || megabytes == 0 ||
        megabytes > (1ull << 20))
        return DefaultMaxListBytes;
    return megabytes << 20;
}

std::optional<std::filesystem::path> ProductSettings::mappedWinePrefix() const {
    namespace fs = std::filesystem;
    for (const auto& [key, folder] : m_profile.entries("drives")) {
        if (key.size() != 1 || folder.empty()) continue;
        fs::path drive = fs::path(folder).lexically_normal();
        // For the folder "/p/drive_c/", the normal form has an empty file name, so it becomes
        // "/p/drive_c" and the prefix below becomes "/p".
        if (!drive.has_filename()) drive = drive.parent_path();
        fs::path prefix = drive.parent_path();
        std::error_code ec;
        // A folder counts as a prefix only when it holds a user.reg file.
        if (!fs::is_regular_file(prefix / "user.reg", ec)) continue;
        // The prefix's own letter for this folder: its registry's paths then mean the same
        // files through [drives].
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
        fs::path link = prefix / "dosdevices" / (std::string(1, lower) + ":");
        bool sameLetter = fs::equivalent(link, drive, ec) ||
                          (!fs::exists(link, ec) && lower == 'c' && drive.filename() == "drive_c");
        // The first drive that qualifies, in entry order, decides the prefix.
        if (sameLetter) return prefix;
    }
    return std::nullopt;
}

SpecialFolderList ProductSettings::specialFolders() const {
    std::optional<std::filesystem::path> prefixFolder;
    if (m_profile.hasSection("drives")) {
        // A drive mapped to a Wine prefix's drive: its shell folders are the prefix's, as
        // without [drives] (Wine keeps Temp and the user's folders where its registry says).
        prefixFolder = mappedWinePrefix();
        // When [drives] is present but no drive lies in a Wine prefix, the special folders come
        // only from the [folders] overrides.
        if (!prefixFolder) return BuildSpecialFolderList(folderOverrides());
    } else {
        // Without [drives], the prefix is the parent of the default dosdevices folder.
        prefixFolder = platform::defaultDosdevicesFolder().parent_path();
    }
    platform::PrefixFolders prefix = platform::readPrefixFolders(*prefixFolder);
    return BuildSpecialFolderList(folderOverrides(), &prefix);
}

FolderOverrides ProductSettings::folderOverrides() const {
    FolderOverrides overrides;
    for (const auto& [code, path] : m_profile.entries("folders"))
        overrides[code] = path;
    return overrides;
}

std::vector<std::string> shippedProductIni() {
    std::vector<std::string> lines;
    std::string_view section;
    for (const SettingKey& key : ProductKeys::All) {
        // A section header is written each time the section changes, with a blank line before
        // every header but the first, so the keys of one section must be adjacent in
        // ProductKeys::All or that section appears twice.
        if (key.section != section) {
            if (!lines.empty()) lines.emplace_back();
            lines.push_back("[" + std::string(key.section) + "]");
            section = key.section;
        }
        lines.push_back(std::string(key.key) + "=" + std::string(key.shippedValue));
    }
    return lines;
}

FtpSettings sampleFtpSettings(const ProductSettings& settings) {
    FtpSettings ftp;
    ftp.host = settings.value(ProductKeys::SampleHost);
    ftp.port = std::atoi(settings.value(ProductKeys::SamplePort).c_str());
    // atoi gives 0 for text that isn't a number, so a bad or out-of-range port falls back to 21.
    if (ftp.port <= 0 || ftp.port > 65535) ftp.port = 21;
    ftp.user = settings.value(ProductKeys::SampleUser);
    ftp.password = settings.value(ProductKeys::SamplePassword);
    return ftp;
}

} // namespace veskar
