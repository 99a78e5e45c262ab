/*
 * Shows the console's fixed-size main window: a header, eight tabs each with a framed web panel on
 * the right, and a tray icon with its menu. Each widget action calls into the owned ConsoleModel
 * and then render() copies the model's view back into labels, pages, timers and the current tab,
 * so the model keeps the state and the window only shows it. start() runs after construction: it
 * starts the model and either shows the window or waits for the tray to show a balloon. Closing
 * hides to the tray unless the model accepts the close or a quit path has set m_quitting.
 */
#include "console/ui/ConsoleWindow.h"

#include "uicommon/OnThreadOf.h"
#include "uicommon/RowsTableModel.h"

#include "console/ui/Artwork.h"
#include "console/ui/DetectionPage.h"
#include "console/ui/HistoryPage.h"
#include "console/ui/ImageButton.h"
#include "console/ui/SettingsPage.h"
#include "console/ui/SnapshotPage.h"
#include "console/ui/SubmissionPage.h"
#include "console/ui/WebPanelView.h"
#include "uicommon/CustomFolderDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace veskar::console::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The automatic update check fires 15 minutes (900,000 ms) after start() arms it.
constexpr int UpdateCheckIntervalMs = 15 * 60 * 1000;
// The frame on the right of every tab that holds its web panel.
constexpr QSize WebFrameSize(276, 401);

} // namespace

ConsoleWindow::ConsoleWindow(std::unique_ptr<ConsoleModel> model, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)) {
    setObjectName("TForm1");
    setWindowTitle(QString::fromUtf8("Veskar反木马 4.3 简体中文版"));
    setWindowIcon(productIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(758, 557);
    installWebPanelTranslations();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 6, 7, 8);
    auto* topArea = new QWidget;
    topArea->setFixedHeight(90);
    auto* top = new QHBoxLayout(topArea);
    top->setContentsMargins(4, 4, 4, 4);
    auto* logo = new QLabel;
    logo->setObjectName("Image1");
    logo->setPixmap(artwork("logo", QSize(56, 56)));
    top->addWidget(logo);
    auto* title = new QLabel(QString::fromUtf8("Veskar反木马"));
    title->setStyleSheet("font-size: 20px; font-weight: bold; color: #1e4e8c;");
    top->addWidget(title);
    top->addStretch(1);
    auto* site = new QLabel(QString::fromUtf8("<a href=\"#\">访问官方网站</a>"));
    site->setObjectName("Label_site");
    site->setCursor(Qt::PointingHandCursor);
    connect(site, &QLabel::linkActivated, this, [this] { m_model->openWebSite(); });
    top->addWidget(site, 0, Qt::AlignTop);
    layout->addWidget(topArea);

    m_pages = new QTabWidget;
    m_pages->setObjectName("PageControl1");
    m_pages->setFixedSize(743, 441);
    m_settingsPage = new SettingsPage(m_model->settings());
    m_historyPage = new HistoryPage(m_model->history());
    m_snapshotPage =
        new SnapshotPage(m_model->snapshot(), [this] { return m_model->view().versions.snapshot; });
    m_detectionPage = new DetectionPage(m_model->detection());
    m_submissionPage = new SubmissionPage(m_model->submission());
    // After a job of either page finishes, the whole window renders so labels shared with other
    // tabs catch up.
    m_submissionPage->afterJob = [this] { render(); };
    m_detectionPage->afterJob = [this] { render(); };
    // A click in the detection list also enables the submission tab's "删除所选".
    m_detectionPage->onListClicked = [this] {
        m_model->submission().listClicked();
        m_submissionPage->render();
    };
    // Tab order, object names and the panel framed on each tab; the last tab's content is itself
    // the WebBrowser1 panel, so that tab holds two panels.
    struct Sheet {
        const char* name;
        const char* caption;
        QWidget* content;
        const char* browser;
    } sheets[] = {
        {"TabSheet1", "查杀木马", buildScanTab(), "WebBrowser2"},
        {"TabSheet7", "探测可疑模块", m_detectionPage, "WebBrowser8"},
        {"TabSheet5", "提交样本", m_submissionPage, "WebBrowser5"},
        {"TabSheet2", "智能升级", buildUpdateTab(), "WebBrowser3"},
        {"suiTabSheet1", "系统快照", m_snapshotPage, "WebBrowser10"},
        {"TabSheet6", "综合设置", m_settingsPage, "WebBrowser4"},
        {"TabSheet3", "查杀历史", m_historyPage, "WebBrowser6"},
        {"TabSheet4", "联系我们", webPanel("WebBrowser1"), "WebBrowser7"},
    };
    // withWebFrame creates each tab's framed panel and so also fills m_webPanels for
    // loadWebPanels.
    for (const auto& sheet : sheets) {
        QWidget* page = withWebFrame(sheet.content, sheet.browser);
        page->setObjectName(sheet.name);
        m_pages->addTab(page, QString::fromUtf8(sheet.caption));
    }
    // Only the sheet that shows is enabled.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        // Runs on every change of tab, from a click or from render(); the model hears the new
        // index after the sheets are switched.
        for (int i = 0; i < m_pages->count(); ++i)
            m_pages->widget(i)->setEnabled(i == index);
        m_model->selectTab(index);
    });
    layout->addWidget(m_pages);
    layout->addStretch(1);

    // The dialog shows a native folder by its Windows path through the model's drive map, and
    // accepting it starts the custom scan.
    m_customDialog = new veskar::ui::CustomFolderDialog(
        m_model->customFolders(),
        {QString::fromUtf8("Veskar反木马"), QSize(353, 284), QString::fromUtf8("请选择: "),
         "Button4"},
        [this](const QString& native) { return m_model->drives().toWindows(native.toStdString()); },
        [this] { m_model->startCustomScan(); }, this);
    m_customDialog->load();
    // The model calls these hooks when it needs the dialog or the panels loaded; both capture this
    // window.
    m_model->showCustomFolders = [this] { m_customDialog->exec(); };
    m_model->loadWebPanels = [this] { loadWebPanels(); };

    m_updateTimer = new QTimer(this);
    m_updateTimer->setObjectName("Timer1");
    m_updateTimer->setInterval(UpdateCheckIntervalMs);
    // Single-shot: start() starts it when the model arms it and render() stops it when disarmed;
    // after it fires, nothing in this window starts it again.
    m_updateTimer->setSingleShot(true);
    connect(m_updateTimer, &QTimer::timeout, this, [this] {
        m_model->automaticUpdateCheck();
        render();
    });
    buildTray();
    // The desktop's log-out ends the program without hiding it to the tray.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] {
        // m_quitting is set before quit so closeEvent accepts the close instead of hiding to the
        // tray.
        m_model->endSession();
        m_quitting = true;
        qApp->quit();
    });
}

