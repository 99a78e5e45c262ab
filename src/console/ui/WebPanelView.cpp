#include "console/ui/WebPanelView.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <unistd.h>

namespace veskar::console::ui {

WebPanelView::WebPanelView(const WebPanel& panel,
                           std::function<bool(std::string_view)> documentComplete, QWidget* parent)
    : QWebEngineView(parent), m_panel(panel), m_documentComplete(std::move(documentComplete)) {
    setObjectName(QString::fromUtf8(panel.browser.data(), static_cast<int>(panel.browser.size())));
    setFixedSize(panel.width, panel.height);
    if (!panel.ownContextMenu) setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) { completed(ok); });
}

void WebPanelView::load(std::string_view host) {
    setUrl(QUrl(QString::fromStdString(webPanelAddress(host, m_panel))));
}

void WebPanelView::completed(bool ok) {
    // A failed load may keep the last title: only a load that finished counts.
    ++m_completed;
    std::string pageTitle = ok ? title().toStdString() : std::string();
    bool site = m_documentComplete ? m_documentComplete(pageTitle) : isSitePage(pageTitle);
    m_showsFailure = !site;
    if (site) return;
    // Written into the document itself (open, write, close): no new page is loaded, so no
    // further completion follows and nothing is checked twice.
    QString text =
        QString::fromUtf8(WebPanelFailureText.data(), static_cast<int>(WebPanelFailureText.size()));
    page()->runJavaScript(QStringLiteral("document.open();document.write(%1);document.close();")
                              .arg(QStringLiteral("'") + text + QStringLiteral("'")));
}

void allowWebPanelsAsRoot() {
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser's own texts (its error pages, its menus) in Simplified Chinese too.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang=")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --lang=zh-CN");
}

void installWebPanelTranslations() {
    static bool installed = false; // once per program
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtwebengine", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace veskar::console::ui
