#include "shellmenu/MenuEntries.h"

#include "common/DesktopEntry.h"
#include "common/TextFile.h"
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

namespace veskar::shellmenu {

namespace fs = std::filesystem;

namespace {

fs::path nautilusScript(const MenuTargets& t) {
    return t.dataHome / "nautilus/scripts" / std::string(MenuCaption);
}
fs::path dolphinMenu(const MenuTargets& t) {
    return t.dataHome / "kio/servicemenus" / (std::string(EntryId) + ".desktop");
}
fs::path nemoAction(const MenuTargets& t) {
    return t.dataHome / "nemo/actions" / (std::string(EntryId) + ".nemo_action");
}
fs::path thunarActions(const MenuTargets& t) {
    return t.configHome / "Thunar/uca.xml";
}

// A word for a POSIX shell: in single quotes, each quote of the text closed and escaped.
std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Temporaries of writes killed in an earlier run (the atomic writer's ".name.XXXXXX").
void removeStaleTemporariesOf(const fs::path& file) {
    std::string name = file.filename().string();
    platform::removeStaleTemporaries(file.parent_path(), [&](std::string_view candidate) {
        return platform::isTemporaryOf(candidate, name);
    });
}

Result<void> writeEntry(const fs::path& file, const std::string& text, mode_t mode) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    removeStaleTemporariesOf(file);
    // The writer gives the new content the old file's mode: set the mode on the old file (or
    // on an empty one in its place) first, so a write killed at any step leaves an entry
    // with its mode, never one without its execute bit.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errorFromErrno(errno, file);
    int changed = ::fchmod(fd, mode);
    int code = errno;
    ::close(fd);
    if (changed != 0) return errorFromErrno(code, file);
    return writeFileAtomic(file, text);
}

// Removes one of the product's entry files: only when it names the right-click program, so a
// file of the user's that happens to share the name stays.
void removeEntry(const fs::path& file) {
    auto text = readFileBytes(file);
    std::error_code ec;
    if (text && text->find("veskar-rightclick") != std::string::npos) fs::remove(file, ec);
}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

std::string textOf(xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

const xmlChar* x(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Removes the product's actions (by their unique-id) from Thunar's action list.
void dropOwnActions(xmlNode* root) {
    for (xmlNode* action = root->children; action;) {
        xmlNode* next = action->next;
        bool ours = false;
        if (action->type == XML_ELEMENT_NODE && xmlStrEqual(action->name, x("action")))
            for (xmlNode* c = action->children; c; c = c->next)
                ours = ours || (c->type == XML_ELEMENT_NODE &&
                                xmlStrEqual(c->name, x("unique-id")) && textOf(c) == EntryId);
        if (ours) {
            xmlUnlinkNode(action);
            xmlFreeNode(action);
        }
        action = next;
    }
}

// Reads uca.xml: a missing file is an empty action list; a file that is not one is an error.
Result<Doc> loadThunarActions(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        Doc doc(xmlNewDoc(x("1.0")));
        xmlDocSetRootElement(doc.get(), xmlNewNode(nullptr, x("actions")));
        return doc;
    }
    // Read as plain text of a bounded size: the file reader of libxml2 would unpack a
    // compressed file, and a small one can unpack to gigabytes of elements.
    constexpr std::uintmax_t MaxBytes = 4 << 20;
    Doc doc;
    if (fs::file_size(file, ec) <= MaxBytes)
        if (auto bytes = readFileBytes(file); bytes && bytes->size() <= MaxBytes)
            doc.reset(xmlReadMemory(
                bytes->data(), static_cast<int>(bytes->size()), nullptr, nullptr,
                XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOWARNING | XML_PARSE_NOERROR));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || !xmlStrEqual(root->name, x("actions")))
        return Error{EILSEQ, "not a list of Thunar actions, left as it is: " + file.string()};
    return doc;
}

std::string textOfDoc(xmlDoc* doc) {
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &bytes, &size, "UTF-8", 1);
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
}

Result<void> saveThunarActions(const fs::path& file, xmlDoc* doc) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    removeStaleTemporariesOf(file);
    return writeFileAtomic(file, textOfDoc(doc));
}

