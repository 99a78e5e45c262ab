/*
 * The main scanner window. It builds the scan controls, the results and suspicious-file pages and
 * a hidden log page, then mirrors ScannerWindowModel's view into them. Each widget event calls the
 * model or the action helper, and render() then copies the model's view back into every widget; a
 * 100 ms timer does the same through refreshScanView. Removals run through m_removal, whose end is
 * carried over to the window thread, and while one runs renderRemovalState locks out anything else
 * that would change the rows. The command line is handled once, after the window is first shown.
 */
#include "scanner/ui/ScannerWindow.h"

#include "scanner/QuarantineStore.h"

#include "scanner/ui/QuarantineManagerDialog.h"
#include "scanner/ui/ResultTableModels.h"
#include "uicommon/CustomFolderDialog.h"
#include "uicommon/OnThreadOf.h"
#include "uicommon/RowsTableModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace veskar::scanner::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    return b;
}

// Whole-row, single selection, no row header, fixed 22-pixel rows and a custom context menu.
// Widths apply to the first columns in order, so {160, 400, 90} sets columns 0 to 2.
QTableView* resultView(const char* name, QAbstractTableModel* model, std::vector<int> widths) {
    auto* view = new QTableView;
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(true);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(22);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    for (std::size_t i = 0; i < widths.size(); ++i)
        view->setColumnWidth(static_cast<int>(i), widths[i]);
    return view;
}

// Idle, and any value outside the cases, gives the start caption. So the one button reads start,
// pause or resume according to the scan state.
const char* scanButtonCaption(ScanState state) {
    switch (state) {
    case ScanState::Running:
        return "暂停扫描";
    case ScanState::Paused:
        return "继续扫描";
    case ScanState::Idle:
        break;
    }
    return "开始扫描";
}

} // namespace

// m_actions, m_customFolders, m_quarantine and m_removal are all built from *m_model, so they rely
// on m_model being declared, and thus initialized, before them.
ScannerWindow::ScannerWindow(std::unique_ptr<ScannerWindowModel> model,
                             std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_actions(*m_model),
      m_arguments(std::move(arguments)),
      m_customFolders(m_model->programFolder(), m_model->services().dialogs),
      m_quarantine(m_model->programFolder(), m_model->drives(), m_model->services().dialogs,
                   quarantineFolder(m_model->folders())),
      m_removal(*m_model) {
    setObjectName("TForm1");
    setWindowTitle(QString::fromUtf8("Veskar反木马 4.3"));
    setFixedSize(704, 546);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildScanArea());
    m_pages = new QTabWidget;
    m_pages->setObjectName("PageControl1");
    m_pages->addTab(buildResultsPage(), QString::fromUtf8("扫描结果"));
    m_pages->addTab(buildSuspiciousPage(), QString::fromUtf8("可疑文件"));
    m_pages->addTab(buildLogPage(), "Scanner Logs");
    // Index 2 is the log page added just above. It is both hidden and disabled.
    m_pages->setTabVisible(2, false); // the log page is never reached by the user
    m_pages->widget(2)->setEnabled(false);
    layout->addWidget(m_pages, 1);

    // The dialogs come after the main window, the folder dialog first.
    m_customDialog = new veskar::ui::CustomFolderDialog(
        m_customFolders, {"Veskar Anti-Spyware", QSize(332, 261), "Select Folders:", "Button3"},
        [this](const QString& native) { return m_model->drives().toWindows(native.toStdString()); },
        [this] {
            m_model->startScan();
            render();
        },
        this);
    // The folder list is loaded before the model is given showCustomFolders, the way it asks for
    // this dialog.
    m_customDialog->load();
    m_model->showCustomFolders = [this] { m_customDialog->exec(); };
    // The dialog and renderRemovalState share m_quarantine, whose busy state also locks the
    // quarantine button in this window.
    m_quarantineDialog = new QuarantineManagerDialog(m_quarantine, this);
    // The removal's end is carried over to the window thread, which then runs its ending.
    m_removal.finished = veskar::ui::onThreadOf(this, [this] { endRemoval(); });

    // Every 100 ms the timer pulls fresh scan progress from the model and renders, so progress
    // shows without the scan calling into any widget.
    m_timer = new QTimer(this);
    m_timer->setObjectName("Timer1");
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &ScannerWindow::onTimer);
    m_timer->start();
    render();
}

