#include "platform/WineRegistry.h"

#include "platform/AsciiCase.h"
#include "platform/Utf8.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace veskar::platform {

namespace {

std::string entryKey(std::string_view key, std::string_view name) {
    return asciiUpperCopy(key) + '\0' + asciiUpperCopy(name);
}

// A quoted string starting at text[at] == '"': its content with escapes undone, and the
// position after the closing quote. Nothing when it is not closed.
std::optional<std::pair<std::string, std::size_t>> quoted(std::string_view text, std::size_t at) {
    std::string out;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') return std::pair{out, i + 1};
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char e = text[++i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x': { // up to four hexadecimal digits: a UTF-16 unit
            unsigned cp = 0;
            int digits = 0;
            while (digits < 4 && i + 1 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                char h = text[++i];
                cp = cp * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                         ? h - '0'
                                                         : (asciiUpper(h) - 'A' + 10));
                ++digits;
            }
            appendUtf8(out, static_cast<char32_t>(cp));
            break;
        }
        default:
            out += e; // "\\" and "\"" and anything else stand for themselves
        }
    }
    return std::nullopt;
}

std::string userName() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return "user";
}

// Expands %NAME% from `vars` (names without regard to case); unknown names stay as written.
std::string expand(std::string_view text, const std::map<std::string, std::string>& vars) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
        if (end == std::string_view::npos) {
            out += text[i++];
            continue;
        }
        auto it = vars.find(asciiUpperCopy(text.substr(i + 1, end - i - 1)));
        if (it == vars.end()) {
            out += text[i++];
            continue;
        }
        out += it->second;
        i = end + 1;
    }
    while (out.size() > 3 && out.back() == '\\')
        out.pop_back();
    return out;
}

} // namespace

WineRegistryFile WineRegistryFile::parse(std::string_view text) {
    WineRegistryFile file;
    std::string key;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            std::size_t close = line.rfind(']');
            if (close == std::string::npos) continue;
            key.clear();
            std::string_view raw = std::string_view(line).substr(1, close - 1);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
                key += raw[i];
            }
            continue;
        }
        std::string name;
        std::size_t at = 0;
        if (line[0] == '@') {
            at = 1;
        } else if (line[0] == '"') {
            auto n = quoted(line, 0);
            if (!n) continue;
            name = n->first;
            at = n->second;
        } else {
            continue;
        }
        if (at >= line.size() || line[at] != '=') continue;
        std::string_view value = std::string_view(line).substr(at + 1);
        if (value.starts_with("str(2):")) value.remove_prefix(7);
        if (value.empty() || value[0] != '"') continue; // numbers and binary data: not needed
        if (auto v = quoted(value, 0)) file.m_values[entryKey(key, name)] = v->first;
    }
    return file;
}

WineRegistryFile WineRegistryFile::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