ConsoleWindow::~ConsoleWindow() = default;

// Creates the panel for the named browser and keeps it at its table index in m_webPanels; an
// unknown name creates nothing and returns null.
WebPanelView* ConsoleWindow::webPanel(std::string_view browser) {
    for (std::size_t i = 0; i < WebPanels.size(); ++i)
        if (WebPanels[i].browser == browser) {
            m_webPanels[i] = new WebPanelView(WebPanels[i], [this](std::string_view title) {
                return m_model->webDocumentComplete(title);
            });
            return m_webPanels[i];
        }
    return nullptr;
}

// Slots whose panel was never created stay null and are skipped.
void ConsoleWindow::loadWebPanels() {
    for (WebPanelView* view : m_webPanels) // in the table's order, WebBrowser1 first
        if (view) view->load(m_model->webHost());
}

QWidget* ConsoleWindow::withWebFrame(QWidget* content, const char* browser) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    // The 276 x 401 frame fills the tab's height: no room is lost above or below it.
    row->setContentsMargins(6, 2, 2, 2);
    row->addWidget(content, 1);
    auto* frame = new QGroupBox;
    frame->setFixedSize(WebFrameSize);
    // A plain border: the frame holds no title, so nothing pushes the panel onto its border.
    frame->setStyleSheet("QGroupBox { margin-top: 0px; padding: 0px; }");
    auto* inner = new QVBoxLayout(frame);
    WebPanelView* view = webPanel(browser);
    // The panel centred inside the border.
    int x = (WebFrameSize.width() - view->width()) / 2;
    int y = (WebFrameSize.height() - view->height()) / 2;
    inner->setContentsMargins(x, y, WebFrameSize.width() - view->width() - x,
                              WebFrameSize.height() - view->height() - y);
    inner->addWidget(view);
    row->addWidget(frame, 0, Qt::AlignTop);
    return page;
}

