// Thunar's uca.xml of any content, with the menu entries added and removed: a file that is
// no list of actions in plain text is left byte for byte; otherwise adding leaves exactly one
// action of ours beside every action of the user's, and removing leaves none of ours and all of
// those.
#include "FuzzSupport.h"
#include "common/TextFile.h"
#include "shellmenu/MenuEntries.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

struct Actions {
    std::size_t ours = 0;
    std::size_t others = 0;
};

bool isOurs(xmlNode* action) {
    for (xmlNode* c = action->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE &&
            xmlStrEqual(c->name, reinterpret_cast<const xmlChar*>("unique-id"))) {
            xmlChar* id = xmlNodeGetContent(c);
            bool ours = id && xmlStrEqual(id, reinterpret_cast<const xmlChar*>("veskar-scan"));
            xmlFree(id);
            if (ours) return true;
        }
    return false;
}

Actions countActions(const std::filesystem::path& file) {
    Actions counted;
    xmlDoc* doc = xmlReadFile(file.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    veskar::fuzz::require(doc != nullptr, "uca.xml stays readable");
    for (xmlNode* a = xmlDocGetRootElement(doc)->children; a; a = a->next)
        if (a->type == XML_ELEMENT_NODE &&
            xmlStrEqual(a->name, reinterpret_cast<const xmlChar*>("action")))
            ++(isOurs(a) ? counted.ours : counted.others);
    xmlFreeDoc(doc);
    return counted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veskar;
    auto base = fuzz::scratch() / "menu";
    std::filesystem::remove_all(base);
    auto text = fuzz::textOf(data, size);
    auto uca = fuzz::writeScratch("menu/config/Thunar/uca.xml", text);
    shellmenu::MenuTargets targets{
        base / "data", base / "config", "/opt/veskar/veskar-rightclick", {base / "xdg"}};

    auto added = shellmenu::registerMenuEntries(targets);
    // A compressed file (which a small one can unpack to gigabytes) is no list of actions.
    if (text.starts_with("\x1f\x8b")) fuzz::require(!added, "a compressed file is refused");
    if (!added) {
        auto kept = readFileBytes(uca);
        fuzz::require(kept && *kept == text, "a foreign file is left as it is");
        return 0;
    }
    Actions before = countActions(uca);
    fuzz::require(before.ours == 1, "one action of ours after adding");
    fuzz::require(shellmenu::registerMenuEntries(targets).ok(), "adding again works");
    Actions again = countActions(uca);
    fuzz::require(again.ours == 1 && again.others == before.others, "adding again changes nothing");
    fuzz::require(shellmenu::unregisterMenuEntries(targets).ok(), "removing works");
    Actions after = countActions(uca);
    fuzz::require(after.ours == 0 && after.others == before.others,
                  "removing takes exactly our action");
    return 0;
}
