#pragma once

#include "common/FtpUpload.h"

#include "common/ProfileFile.h"
#include "common/SpecialFolders.h"
#include "platform/DriveMap.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskar {

// One setting of product.ini: the maker's values that are not the user's to choose.
struct SettingKey {
    std::string_view section;
    std::string_view key;
    std::string_view shippedValue;
};

// Every key of product.ini with the value it ships with, and who reads it.
namespace ProductKeys {
// scanner store: password of the ZIP signature lists
inline constexpr SettingKey ZipPassword{"signatures", "zip_password", "wprtgo574xbhu"};
// scanner store: the most a ZIP list may expand to, in megabytes (larger counts as damaged)
inline constexpr SettingKey MaxListMegabytes{"signatures", "max_list_mb", "512"};
// uploader and console submission: the sample FTP server and the archive password
inline constexpr SettingKey SampleHost{"samples", "host", "ftp.veskar.example"};
inline constexpr SettingKey SamplePort{"samples", "port", "21"};
inline constexpr SettingKey SampleUser{"samples", "user", "samples@veskar.example"};
inline constexpr SettingKey SamplePassword{"samples", "password", "Tz7vRb3LqX9e"};
inline constexpr SettingKey ArchivePassword{"samples", "archive_password", "mpz818kke"};
// console updater: server base address and the key that signs its packages (the Ed25519
// public key's 32 bytes in base64), the 7-Zip library that unpacks them
inline constexpr SettingKey UpdateBase{"update", "base", "http://update.veskar.example/"};
inline constexpr SettingKey UpdatePublicKey{"update", "public_key",
                                            "XT05W5hq2cilL1DbtcpfZ5A+UOT5ES2M7vSOGs42uR0="};
inline constexpr SettingKey SevenZipLibrary{"update", "sevenzip_library", "/usr/lib/p7zip/7z.so"};
// console updater: a manifest issued longer ago than this many days is reported (0: never);
// the largest package or installer, and the most one package may unpack to, in megabytes
inline constexpr SettingKey UpdateMaxAgeDays{"update", "max_age_days", "14"};
inline constexpr SettingKey UpdateMaxPackageMegabytes{"update", "max_package_mb", "512"};
inline constexpr SettingKey UpdateMaxUnpackedMegabytes{"update", "max_unpacked_mb", "2048"};
// console web panels: the maker's web host
inline constexpr SettingKey WebHost{"web", "host", "www.veskar.example"};
// console settings: where "开机自启动" puts the console's autostart entry
inline constexpr SettingKey AutostartFolder{"autostart", "folder", "/etc/xdg/autostart"};
// console detection: Wine's installed module folders ("x86_64-windows", "i386-windows"),
// separated by ":"; empty: the places Wine's packages install to
inline constexpr SettingKey WineModules{"wine", "modules", ""};

inline constexpr SettingKey All[] = {ZipPassword,
                                     MaxListMegabytes,
                                     SampleHost,
                                     SamplePort,
                                     SampleUser,
                                     SamplePassword,
                                     ArchivePassword,
                                     UpdateBase,
                                     UpdatePublicKey,
                                     SevenZipLibrary,
                                     UpdateMaxAgeDays,
                                     UpdateMaxPackageMegabytes,
                                     UpdateMaxUnpackedMegabytes,
                                     WebHost};
} // namespace ProductKeys

inline constexpr std::string_view ProductIniName = "product.ini";

// product.ini of a program folder. [drives] maps letters to native folders ("C=/srv/c",
// "C.type=fixed|removable|cdrom|remote"); without that section the user's Wine drives
// apply. [folders] sets special folders by code ("W=D:\WINNT").
class ProductSettings {
public:
    static ProductSettings load(const std::filesystem::path& programFolder);
    static ProductSettings fromProfile(ProfileFile profile);

    std::string value(const SettingKey& key) const;
    platform::DriveMap drives() const;
    // What is odd in [drives]: an unknown drive type (such a drive is mapped with an unknown
    // type, so no whole-drive scan takes it), one line a problem.
    std::vector<std::string> driveWarnings() const;
    // The ZIP-list limit in bytes (the shipped value when the setting is not a number).
    std::uint64_t maxListBytes() const;
    FolderOverrides folderOverrides() const;
    // The special folders: [folders], then the Wine prefix's own folders when the drives
    // come from the prefix (also when [drives] maps a prefix's drive under its own letter),
    // then the shell's defaults.
    SpecialFolderList specialFolders() const;
    // The Wine prefix whose drive [drives] maps under the prefix's own letter (the folder's
    // parent holds user.reg), if any.
    std::optional<std::filesystem::path> mappedWinePrefix() const;
    const ProfileFile& profile() const { return m_profile; }

private:
    ProfileFile m_profile;
};

// The sample FTP server of [samples]: host, port (21 when not a number), user, password.
FtpSettings sampleFtpSettings(const ProductSettings& settings);

// The lines of product.ini as the product ships it.
std::vector<std::string> shippedProductIni();

} // namespace veskar
