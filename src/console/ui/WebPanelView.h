#pragma once

#include "console/WebPanels.h"

#include <QWebEngineView>

#include <functional>
#include <string_view>

class QWebEngineProfile;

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

// Sets up the embedded browser before the application object exists: its switches for the
// panels appended to the user's QTWEBENGINE_CHROMIUM_FLAGS (one renderer for the one site,
// the browser's texts in Simplified Chinese), painting in software without OpenGL (unless
// QT_QUICK_BACKEND, QSG_RHI_BACKEND or QT_XCB_GL_INTEGRATION say otherwise), and its sandbox
// off when the program runs as root (the sandbox refuses root). VESKAR_BROWSER_DEFAULTS=1 keeps the
// browser's own process model and profile (only the language is set), to measure against.
void prepareWebPanelBrowser();

// Once the browser has started (the first panel is made) and the application object exists,
// gives the environment variables prepareWebPanelBrowser set their earlier values again, so
// that the programs the console starts (the scanner, the user's web browser, a file manager)
// run with the user's own.
void restoreLaunchEnvironment();

// The one profile every panel's page belongs to: off the record (cookies and cache live in
// memory for the session, shared by the nine panels), with what the panels never use
// switched off. Made on first use, owned by the application object.
QWebEngineProfile* webPanelProfile();

// With VESKAR_CONSOLE_TRACE=1 in the environment, writes "veskar-trace EVENT MICROSECONDS"
// (CLOCK_MONOTONIC) on standard error, for the benchmark that waits for the panels and the
// first paint; nothing otherwise.
void traceConsoleEvent(std::string_view event);

// The panels' context menus in Simplified Chinese (Qt WebEngine's own translation); once the
// application object exists.
void installWebPanelTranslations();

} // namespace veskar::console::ui