QWidget* ConsoleWindow::buildScanTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* state = new QGridLayout;
    auto label = [&](const char* name, const char* caption, int row, int column) {
        state->addWidget(new QLabel(QString::fromUtf8(caption)), row, column);
        auto* value = new QLabel;
        value->setObjectName(name);
        state->addWidget(value, row, column + 1);
        // Each value label is registered under its object name; render() finds every label it sets
        // through m_labels.
        m_labels[name] = value;
    };
    label("Label_data_1", "木马库版本:", 0, 0);
    label("Label_data_time_1", "最近升级日期:", 0, 2);
    label("Label_Scan_date", "最近扫描日期:", 1, 0);
    label("Label_Scan_mode", "扫描类型:", 1, 2);
    layout->addLayout(state);
    auto* upCheck =
        new QLabel(QString::fromUtf8("<a href=\"#\" style=\"color:#1d4ed8\">点击这里升级</a>"));
    upCheck->setObjectName("Label_Up_Check");
    upCheck->setCursor(Qt::PointingHandCursor);
    connect(upCheck, &QLabel::linkActivated, this, [this] {
        m_model->showUpdates();
        render();
    });
    layout->addWidget(upCheck);
    struct Big {
        const char* name;
        const char* picture;
        void (ConsoleModel::*scan)(bool);
    } bigs[] = {{"suiImageButton1", "quick", &ConsoleModel::quickScan},
                {"suiImageButton2", "full", &ConsoleModel::fullScan},
                {"suiImageButton3", "custom", &ConsoleModel::customScan}};
    for (const auto& big : bigs) {
        auto* b = new ImageButton(artwork(big.picture, QSize(361, 81)),
                                  artwork(QString(big.picture) + "-hover", QSize(361, 81)));
        b->setObjectName(big.name);
        // The member pointer is copied so the lambda keeps its own value after the local bigs
        // array is gone.
        auto scan = big.scan;
        connect(b, &QAbstractButton::clicked, this, [this, scan] {
            (m_model.get()->*scan)(true); // the big buttons remind of updates first
            render();
        });
        layout->addWidget(b, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return tab;
}

// The list, bar and button built here are driven by render(), showUpdateProgress() and
// finishUpdate().
QWidget* ConsoleWindow::buildUpdateTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* grid = new QGridLayout;
    int row = 0;
    for (auto [name, caption] :
         {std::pair{"Label_data", "木马库版本:"}, std::pair{"Label_data_time", "最近升级日期:"},
          std::pair{"Label_soft", "软件版本:"}, std::pair{"Label_soft_time", "最近升级日期:"}}) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption)), row, 0);
        auto* value = new QLabel;
        value->setObjectName(name);
        grid->addWidget(value, row++, 1);
        m_labels[name] = value;
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    auto* info = new QLabel(
        QString::fromUtf8("<a href=\"#\" style=\"color:#1d4ed8\">点击这里查看升级信息</a>"));
    info->setObjectName("suiURLLabel2");
    info->setCursor(Qt::PointingHandCursor);
    connect(info, &QLabel::linkActivated, this, [this] { m_model->openWebSite(); });
    layout->addWidget(info);
    m_updateList = new QTreeView;
    m_updateList->setObjectName("ListView_Up");
    // The list shows the update job's rows through a two-column model, text then time.
    m_updateList->setModel(new veskar::ui::RowsTableModel<UpdateRow>(
        m_model->update().rows(), {{"升级项目", &UpdateRow::text}, {"时间", &UpdateRow::time}},
        m_updateList));
    m_updateList->setColumnWidth(0, 250);
    m_updateList->setColumnWidth(1, 150);
    m_updateList->setRootIsDecorated(false);
    m_updateList->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_updateList, 1);
    m_updateBar = new QProgressBar;
    m_updateBar->setObjectName("ProgressBar_Updata");
    m_updateBar->setFixedSize(401, 17);
    m_updateBar->setRange(0, 100);
    m_updateBar->setValue(0);
    layout->addWidget(m_updateBar);
    m_updateButton = new QPushButton(QString::fromUtf8("升级检测"));
    m_updateButton->setObjectName("Button_Up_Check");
    connect(m_updateButton, &QPushButton::clicked, this, [this] {
        m_model->checkForUpdates();
        render();
    });
    layout->addWidget(m_updateButton, 0, Qt::AlignLeft);
    // Runs only while render() sees a check in progress.
    m_updatePoll = new QTimer(this);
    m_updatePoll->setInterval(100);
    connect(m_updatePoll, &QTimer::timeout, this, [this] { showUpdateProgress(); });
    m_model->update().jobFinished = veskar::ui::onThreadOf(this, [this] { finishUpdate(); });
    return tab;
}

