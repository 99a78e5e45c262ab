/*
 * Reads Wine's user.reg and system.reg text files into maps from key and name to string, ignoring
 * ASCII case, and derives the prefix's shell folders and temporary folder from them.
 * prefixFoldersOf first builds environment variables (prefixVariables), then resolves each
 * ShellFolders entry against them (readShellFolders), then TEMP and TMP (readTempFolder). Every
 * read and expansion goes through one BoundedValues. A value longer than MaxPrefixValueLength
 * UTF-16 units is therefore dropped, with one warning per value, instead of being used.
 */
#include "platform/WineRegistry.h"

#include "platform/AsciiCase.h"
#include "platform/ShellFolderTable.h"
#include "platform/Utf8.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace veskar::platform {

namespace {

// Lookups ignore ASCII case because both parts are upper-cased; a zero byte joins them, so
// ("Environment", "temp") becomes "ENVIRONMENT\0TEMP".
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
        // A backslash that is the last character is kept as it stands.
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
            // Digits stop at the fourth one or at the first non-hex character: "\x00e9z" yields
            // U+00E9 and then 'z', and "\x41" yields 'A'.
            while (digits < 4 && i + 1 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
                char h = text[++i];
                cp = cp * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                         ? h - '0'
                                                         : (asciiUpper(h) - 'A' + 10));
                ++digits;
            }
            // A "\x" followed by no hex digit appends the encoding of code point 0.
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
    // The login name for %USERPROFILE%, or "user" when no passwd entry names it.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return "user";
}

using Vars = std::map<std::string, std::string>; // upper-case name -> value

// The length of text in UTF-16 units, as Windows counts characters: one per UTF-8 sequence,
// two for one past U+FFFF, one for each byte that starts no valid sequence. So the text has
// at most four bytes per unit.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t n = decodeUtf8(text, i, cp);
        // n == 0 marks a byte that starts no valid sequence; it counts as one unit and is skipped
        // by itself.
        units += n != 0 && cp > 0xFFFF ? 2 : 1;
        i += n != 0 ? n : 1;
    }
    return units;
}

bool tooLong(std::string_view text) {
    // The byte count is checked first because a unit never takes fewer than one byte, so text
    // within the limit in bytes is within it in units and the decoding is skipped.
    return text.size() > MaxPrefixValueLength && utf16Length(text) > MaxPrefixValueLength;
}

// Expands %NAME% from `vars` (names without regard to case) once; unknown names and `self`
// (the variable being defined, upper case) stay as written. Nothing when the result would be
// longer than a value may be: expansion stops as soon as it is certainly too long.
std::optional<std::string> expand(std::string_view text, const Vars& vars,
                                  std::string_view self = {}) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // A '%' with no later '%' names nothing, so it is copied and scanning goes on with the
        // next character.
        std::size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
        std::string name = end == std::string_view::npos
                               ? std::string()
                               : asciiUpperCopy(text.substr(i + 1, end - i - 1));
        // An unknown name, self or an unclosed '%' copies only the '%' and resumes after it: in
        // "%A%B%" with only B known, "%A" is copied, then %B% is replaced.
        auto it = end == std::string_view::npos || name == self ? vars.end() : vars.find(name);
        if (it == vars.end()) {
            out += text[i++];
        } else {
            out += it->second;
            i = end + 1;
        }
        // More than four bytes per unit allowed means certainly too long (see utf16Length), so a
        // runaway expansion stops early.
        if (out.size() > 4 * MaxPrefixValueLength) return std::nullopt;
    }
    // Trailing backslashes are trimmed while more than three characters remain, so "C:\dir\"
    // becomes "C:\dir" and "C:\" stays whole.
    while (out.size() > 3 && out.back() == '\\')
        out.pop_back();
    if (tooLong(out)) return std::nullopt;
    return out;
}

// Reads values and expands them within the length a value may have, telling `warn` once
// about each value it drops.
class BoundedValues {
public:
    // Only a reference to warn is kept, so the function must outlive this object.
    explicit BoundedValues(const std::function<void(const std::string&)>& warn) : m_warn(warn) {}

    std::optional<std::string> read(const WineRegistryFile& file, std::string_view key,
                                    std::string_view name) {
        auto v = file.value(key, name);
        // A stored value already over the limit is dropped and reported as key\name.
        if (v && tooLong(*v)) return drop(std::string(key) + "\\" + std::string(name), "");
        return v;
    }
    std::optional<std::string> expanded(std::string_view what, std::string_view text,
                                        const Vars& vars, std::string_view self = {}) {
        auto v = expand(text, vars, self);
        if (!v) return drop(what, " once expanded");
        return v;
    }
    std::nullopt_t drop(std::string_view what, std::string_view how) {
        // Warns only the first time a given `what` is dropped; the nullopt result lets callers
        // return it directly.
        if (m_warned.insert(std::string(what)).second)
            m_warn("Wine registry value \"" + std::string(what) + "\" is longer than " +
                   std::to_string(MaxPrefixValueLength) + " characters" + std::string(how) +
                   "; ignored");
        return std::nullopt;
    }

private:
    const std::function<void(const std::string&)>& m_warn;
    std::set<std::string> m_warned;
};

} // namespace