// The rows die with the model, before the base class closes the widgets; the views' models
// let go of them then.
ScannerWindow::~ScannerWindow() {
    // Stops the timer before the members, the model among them, are destroyed.
    m_timer->stop();
}

QWidget* ScannerWindow::buildScanArea() {
    auto* area = new QWidget;
    auto* grid = new QHBoxLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    left->addWidget(buildModeBox());
    left->addWidget(buildSpeedBox());
    m_memo = new QPlainTextEdit;
    m_memo->setObjectName("Memo2");
    m_memo->setReadOnly(true);
    // Read-only and disabled: it only receives lines that render appends.
    m_memo->setEnabled(false);
    m_memo->setFixedHeight(70);
    left->addWidget(m_memo);
    left->addLayout(buildCountLabels());
    // The placeholder stays until render's first pathLabel replaces it.
    m_path = new QLabel(".....");
    m_path->setObjectName("Label_Path");
    m_path->setMinimumWidth(10);
    left->addWidget(m_path);
    m_progress = new QProgressBar;
    m_progress->setObjectName("ProgressBar1");
    left->addWidget(m_progress);
    grid->addLayout(left, 1);
    grid->addLayout(buildScanButtons(area));
    return area;
}

QGroupBox* ScannerWindow::buildModeBox() {
    auto* modes = new QGroupBox(QString::fromUtf8("扫描类型"));
    modes->setObjectName("GroupBox1");
    auto* row = new QHBoxLayout(modes);
    // Names and values pair up by index, in the order Quick, Custom, Full, which is the same order
    // render uses for m_modes.
    const char* names[] = {"RadioButton1", "RadioButton2", "RadioButton3"};
    const ScanMode values[] = {ScanMode::Quick, ScanMode::Custom, ScanMode::Full};
    for (int i = 0; i < 3; ++i) {
        m_modes[i] = new QRadioButton(qs(modeCaption(values[i])));
        m_modes[i]->setObjectName(names[i]);
        row->addWidget(m_modes[i]);
        // Each button captures its own mode by value. render then sets every mode button from the
        // model's view rather than from the click.
        connect(m_modes[i], &QRadioButton::clicked, this, [this, mode = values[i]] {
            m_model->checkMode(mode);
            render();
        });
    }
    return modes;
}

QGroupBox* ScannerWindow::buildSpeedBox() {
    auto* speeds = new QGroupBox(QString::fromUtf8("扫描速度"));
    speeds->setObjectName("GroupBox2");
    auto* row = new QHBoxLayout(speeds);
    const char* names[] = {"RadioButton_gaosu", "RadioButton_putong", "RadioButton_disu"};
    const char* captions[] = {"高速扫描(占用比较多的CPU)", "正常速度", "低速扫描"};
    const ScanSpeed values[] = {ScanSpeed::Fast, ScanSpeed::Normal, ScanSpeed::Slow};
    for (int i = 0; i < 3; ++i) {
        m_speeds[i] = new QRadioButton(QString::fromUtf8(captions[i]));
        m_speeds[i]->setObjectName(names[i]);
        row->addWidget(m_speeds[i]);
        // Speed clicks do not render. The clicked button is already checked, and the next render
        // reads the speed back from the view.
        connect(m_speeds[i], &QRadioButton::clicked, this,
                [this, speed = values[i]] { m_model->setSpeed(speed); });
    }
    return speeds;
}

QHBoxLayout* ScannerWindow::buildCountLabels() {
    auto* labels = new QHBoxLayout;
    // Each call adds a caption label and a value label that starts at "0", and stores the value
    // label through the reference into the given member.
    auto pair = [&](const char* name, const char* caption, QLabel*& value, const char* valueName) {
        auto* l = new QLabel(QString::fromUtf8(caption));
        l->setObjectName(name);
        value = new QLabel("0");
        value->setObjectName(valueName);
        labels->addWidget(l);
        labels->addWidget(value);
        labels->addSpacing(16);
    };
    pair("Label2", "扫描总数:", m_total, "Label_zongshu");
    pair("Label1", "木马个数:", m_spy, "Label_spy");
    pair("Label5", "可疑文件:", m_suspicious, "Label_keyi");
    labels->addStretch(1);
    m_examined = new QLabel("0");
    m_examined->setObjectName("Label_yijing");
    // Hidden, but render still sets its text from examinedLabel.
    m_examined->hide();
    labels->addWidget(m_examined);
    // The overall-progress pair is part of the window but never shown or updated.
    auto* overall = new QLabel(QString::fromUtf8("总进度:"));
    overall->setObjectName("Label3");
    auto* percent = new QLabel("0%");
    percent->setObjectName("Label_per");
    for (QLabel* hidden : {overall, percent}) {
        hidden->hide();
        labels->addWidget(hidden);
    }
    return labels;
}

