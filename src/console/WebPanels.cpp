#include "console/WebPanels.h"

namespace veskar::console {

std::string webPanelAddress(std::string_view host, const WebPanel& panel) {
    return "http://" + std::string(host) + "/" + std::string(panel.path);
}

} // namespace veskar::console