WineRegistryFile WineRegistryFile::parse(std::string_view text) {
    WineRegistryFile file;
    std::string key;
    std::istringstream in{std::string(text)};
    // A '\r' before the newline is removed; empty lines and those starting with ';' or '#' are
    // skipped.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // The section name ends at the last ']' on the line, ignoring anything after it. A
            // line with no ']' is skipped and the previous key stays in force.
            std::size_t close = line.rfind(']');
            if (close == std::string::npos) continue;
            key.clear();
            std::string_view raw = std::string_view(line).substr(1, close - 1);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // Doubled backslashes are undone, so [Software\\Wine] gives the key Software\Wine.
                if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') ++i;
                key += raw[i];
            }
            continue;
        }
        std::string name;
        std::size_t at = 0;
        // '@' is the key's default value, stored under an empty name.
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
        // Lines whose name is not directly followed by '=' are skipped.
        if (at >= line.size() || line[at] != '=') continue;
        std::string_view value = std::string_view(line).substr(at + 1);
        // A str(2): type prefix is removed so the quoted text after it is read like a plain
        // string.
        if (value.starts_with("str(2):")) value.remove_prefix(7);
        if (value.empty() || value[0] != '"') continue; // numbers and binary data: not needed
        // A later line with the same key and name replaces the earlier value; an unclosed quote
        // stores nothing.
        if (auto v = quoted(value, 0)) file.m_values[entryKey(key, name)] = v->first;
    }
    return file;
}

WineRegistryFile WineRegistryFile::load(const std::filesystem::path& path) {
    // A file that can't be opened gives an empty registry; binary mode keeps '\r', which parse
    // strips.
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
    WineRegistryFile user = WineRegistryFile::load(prefix / "user.reg");
    WineRegistryFile system = WineRegistryFile::load(prefix / "system.reg");
    // Without either file nothing is read, so no warning is printed and the folders stay empty.
    if (user.empty() && system.empty()) return {};
    // Warnings go to stderr together with the prefix path.
    return prefixFoldersOf(user, system, [&](const std::string& warning) {
        std::fprintf(stderr, "veskar: %s (%s)\n", warning.c_str(), prefix.c_str());
    });
}