QVBoxLayout* ScannerWindow::buildScanButtons(QWidget* area) {
    auto* buttons = new QVBoxLayout;
    m_startButton = button("Button1", "开始扫描", area);
    m_stop = button("Button_stop", "停止扫描", area);
    // The one button starts, pauses or resumes through toggleScan; render sets its caption from
    // the new state.
    connect(m_startButton, &QPushButton::clicked, this, [this] {
        m_model->toggleScan();
        render();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_model->stopScan();
        render();
    });
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    return buttons;
}

QWidget* ScannerWindow::buildResultsPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet1");
    auto* layout = new QVBoxLayout(page);
    m_detectionView =
        resultView("ListView1", newDetectionModel(m_model->rows(), this), {160, 400, 90});
    layout->addWidget(m_detectionView, 1);
    // Only the detections menu gets the false-positive entry.
    QMenu* menu = buildSearchMenu(m_detectionView, ResultView::Detections, true);
    menu->setObjectName("PopupMenu1");

    auto* row = new QHBoxLayout;
    m_selectAll = new QCheckBox(QString::fromUtf8("全选"));
    m_selectAll->setObjectName("CheckBox1");
    // Ticks go through the action helper; render then sets the box back from the view's selectAll.
    connect(m_selectAll, &QCheckBox::clicked, this, [this](bool checked) {
        m_actions.setAllTicked(checked);
        render();
    });
    row->addWidget(m_selectAll);
    row->addStretch(1);
    m_clean = button("Button3", "清除木马病毒", page);
    // Both removal buttons go through startRemoval, which renders only if a removal actually
    // began.
    connect(m_clean, &QPushButton::clicked, this, [this] { startRemoval(RemovalKind::Remove); });
    m_quarantineButton = button("suiButton4", "隔离并清除", page);
    connect(m_quarantineButton, &QPushButton::clicked, this,
            [this] { startRemoval(RemovalKind::QuarantineAndRemove); });
    m_manager = button("suiButton5", "管理隔离区", page);
    // exec runs the quarantine manager modally over this window.
    connect(m_manager, &QPushButton::clicked, this, [this] { m_quarantineDialog->exec(); });
    auto* quit = button("Button4", "退出", page);
    // close goes through closeEvent, so quitting during a removal is held until the removal ends.
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton* b : {m_clean, m_quarantineButton, m_manager, quit})
        row->addWidget(b);
    layout->addLayout(row);
    return page;
}

QWidget* ScannerWindow::buildSuspiciousPage() {
    auto* page = new QWidget;
    page->setObjectName("suiTabSheet1");
    auto* layout = new QVBoxLayout(page);
    // The hint is read once, from the model's view, when the page is built; render never updates
    // it.
    auto* hint = new QLabel(qs(m_model->view().suspiciousHint));
    hint->setObjectName("Label4");
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_suspiciousView =
        resultView("ListView_sfile_1", newSuspiciousModel(m_model->rows(), this), {620});
    layout->addWidget(m_suspiciousView, 1);
    QMenu* menu = buildSearchMenu(m_suspiciousView, ResultView::Suspicious, false);
    menu->setObjectName("PopupMenu2");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* submit = button("suiButton2", "提交可疑文件", page);
    connect(submit, &QPushButton::clicked, this, [this] { m_actions.submitSuspicious(); });
    auto* clear = button("suiButton3", "清空", page);
    connect(clear, &QPushButton::clicked, this, [this] {
        m_actions.clearSuspicious();
        render();
    });
    row->addWidget(submit);
    row->addWidget(clear);
    layout->addLayout(row);
    return page;
}

