#pragma once

#include "console/WebPanels.h"

#include <QWebEngineView>

#include <functional>
#include <string_view>

namespace veskar::console::ui {

// One web panel: loads its page of the maker's site and, when a document completes that is
// not the site's (another title, an error page, no connection), shows the failure text in
// its place (written into the document, which loads nothing new, so it never counts as
// another failed page).
class WebPanelView : public QWebEngineView {
public:
    // `documentComplete` gets each completed document's title and answers whether it is the
    // site's page.
    WebPanelView(const WebPanel& panel, std::function<bool(std::string_view)> documentComplete,
                 QWidget* parent = nullptr);
    void load(std::string_view host);
    bool showsFailure() const { return m_showsFailure; }
    // Documents that completed since the panel was made (the failure text not counted).
    int completed() const { return m_completed; }

private:
    void completed(bool ok);

    const WebPanel& m_panel;
    std::function<bool(std::string_view)> m_documentComplete;
    bool m_showsFailure = false;
    int m_completed = 0;
};

// Lets the embedded browser run when the program runs as root (its sandbox refuses root);
// call before the application object exists.
// Also has the browser speak Simplified Chinese.
void allowWebPanelsAsRoot();

// The panels' context menus in Simplified Chinese (Qt WebEngine's own translation); once the
// application object exists.
void installWebPanelTranslations();

} // namespace veskar::console::ui