namespace {

constexpr std::string_view Shell =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr std::string_view Current = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr std::string_view Profiles =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr std::string_view SystemEnv =
    "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr std::string_view Volatile = "Volatile Environment";

// The prefix's environment variables that its folder values name, expanded.
Vars prefixVariables(const WineRegistryFile& user, const WineRegistryFile& system,
                     const std::string& windows, BoundedValues& bounded) {
    Vars vars;
    auto set = [&](std::string_view name, std::optional<std::string> value) {
        // Absent or empty values never enter vars, so text naming them keeps %NAME% as written.
        if (value && !value->empty()) vars[asciiUpperCopy(name)] = *value;
    };
    set("SystemRoot", windows);
    set("windir", windows);
    set("SystemDrive", windows.substr(0, 2));
    set("USERPROFILE", "C:\\users\\" + userName());
    set("ProgramData", bounded.read(system, Profiles, "ProgramData"));
    set("ALLUSERSPROFILE", bounded.read(system, Profiles, "ProgramData"));
    set("PUBLIC", bounded.read(system, Profiles, "Public"));
    set("ProgramFiles", bounded.read(system, Current, "ProgramFilesDir"));
    set("CommonProgramFiles", bounded.read(system, Current, "CommonFilesDir"));
    // Values may name each other: expanded in a few passes, user values last. A variable
    // never stands in its own value, and one that grows too long is dropped, so the work is
    // bounded whatever the values say.
    for (int pass = 0; pass < 3; ++pass) {
        // On each pass, values from user.reg's Volatile Environment replace those above, each
        // expanded against the current variables but not against itself. A value whose expansion
        // is too long leaves the earlier value in place.
        for (const char* name : {"ProgramData", "ALLUSERSPROFILE", "PUBLIC", "ProgramFiles",
                                 "CommonProgramFiles", "USERPROFILE", "APPDATA", "LOCALAPPDATA"})
            if (auto v = bounded.read(user, Volatile, name))
                set(name, bounded.expanded(std::string(Volatile) + "\\" + name, *v, vars,
                                           asciiUpperCopy(name)));
        // Each variable is then expanded once, in place and in map order, so values changed
        // earlier in the same pass are already seen; references still unresolved after three
        // passes stay as written.
        for (auto& [name, value] : vars)
            if (auto expanded = bounded.expanded("%" + name + "%", value, vars, name))
                value = std::move(*expanded);
    }
    // The User Shell Folders values, when present, replace APPDATA and LOCALAPPDATA after all
    // passes, expanded against the final variables.
    if (auto v = bounded.read(user, Shell, "AppData"))
        set("APPDATA", bounded.expanded(std::string(Shell) + "\\AppData", *v, vars, "APPDATA"));
    if (auto v = bounded.read(user, Shell, "Local AppData"))
        set("LOCALAPPDATA",
            bounded.expanded(std::string(Shell) + "\\Local AppData", *v, vars, "LOCALAPPDATA"));
    return vars;
}

// Each shell folder from where the prefix names it (ShellFolderTable).
void readShellFolders(const WineRegistryFile& user, const WineRegistryFile& system,
                      const std::string& windows, const Vars& vars, BoundedValues& bounded,
                      std::map<int, std::string>& byCsidl) {
    auto fromVar = [&](int csidl, std::string_view name) {
        // Copies the variable's value when it exists; otherwise the folder stays absent.
        if (auto it = vars.find(asciiUpperCopy(name)); it != vars.end())
            byCsidl[csidl] = it->second;
    };
    for (const ShellFolder& f : ShellFolders) {
        switch (f.source) {
        case PrefixSource::UserShellValue:
        case PrefixSource::CommonShellValue: {
            // Common folders come from system.reg and per-user ones from user.reg, both under the
            // same User Shell Folders key.
            const WineRegistryFile& file =
                f.source == PrefixSource::CommonShellValue ? system : user;
            if (auto v = bounded.read(file, Shell, f.prefixName))
                if (auto folder = bounded.expanded(
                        std::string(Shell) + "\\" + std::string(f.prefixName), *v, vars))
                    byCsidl[f.csidl] = *folder;
            // The fallback variable is used only when the registry value is missing, too long or
            // too long once expanded.
            if (!f.fallbackVariable.empty() && !byCsidl.contains(f.csidl))
                fromVar(f.csidl, f.fallbackVariable);
            break;
        }
        case PrefixSource::Variable:
            fromVar(f.csidl, f.prefixName);
            break;
        case PrefixSource::UnderWindows:
            // Built without any registry lookup: a prefixName X gives the Windows folder followed
            // by \X.
            byCsidl[f.csidl] = windows + "\\" + std::string(f.prefixName);
            break;
        }
    }
}

// The user's temporary folder: TEMP, else TMP, the user's value before the system's.
std::optional<std::string> readTempFolder(const WineRegistryFile& user,
                                          const WineRegistryFile& system, const Vars& vars,
                                          BoundedValues& bounded) {
    std::optional<std::string> temp;
    // A user value wins at once, while only the first system value found is kept, so a user TMP
    // beats a system TEMP.
    for (const char* name : {"TEMP", "TMP"}) {
        if (auto v = bounded.read(user, "Environment", name))
            return bounded.expanded(std::string("Environment\\") + name, *v, vars);
        if (auto v = bounded.read(system, SystemEnv, name); v && !temp)
            temp = bounded.expanded(std::string(SystemEnv) + "\\" + name, *v, vars);
    }
    return temp;
}

} // namespace

PrefixFolders prefixFoldersOf(const WineRegistryFile& user, const WineRegistryFile& system,
                              const std::function<void(const std::string&)>& warn) {
    PrefixFolders folders;
    BoundedValues bounded(warn);
    // C:\windows is used when system.reg lacks SystemRoot or its value is too long.
    std::string windows =
        bounded.read(system, "Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot")
            .value_or("C:\\windows");
    // The variables come first because the shell folder and temp values are expanded against them.
    Vars vars = prefixVariables(user, system, windows, bounded);
    readShellFolders(user, system, windows, vars, bounded, folders.byCsidl);
    folders.temp = readTempFolder(user, system, vars, bounded);
    // A folder built from a value at the limit may pass it by its own tail.
    std::erase_if(folders.byCsidl, [&](const auto& folder) {
        if (!tooLong(folder.second)) return false;
        // Reported as "folder <id>", once for each id.
        bounded.drop("folder " + std::to_string(folder.first), "");
        return true;
    });
    return folders;
}

std::map<char, std::string> readPrefixDriveTypes(const std::filesystem::path& prefix) {
    std::map<char, std::string> types;
    WineRegistryFile system = WineRegistryFile::load(prefix / "system.reg");
    // Looks up "a:" to "z:" under Software\Wine\Drives; because lookups ignore case, "C:" in the
    // file matches as well, and results are keyed by the upper-case letter.
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (auto v = system.value("Software\\Wine\\Drives", std::string{letter, ':'}))
            types[asciiUpper(letter)] = *v;
    return types;
}

} // namespace veskar::platform