QWidget* ScannerWindow::buildLogPage() {
    auto* page = new QWidget;
    page->setObjectName("TabSheet2");
    auto* layout = new QVBoxLayout(page);
    m_logView = new QTreeView;
    m_logView->setObjectName("ListView2");
    // Shows the history rows held by m_actions. They change only through Refresh and Clear All.
    m_logView->setModel(
        new veskar::ui::RowsTableModel<HistoryRow>(m_actions.historyRows(),
                                                   {{"Threat Name", &HistoryRow::caption},
                                                    {"Path", &HistoryRow::path},
                                                    {"Date", &HistoryRow::date}},
                                                   m_logView));
    m_logView->setRootIsDecorated(false);
    layout->addWidget(m_logView, 1);
    auto* row = new QHBoxLayout;
    auto* refresh = button("Button6", "Refresh", page);
    auto* copy = button("Button2", "Copy To Clipboard", page);
    auto* clear = button("Button5", "Clear All", page);
    connect(refresh, &QPushButton::clicked, this, &ScannerWindow::refreshLogPage);
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(qs(m_actions.historyText())); });
    connect(clear, &QPushButton::clicked, this, [this] {
        // The log is cleared first and the rows reloaded after, so the view shows the emptied log.
        m_actions.clearHistoryLog();
        refreshLogPage();
    });
    for (QPushButton* b : {refresh, copy, clear})
        row->addWidget(b);
    layout->addLayout(row);
    return page;
}

QMenu* ScannerWindow::buildSearchMenu(QTableView* view, ResultView which, bool withReport) {
    auto* menu = new QMenu(view);
    // The captions each menu has until the search list names its own.
    const char* results[] = {"Search on Google", "Search on Bing.com", "Search on Yahoo.com",
                             "Search on ASK.com"};
    const char* suspicious[] = {"Google", "Bing.com", "Yahoo.com", "Ask.com"};
    // The caption set is picked by which view the menu belongs to.
    const char* const* design = which == ResultView::Detections ? results : suspicious;
    std::vector<QAction*> entries;
    // Each of the four entries captures its index k, so entry k searches with list entry k for
    // whichever row is selected when it is triggered.
    for (std::size_t k = 0; k < 4; ++k) {
        QAction* a = menu->addAction(design[k]);
        connect(a, &QAction::triggered, this,
                [this, view, which, k] { m_actions.search(k, which, selectedRow(view)); });
        entries.push_back(a);
    }
    menu->addSeparator();
    if (withReport) {
        QAction* report = menu->addAction(QString::fromUtf8("上传误报文件"));
        report->setObjectName("ReportFalsePositive1");
        connect(report, &QAction::triggered, this,
                [this, view] { m_actions.reportFalsePositive(selectedRow(view)); });
        menu->addSeparator();
    }
    QAction* locate = menu->addAction(QString::fromUtf8("文件定位"));
    connect(locate, &QAction::triggered, this,
            [this, view, which] { m_actions.locate(which, selectedRow(view)); });
    // The lambda holds copies of the entry pointers. A caption without a value leaves that entry's
    // text as it was.
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view, menu, entries](QPoint at) {
                // The captions come from the search list each time the menu opens.
                auto captions = m_actions.searchMenuCaptions();
                for (std::size_t k = 0; k < captions.size(); ++k)
                    if (captions[k]) entries[k]->setText(qs(*captions[k]));
                // The request position is in viewport coordinates, so it is mapped through the
                // viewport to place the menu at the cursor.
                menu->popup(view->viewport()->mapToGlobal(at));
            });
    return menu;
}

// The current index can stay on a row the user has deselected. Requiring that row to be selected
// as well means actions get no row rather than an unselected one; no current index also gives no
// row.
std::optional<std::size_t> ScannerWindow::selectedRow(QTableView* view) const {
    QModelIndex current = view->currentIndex();
    if (!current.isValid() || !view->selectionModel()->isRowSelected(current.row(), {}))
        return std::nullopt;
    return static_cast<std::size_t>(current.row());
}

void ScannerWindow::refreshLogPage() {
    m_actions.refreshHistoryRows();
}

void ScannerWindow::startRemoval(RemovalKind kind) {
    // Renders only when start reports that a removal began.
    if (m_removal.start(kind)) render();
}