std::optional<std::string> WineRegistryFile::value(std::string_view key,
                                                   std::string_view name) const {
    auto it = m_values.find(entryKey(key, name));
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

PrefixFolders readPrefixFolders(const std::filesystem::path& prefix) {
    PrefixFolders folders;
    WineRegistryFile user = WineRegistryFile::load(prefix / "user.reg");
    WineRegistryFile system = WineRegistryFile::load(prefix / "system.reg");
    if (user.empty() && system.empty()) return folders;

    constexpr std::string_view Shell =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    constexpr std::string_view Current = "Software\\Microsoft\\Windows\\CurrentVersion";
    constexpr std::string_view Profiles =
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    constexpr std::string_view SystemEnv =
        "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

    std::map<std::string, std::string> vars;
    auto set = [&](std::string_view name, std::optional<std::string> value) {
        if (value && !value->empty()) vars[asciiUpperCopy(name)] = *value;
    };
    std::string windows =
        system.value("Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot")
            .value_or("C:\\windows");
    set("SystemRoot", windows);
    set("windir", windows);
    set("SystemDrive", windows.substr(0, 2));
    set("USERPROFILE", "C:\\users\\" + userName());
    set("ProgramData", system.value(Profiles, "ProgramData"));
    set("ALLUSERSPROFILE", system.value(Profiles, "ProgramData"));
    set("PUBLIC", system.value(Profiles, "Public"));
    set("ProgramFiles", system.value(Current, "ProgramFilesDir"));
    set("CommonProgramFiles", system.value(Current, "CommonFilesDir"));
    // Values may name each other: expanded in a few passes, user values last.
    for (int pass = 0; pass < 3; ++pass) {
        for (const char* name : {"ProgramData", "ALLUSERSPROFILE", "PUBLIC", "ProgramFiles",
                                 "CommonProgramFiles", "USERPROFILE", "APPDATA", "LOCALAPPDATA"})
            if (auto v = user.value("Volatile Environment", name)) set(name, expand(*v, vars));
        for (auto& [name, value] : vars)
            value = expand(value, vars);
    }
    if (auto v = user.value(Shell, "AppData")) set("APPDATA", expand(*v, vars));
    if (auto v = user.value(Shell, "Local AppData")) set("LOCALAPPDATA", expand(*v, vars));

    struct Named {
        int csidl;
        bool common; // read from system.reg
        std::string_view name;
    };
    constexpr Named shellFolders[] = {
        {0x00, false, "Desktop"},         {0x02, false, "Programs"},
        {0x05, false, "Personal"},        {0x06, false, "Favorites"},
        {0x07, false, "Startup"},         {0x08, false, "Recent"},
        {0x09, false, "SendTo"},          {0x13, false, "NetHood"},
        {0x15, false, "Templates"},       {0x20, false, "Cache"},
        {0x21, false, "Cookies"},         {0x22, false, "History"},
        {0x0B, false, "Start Menu"},      {0x0D, false, "My Music"},
        {0x1A, false, "AppData"},         {0x1B, false, "PrintHood"},
        {0x1C, false, "Local AppData"},   {0x27, false, "My Pictures"},
        {0x1F, false, "Favorites"},       {0x16, true, "Common Start Menu"},
        {0x17, true, "Common Programs"},  {0x18, true, "Common Startup"},
        {0x19, true, "Common Desktop"},   {0x23, true, "Common AppData"},
        {0x35, true, "CommonMusic"},      {0x36, true, "CommonPictures"},
        {0x37, true, "CommonVideo"},      {0x2D, true, "Common Templates"},
        {0x2E, true, "Common Documents"},
    };
    for (const auto& f : shellFolders)
        if (auto v = (f.common ? system : user).value(Shell, f.name))
            folders.byCsidl[f.csidl] = expand(*v, vars);
    auto fromVar = [&](int csidl, const char* name) {
        if (auto it = vars.find(asciiUpperCopy(name)); it != vars.end())
            folders.byCsidl[csidl] = it->second;
    };
    fromVar(0x28, "USERPROFILE");
    fromVar(0x24, "windir");
    fromVar(0x26, "ProgramFiles");
    fromVar(0x2B, "CommonProgramFiles");
    if (!folders.byCsidl.contains(0x23)) fromVar(0x23, "ProgramData");
    folders.byCsidl[0x25] = windows + "\\system32";
    folders.byCsidl[0x38] = windows + "\\resources";
    folders.byCsidl[0x14] = windows + "\\Fonts";
    for (const char* name : {"TEMP", "TMP"}) {
        if (auto v = user.value("Environment", name)) {
            folders.temp = expand(*v, vars);
            break;
        }
        if (auto v = system.value(SystemEnv, name); v && !folders.temp)
            folders.temp = expand(*v, vars);
    }
    return folders;
}

std::map<char, std::string> readPrefixDriveTypes(const std::filesystem::path& prefix) {
    std::map<char, std::string> types;
    WineRegistryFile system = WineRegistryFile::load(prefix / "system.reg");
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (auto v = system.value("Software\\Wine\\Drives", std::string{letter, ':'}))
            types[asciiUpper(letter)] = *v;
    return types;
}

} // namespace veskar::platform