// The system's uca.xml, which Thunar reads while the user has none of their own: the first
// "Thunar/uca.xml" of the configuration folders.
std::optional<fs::path> systemThunarActions(const MenuTargets& t) {
    for (const auto& folder : t.systemConfigDirs) {
        std::error_code ec;
        fs::path file = folder / "Thunar/uca.xml";
        if (fs::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

// Thunar expands "%" codes anywhere in the command line: a "%" of the path is written "%%".
std::string thunarLiteral(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

Result<void> addThunarAction(const MenuTargets& t) {
    // A user without uca.xml sees the system's actions ("Open Terminal Here"); a file holding
    // only ours would hide them: start from the system's.
    fs::path source = thunarActions(t);
    std::error_code ec;
    if (!fs::exists(source, ec))
        if (auto system = systemThunarActions(t)) source = *system;
    auto doc = loadThunarActions(source);
    if (!doc) return doc.error();
    xmlNode* root = xmlDocGetRootElement(doc->get());
    dropOwnActions(root);
    xmlNode* action = xmlNewChild(root, nullptr, x("action"), nullptr);
    auto child = [&](const char* name, const std::string& text) {
        xmlNewTextChild(action, nullptr, x(name), x(text.c_str()));
    };
    child("icon", "security-high");
    child("name", std::string(MenuCaption));
    child("submenu", "");
    child("unique-id", std::string(EntryId));
    // Thunar hands the selected paths over as separate arguments (%F).
    child("command", thunarLiteral(shellWord(t.rightClickProgram.string())) + " %F");
    child("description", "扫描所选的文件和文件夹");
    child("range", "");
    child("patterns", "*");
    for (const char* kind :
         {"directories", "audio-files", "image-files", "other-files", "text-files", "video-files"})
        xmlNewChild(action, nullptr, x(kind), nullptr);
    return saveThunarActions(thunarActions(t), doc->get());
}

Result<void> removeThunarAction(const MenuTargets& t) {
    std::error_code ec;
    if (!fs::exists(thunarActions(t), ec)) return {};
    auto doc = loadThunarActions(thunarActions(t));
    if (!doc) return doc.error();
    dropOwnActions(xmlDocGetRootElement(doc->get()));
    // What is left is the system's list as registering copied it: the user had no file of
    // their own, so none is kept (Thunar then follows the system's list again).
    if (auto system = systemThunarActions(t)) {
        auto original = loadThunarActions(*system);
        if (original && textOfDoc(original->get()) == textOfDoc(doc->get())) {
            fs::remove(thunarActions(t), ec);
            return {};
        }
    }
    return saveThunarActions(thunarActions(t), doc->get());
}

fs::path fromEnvironment(const char* variable, const fs::path& fallbackBelowHome) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / fallbackBelowHome;
}

} // namespace

MenuTargets currentUserTargets(const fs::path& rightClickProgram) {
    MenuTargets targets{fromEnvironment("XDG_DATA_HOME", ".local/share"),
                        fromEnvironment("XDG_CONFIG_HOME", ".config"),
                        rightClickProgram,
                        {}};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') targets.systemConfigDirs.emplace_back(folder);
        start = end + 1;
    }
    return targets;
}

Result<void> registerMenuEntries(const MenuTargets& t) {
    std::string program = t.rightClickProgram.string();
    std::string exec = desktopExecArgument(program) + " %F";
    // Nautilus gives the selected files as the script's arguments.
    if (auto r = writeEntry(nautilusScript(t),
                            "#!/bin/sh\n# Veskar: scan the selected files and folders\nexec " +
                                shellWord(program) + " \"$@\"\n",
                            0755);
        !r)
        return r;
    if (auto r =
            writeEntry(dolphinMenu(t),
                       "[Desktop Entry]\nType=Service\nMimeType=all/all;\n"
                       "Actions=veskarScan;\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n"
                       "[Desktop Action veskarScan]\nName=" +
                           std::string(MenuCaption) + "\nIcon=security-high\nExec=" + exec + "\n",
                       0755);
        !r)
        return r;
    if (auto r = writeEntry(nemoAction(t),
                            "[Nemo Action]\nName=" + std::string(MenuCaption) +
                                "\nComment=扫描所选的文件和文件夹\nExec=" + exec +
                                "\nIcon-Name=security-high\nSelection=any\nExtensions=any;\n",
                            0644);
        !r)
        return r;
    return addThunarAction(t);
}

Result<void> unregisterMenuEntries(const MenuTargets& t) {
    for (const auto& file : {nautilusScript(t), dolphinMenu(t), nemoAction(t)})
        removeEntry(file);
    return removeThunarAction(t);
}

} // namespace veskar::shellmenu