void ConsoleWindow::showUpdateProgress() {
    JobProgress p = m_model->update().progress();
    if (p.total > 0) {
        m_updateBar->setMaximum(100);
        // done is clamped to total before scaling: 300 of 1200 gives 25, and a done past total
        // still shows 100; a total of 0 leaves the bar as it was.
        m_updateBar->setValue(
            static_cast<int>(std::min<std::int64_t>(p.done, p.total) * 100 / p.total));
    }
    // Log rows are taken on every poll, even while the total is still unknown.
    m_model->update().takeLogRows();
}

void ConsoleWindow::finishUpdate() {
    // Nothing more happens when the model reports there was nothing to finish.
    if (!m_model->finishUpdate()) return;
    // A quit asked for during the update ends the program once it finishes; m_quitting lets
    // close() through.
    if (m_model->view().quitRequested) {
        m_quitting = true;
        close();
        qApp->quit();
        return;
    }
    render();
}

void ConsoleWindow::buildTray() {
    m_tray = new QSystemTrayIcon(productIcon(), this);
    // The tray counts as docked only when its icon is shown and has a non-empty geometry.
    trayDocked = [this] { return m_tray->isVisible() && !m_tray->geometry().isEmpty(); };
    m_tray->setObjectName("TrayIcon1");
    m_tray->setToolTip(QString::fromUtf8("Veskar反木马"));
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName("PopupMenu1");
    // item wires a menu entry to any callable; openOn builds an action that restores the window on
    // a given tab.
    auto item = [this](const char* name, const char* caption, auto action) {
        QAction* a = m_trayMenu->addAction(QString::fromUtf8(caption));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, action);
    };
    auto openOn = [this](int tab) {
        return [this, tab] {
            restoreMainWindow();
            m_model->selectTab(tab);
            render();
        };
    };
    item("N7", "打开Veskar反木马", openOn(ScanTab));
    m_trayMenu->addSeparator();
    // Scans from the tray pass false, so unlike the big buttons they do not ask about updates
    // first.
    item("QuickScan2", "快速扫描", [this] {
        m_model->quickScan(false);
        render();
    });
    item("FullScan1", "全盘扫描", [this] {
        m_model->fullScan(false);
        render();
    });
    item("QuickScan1", "自定义扫描", [this] {
        m_model->customScan(false);
        render();
    });
    m_trayMenu->addSeparator();
    item("SubmitSample1", "提交样本", openOn(SubmitTab));
    item("CheckforUpdates1", "智能升级", [this] {
        restoreMainWindow();
        m_model->showUpdates();
        render();
    });
    m_trayMenu->addSeparator();
    item("N9", "访问官方网站", [this] { m_model->openWebSite(); });
    m_trayMenu->addSeparator();
    item("N3", "关闭", [this] { quitFromTray(); });
    m_trayMenu->addSeparator();
    item("N1", "打开Veskar反木马", openOn(ScanTab));
    m_tray->setContextMenu(m_trayMenu);
    // A click or double-click on the icon restores the window; the context menu handles the right
    // click.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) restoreMainWindow();
    });
}

void ConsoleWindow::start(const std::vector<std::string>& arguments) {
    // The model starts first; the timer, the two pages, the tray and the window then follow its
    // view, and the tray is shown before the balloon that waits for it.
    m_model->startUp(arguments);
    if (m_model->view().updateTimerArmed) m_updateTimer->start();
    m_settingsPage->render();
    m_historyPage->render();
    if (m_model->view().trayVisible) m_tray->show();
    render();
    if (m_model->view().windowVisible) {
        placeOnFirstShow();
        show();
    } else {
        showBalloonWhenDocked();
    }
}

