#include "common/ProductSettings.h"

#include "common/ZipList.h"
#include "platform/AsciiCase.h"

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
    if (!m_profile.hasSection("drives"))
        return platform::driveMapFromDosdevices(platform::defaultDosdevicesFolder());
    platform::DriveMap map;
    for (const auto& [key, folder] : m_profile.entries("drives")) {
        if (key.size() != 1 || folder.empty()) continue;
        std::string typeWord = m_profile.read("drives", key + ".type", "fixed");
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
    if (ec != std::errc{} || end != text.data() + text.size() || megabytes == 0 ||
        megabytes > (1ull << 20))
        return DefaultMaxListBytes;
    return megabytes << 20;
}

SpecialFolderList ProductSettings::specialFolders() const {
    if (m_profile.hasSection("drives")) return BuildSpecialFolderList(folderOverrides());
    platform::PrefixFolders prefix =
        platform::readPrefixFolders(platform::defaultDosdevicesFolder().parent_path());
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
    if (ftp.port <= 0 || ftp.port > 65535) ftp.port = 21;
    ftp.user = settings.value(ProductKeys::SampleUser);
    ftp.password = settings.value(ProductKeys::SamplePassword);
    return ftp;
}

} // namespace veskar
