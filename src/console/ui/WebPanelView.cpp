#include "console/ui/WebPanelView.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QQuickWindow>
#include <QTranslator>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>

#include <unistd.h>

namespace veskar::console::ui {

namespace {

// The panels' in-memory HTTP cache: nine small pages and their pictures.
constexpr int PanelCacheBytes = 4 * 1024 * 1024;

bool browserDefaults() {
    return qEnvironmentVariableIntValue("VESKAR_BROWSER_DEFAULTS") == 1;
}

// The variables prepareWebPanelBrowser sets for this program alone, with the values they had.
struct LaunchVariable {
    const char* name;
    std::optional<QByteArray> saved;
};

std::array<LaunchVariable, 2>& launchVariables() {
    static std::array<LaunchVariable, 2> variables = {
        {{"QTWEBENGINE_CHROMIUM_FLAGS", {}}, {"QT_XCB_GL_INTEGRATION", {}}}};
    return variables;
}

} // namespace

WebPanelView::WebPanelView(const WebPanel& panel,
                           std::function<bool(std::string_view)> documentComplete, QWidget* parent)
    : QWebEngineView(webPanelProfile(), parent), m_panel(panel),
      m_documentComplete(std::move(documentComplete)) {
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
    traceConsoleEvent("panel-loaded " + objectName().toStdString());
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

void prepareWebPanelBrowser() {
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    for (auto& variable : launchVariables())
        variable.saved = qEnvironmentVariableIsSet(variable.name)
                             ? std::optional<QByteArray>(qgetenv(variable.name))
                             : std::nullopt;
    QByteArray user = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(webPanelBrowserFlags(
                                              user.toStdString(), !browserDefaults())));
    if (browserDefaults()) return;
    // Nine small pages in a plain window paint in software: no OpenGL driver is loaded (on
    // X11 a software driver alone maps some 60 MB). Whoever sets these keeps the choice.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") &&
        !qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void restoreLaunchEnvironment() {
    for (const auto& variable : launchVariables()) {
        if (variable.saved)
            qputenv(variable.name, *variable.saved);
        else
            qunsetenv(variable.name);
    }
}

QWebEngineProfile* webPanelProfile() {
    if (browserDefaults()) return QWebEngineProfile::defaultProfile();
    static QPointer<QWebEngineProfile> profile; // gone with the application object
    if (profile) return profile;
    profile = new QWebEngineProfile(QCoreApplication::instance()); // no name: off the record
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setHttpCacheMaximumSize(PanelCacheBytes);
    profile->setSpellCheckEnabled(false);
    // Pages of text and pictures in fixed frames: no plugins, PDF viewer, WebGL, accelerated
    // canvas, page icons, DNS prefetch, link pings, animated scrolling, full screen or screen
    // capture.
    for (auto attribute :
         {QWebEngineSettings::PluginsEnabled, QWebEngineSettings::PdfViewerEnabled,
          QWebEngineSettings::WebGLEnabled, QWebEngineSettings::Accelerated2dCanvasEnabled,
          QWebEngineSettings::AutoLoadIconsForPage, QWebEngineSettings::TouchIconsEnabled,
          QWebEngineSettings::DnsPrefetchEnabled, QWebEngineSettings::HyperlinkAuditingEnabled,
          QWebEngineSettings::ScrollAnimatorEnabled, QWebEngineSettings::FullScreenSupportEnabled,
          QWebEngineSettings::ScreenCaptureEnabled})
        profile->settings()->setAttribute(attribute, false);
    return profile;
}

void traceConsoleEvent(std::string_view event) {
    static const bool tracing = qEnvironmentVariableIntValue("VESKAR_CONSOLE_TRACE") == 1;
    if (!tracing) return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    std::fprintf(stderr, "veskar-trace %.*s %lld\n", static_cast<int>(event.size()), event.data(),
                 micros);
    std::fflush(stderr);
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