// Centres the window on the primary screen's available area only once, so later shows keep where
// the user left it; on a 1920 x 1080 area the 758 x 557 window lands at (581, 261).
void ConsoleWindow::placeOnFirstShow() {
    if (m_placed) return;
    m_placed = true;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void ConsoleWindow::showBalloon() {
    ++m_balloonsShown;
    // No title, the product name as text, and the duration the model's view gives.
    m_tray->showMessage({}, QString::fromUtf8("Veskar反木马"), QSystemTrayIcon::Information,
                        m_model->view().balloonTimeoutMs);
}

void ConsoleWindow::showBalloonWhenDocked() {
    if (trayDocked()) {
        showBalloon();
        return;
    }
    // At log-on the tray may come up after the program: ask again until it has the icon,
    // for a while at most.
    constexpr int PollMs = 200;
    // 150 tries at 200 ms each is 30 seconds.
    constexpr int PollLimit = 150; // half a minute
    // The timer is made once and reused; each call resets the try count kept in its "tries"
    // property.
    if (!m_balloonWait) {
        m_balloonWait = new QTimer(this);
        m_balloonWait->setInterval(PollMs);
        connect(m_balloonWait, &QTimer::timeout, this, [this] {
            int tries = m_balloonWait->property("tries").toInt() + 1;
            m_balloonWait->setProperty("tries", tries);
            if (trayDocked()) {
                m_balloonWait->stop();
                showBalloon();
            } else if (tries >= PollLimit) {
                m_balloonWait->stop();
            }
        });
    }
    m_balloonWait->setProperty("tries", 0);
    m_balloonWait->start();
}

void ConsoleWindow::applyWindowState() {
    switch (m_model->view().windowState) {
    case WindowState::Minimized:
        setWindowState(Qt::WindowMinimized);
        break;
    case WindowState::Maximized:
        setWindowState(Qt::WindowMaximized);
        break;
    case WindowState::Normal:
        setWindowState(Qt::WindowNoState);
        break;
    }
}

// The model's window state is applied before showing, so a window hidden while maximised comes
// back maximised.
void ConsoleWindow::restoreMainWindow() {
    m_model->restoreMainWindow();
    applyWindowState();
    placeOnFirstShow(); // started hidden: not yet placed
    show();
    raise();
    activateWindow();
}

void ConsoleWindow::showInfoDialog(const QString& caption, const QString& text) {
    m_model->showInfoDialog(caption.toStdString(), text.toStdString());
    render();
}

void ConsoleWindow::quitFromTray() {
    // A refused confirmation leaves the program running.
    if (!m_model->quitWithConfirmation()) return;
    m_quitting = true;
    qApp->quit();
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    // Every quit path sets m_quitting first, so its close goes through unchanged.
    if (m_quitting) {
        event->accept();
        return;
    }
    // The state is saved before the decision so a later restore can bring it back.
    m_model->setWindowState(isMinimized()   ? WindowState::Minimized
                            : isMaximized() ? WindowState::Maximized
                                            : WindowState::Normal);
    if (m_model->acceptClose()) {
        event->accept();
        qApp->quit(); // without a tray icon, closing the window ends the program
        return;
    }
    // Otherwise the close only hides the window to the tray and shows the balloon.
    event->ignore();
    hide();
    showBalloon();
}

void ConsoleWindow::changeEvent(QEvent* event) {
    // Coming back from the task bar is a restore too: failed panels load again.
    if (event->type() == QEvent::WindowStateChange) {
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Only the step out of minimized reloads panels; every state change still reaches QWidget.
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized())
            m_model->reloadFailedWebPanels();
    }
    QWidget::changeEvent(event);
}

void ConsoleWindow::render() {
    const ConsoleView& v = m_model->view();
    auto set = [this](const char* name, const std::string& text) {
        m_labels[name]->setText(qs(text));
    };
    set("Label_data_1", v.versions.signatures);
    set("Label_data", v.versions.signatures);
    set("Label_data_time_1", v.versions.signaturesDate);
    set("Label_data_time", v.versions.signaturesDate);
    set("Label_soft", v.versions.software);
    set("Label_soft_time", v.versions.softwareDate);
    m_snapshotPage->render();
    m_detectionPage->render();
    m_submissionPage->render();
    // While a check runs the button stays disabled and the 100 ms poll keeps the bar and list
    // moving; once it ends the poll stops.
    bool checking = !m_model->updateCheckEnabled();
    m_updateButton->setEnabled(!checking);
    if (checking && !m_updatePoll->isActive()) m_updatePoll->start();
    if (!checking) m_updatePoll->stop();
    // The automatic timer is only stopped here when disarmed, never started.
    if (!v.updateTimerArmed) m_updateTimer->stop();
    set("Label_Scan_date", v.scans.date);
    set("Label_Scan_mode", v.scans.mode);
    // The index is set only on a real change, since setCurrentIndex fires currentChanged and so
    // selectTab again.
    if (m_pages->currentIndex() != v.tab) m_pages->setCurrentIndex(v.tab);
    // Repeated here because currentChanged does not fire when the index already equals v.tab.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setEnabled(i == m_pages->currentIndex());
}

} // namespace veskar::console::ui