void ScannerWindow::endRemoval() {
    // When finish reports nothing to end, there is no render and no pending close.
    if (!m_removal.finish()) return;
    render();
    // A close asked for during the removal is carried out now. closeEvent then finds no removal
    // running and lets the window close.
    if (m_closeAfterRemoval) close();
}

void ScannerWindow::closeEvent(QCloseEvent* event) {
    // A removal still running is asked to stop after its current file; the window closes
    // once it has ended, and nothing waits for it here.
    if (m_removal.running()) {
        // Ignoring the event keeps the window open until endRemoval closes it.
        m_removal.stop();
        m_closeAfterRemoval = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void ScannerWindow::onTimer() {
    m_model->refreshScanView();
    render();
}

void ScannerWindow::render() {
    const ScannerView& v = m_model->view();
    // Every widget is rewritten from the view on each call, so render may follow any event without
    // tracking what changed.
    m_startButton->setText(qs(scanButtonCaption(v.scanState)));
    m_stop->setEnabled(v.stopEnabled);
    const ScanMode modes[] = {ScanMode::Quick, ScanMode::Custom, ScanMode::Full};
    for (int i = 0; i < 3; ++i)
        m_modes[i]->setChecked(v.mode == modes[i]);
    const ScanSpeed speeds[] = {ScanSpeed::Fast, ScanSpeed::Normal, ScanSpeed::Slow};
    for (int i = 0; i < 3; ++i)
        m_speeds[i]->setChecked(v.speed == speeds[i]);
    // m_memoShown counts the lines already appended, so each render adds only new ones. With 3
    // lines shown and 5 in the view, entries 3 and 4 are appended. Lines are never removed.
    for (; m_memoShown < v.memo.size(); ++m_memoShown)
        m_memo->appendPlainText(qs(v.memo[m_memoShown]));
    // A negative maximum is clamped to 0 and the position to the maximum. For example, progressMax
    // -1 with position 5 gives maximum 0 and value 0, while progressMax 100 with position 120
    // gives value 100.
    m_progress->setMaximum(std::max(v.progressMax, 0));
    m_progress->setValue(std::min(v.progressPosition, std::max(v.progressMax, 0)));
    m_total->setText(qs(v.totalLabel));
    m_spy->setText(qs(v.detectionsLabel));
    m_suspicious->setText(qs(v.suspiciousLabel));
    m_examined->setText(qs(v.examinedLabel));
    // Elided in the middle to 600 pixels, so the start and end of a long path stay visible.
    m_path->setText(fontMetrics().elidedText(qs(v.pathLabel), Qt::ElideMiddle, 600));
    m_selectAll->setChecked(v.selectAll);
    renderRemovalState(v);
}

void ScannerWindow::renderRemovalState(const ScannerView& v) {
    // While files are being removed nothing else may change them, their quarantine index or
    // their rows: no second removal, no quarantine manager, no new scan (it empties the rows;
    // the custom mode's dialog starts one). A running scan may still be paused and stopped.
    bool removing = m_removal.running();
    m_clean->setEnabled(!removing);
    // The quarantine button is also locked while the quarantine manager's model is busy with a
    // restore or delete.
    m_quarantineButton->setEnabled(!removing && !m_quarantine.busy());
    m_manager->setEnabled(!removing);
    // During a removal the start button stays enabled only while a scan is running or paused, so
    // it can pause or resume but not start a new scan.
    m_startButton->setEnabled(!removing || v.scanState != ScanState::Idle);
    for (QRadioButton* mode : m_modes)
        mode->setEnabled(!removing);
}

void ScannerWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // m_activated makes only the first showing handle the command line, not a later one such as
    // after a restore from minimized. The zero-delay single shot runs after the pending paint.
    if (m_activated) return;
    m_activated = true;
    // Painted first, then the command line is handled, once.
    QTimer::singleShot(0, this, &ScannerWindow::firstActivation);
}

void ScannerWindow::firstActivation() {
    // If handleCommandLine answers false, the window closes at once. Otherwise render shows what
    // the command line set.
    if (!m_model->handleCommandLine(m_arguments)) {
        close();
        return;
    }
    render();
}

void ScannerWindow::restoreAndRaise() {
    // Only the minimized flag is cleared, so a maximized window stays maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

} // namespace veskar::scanner::ui
