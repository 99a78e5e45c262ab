/*
 * Builds the snapshot tab's widgets and keeps them in step with a SnapshotModel. Each link, button
 * and tick box hands its action to the model and then calls render, which reads the model's state
 * back into the date, the check button's caption, the path labels and the creation box. While a
 * check or a snapshot creation runs, a timer polls the model's progress path into the label of
 * whichever job is running. The model reports a finished job through jobFinished, wrapped by
 * onThreadOf for this widget, and other changes through stateChanged; both lead back to render.
 */
#include "console/ui/SnapshotPage.h"

#include "uicommon/OnThreadOf.h"

#include "console/ui/PageParts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace veskar::console::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
QString u8(const char* text) {
    return QString::fromUtf8(text);
}
// While a job runs, the progress path is redrawn at most ten times a second.
constexpr int ProgressIntervalMs = 100;

} // namespace

SnapshotPage::SnapshotPage(SnapshotModel& model, std::function<std::string()> startDate,
                           QWidget* parent)
    : QWidget(parent), m_model(model), m_startDate(std::move(startDate)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* explain1 =
        new QLabel(u8("创建系统快照，将记录系统盘上所有的文件，如果以后系统有变化，可以检测"));
    explain1->setObjectName("Label22");
    auto* explain2 = new QLabel(u8("到哪个文件被修改或者是新生成的。"));
    explain2->setObjectName("Label23");
    layout->addWidget(explain1);
    layout->addWidget(explain2);

    auto* dateRow = new QHBoxLayout;
    auto* dateCaption = new QLabel(u8("最新创建快照的时间: "));
    dateCaption->setObjectName("Label20");
    m_date = new QLabel;
    m_date->setObjectName("Label_kuaizhao_shijian");
    auto* createLink = new QLabel(u8("<a href=\"#\" style=\"color:#1d4ed8\">点击这里创建快照</a>"));
    createLink->setObjectName("Label_chuanjiankuaizhao_anniu");
    createLink->setCursor(Qt::PointingHandCursor);
    // The render after createSnapshot shows the creation box and starts the progress timer if the
    // model now reports creating().
    connect(createLink, &QLabel::linkActivated, this, [this] {
        m_model.createSnapshot();
        render();
    });
    dateRow->addWidget(dateCaption);
    dateRow->addWidget(m_date);
    dateRow->addSpacing(12);
    dateRow->addWidget(createLink);
    dateRow->addStretch(1);
    layout->addLayout(dateRow);

    auto* scopeRow = new QHBoxLayout;
    auto* scopeCaption = new QLabel(u8("检测路径:"));
    scopeCaption->setObjectName("Label18");
    m_scopeW = new QRadioButton(u8("Windows目录"));
    m_scopeW->setObjectName("RadioButton_kuaizhao_W");
    m_scopeW->setChecked(true);
    m_scopeS = new QRadioButton(u8("System32目录"));
    m_scopeS->setObjectName("RadioButton_kuaizhao_S");
    auto* scopeC = new QRadioButton(u8("整个系统盘"));
    scopeC->setObjectName("RadioButton_kuaizhao_C");
    scopeRow->addWidget(scopeCaption);
    for (auto* b : {m_scopeW, m_scopeS, scopeC})
        scopeRow->addWidget(b);
    scopeRow->addStretch(1);
    layout->addLayout(scopeRow);

    auto* boxes = new QHBoxLayout;
    m_executables = new QCheckBox(u8("只检测可执行文件"));
    m_executables->setObjectName("CheckBox_kuaizhao_MZ");
    m_executables->setChecked(true);
    m_allFiles = new QCheckBox(u8("检测所有文件"));
    m_allFiles->setObjectName("CheckBox_kuaizhao_All");
    // A pair of which exactly one is ticked: clicking one sets the other to its opposite.
    connect(m_executables, &QCheckBox::clicked, this, [this](bool on) {
        m_allFiles->setChecked(!on);
        // The model keeps one executablesOnly flag, so the all-files box passes its negation.
        // Clicking the ticked box clears it (on is false) and ticks the other, so one of the two
        // always stays ticked.
        m_model.setExecutablesOnly(on);
    });
    connect(m_allFiles, &QCheckBox::clicked, this, [this](bool on) {
        m_executables->setChecked(!on);
        m_model.setExecutablesOnly(!on);
    });
    boxes->addWidget(m_executables);
    boxes->addWidget(m_allFiles);
    boxes->addStretch(1);
    layout->addLayout(boxes);

    m_list = new QTreeView;
    m_list->setObjectName("ListView_kuaizhao");
    m_list->setModel(
        tickedPathsModel(m_model.rows(), "文件列表 (以下文件是被修改过或者是新生成的)", m_list));
    m_list->setColumnWidth(0, 400);
    m_list->setRootIsDecorated(false);
    m_list->setStyleSheet("QTreeView::item { border: 1px solid #d0d0d0; border-top: none; "
                          "border-left: none; }"); // grid lines
    // A right click in the list opens showListMenu at the clicked point, given in viewport
    // coordinates.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& at) { showListMenu(at); });
    layout->addWidget(m_list, 1);

    m_checkPath = new QLabel;
    m_checkPath->setObjectName("Label_kuaizhao_jiance_path");
    layout->addWidget(m_checkPath);

    auto* buttons = new QHBoxLayout;
    m_tickAll = new QCheckBox(u8("全选"));
    m_tickAll->setObjectName("CheckBox_kuaizhao_quanxuan");
    m_tickAll->setChecked(true);
    connect(m_tickAll, &QCheckBox::clicked, this, [this](bool on) {
        m_model.setAllTicked(on);
        render();
    });
    buttons->addWidget(m_tickAll);
    buttons->addStretch(1);
    // Every button made here runs its action and then render, so the page shows whatever the model
    // changed.
    auto button = [&](const char* name, const char* caption, auto action) {
        return addButton(buttons, name, caption, this, [this, action] {
            action();
            render();
        });
    };
    // The scope is read from the radio buttons only when the check button is pressed. If neither
    // the Windows nor the System32 button is checked, the third one is, so SystemDrive is chosen.
    // The caption starts empty because render fills it.
    m_checkButton = button("Button_kuaizhao_jiance", "", [this] {
        m_model.scope = m_scopeW->isChecked()   ? SnapshotScope::Windows
                        : m_scopeS->isChecked() ? SnapshotScope::System
                                                : SnapshotScope::SystemDrive;
        m_model.toggleCheck();
    });
    button("suiButton7", "追加到快照", [this] { m_model.appendTicked(); });
    button("suiButton5", "上报文件", [this] { m_model.reportTicked(); });
    button("suiButton4", "清空", [this] { m_model.clearList(); });
    layout->addLayout(buttons);

    // The creation box is a child of the page but not in its layout: it sits at a fixed place over
    // the list. Auto-fill keeps the widgets beneath from showing through.
    m_creating = new QGroupBox(this);
    m_creating->setObjectName("GroupBox_chuanjiankuaizhao");
    auto* creatingLayout = new QVBoxLayout(m_creating);
    auto* wait = new QLabel(u8("正在创建快照，可能需要几分钟，请稍等...."));
    wait->setObjectName("Label19");
    m_createPath = new QLabel;
    m_createPath->setObjectName("Label_chuanjiankuaizhao");
    m_createPath->setWordWrap(true);
    creatingLayout->addWidget(wait);
    creatingLayout->addWidget(m_createPath);
    m_creating->setGeometry(40, 150, 360, 90);
    m_creating->setAutoFillBackground(true);
    m_creating->hide();

    m_progress = new QTimer(this);
    m_progress->setInterval(ProgressIntervalMs);
    connect(m_progress, &QTimer::timeout, this, [this] { showProgress(); });
    // The next render reflects the finished job only if the model's finishJob reports a change.
    m_model.jobFinished = veskar::ui::onThreadOf(this, [this] { finishJob(); });
    m_model.stateChanged = [this] { render(); };
    // The first render fills the date, the check button's caption and the path label before the
    // page is shown.
    render();
}

void SnapshotPage::finishJob() {
    if (m_model.finishJob()) render();
}

void SnapshotPage::showProgress() {
    std::string path = m_model.progressPath();
    // An empty progress path leaves the label with its previous text. Otherwise the path goes to
    // the creation box while creating, and to the check path label during a check.
    if (path.empty()) return;
    (m_model.creating() ? m_createPath : m_checkPath)->setText(qs(path));
}

std::optional<std::size_t> SnapshotPage::selectedRow() const {
    QModelIndex current = m_list->currentIndex();
    // A current index that is no longer selected counts as no row. For example, after the
    // selection was cleared, locate and showProperties get nullopt.
    if (!current.isValid() || !m_list->selectionModel()->isSelected(current)) return std::nullopt;
    return static_cast<std::size_t>(current.row());
}

void SnapshotPage::showListMenu(const QPoint& at) {
    QMenu menu(this);
    menu.setObjectName("PopupMenu2");
    menu.addSeparator();
    QAction* locate = menu.addAction(u8("文件定位"));
    locate->setObjectName("N10");
    QAction* properties = menu.addAction(u8("查看文件属性"));
    properties->setObjectName("N11");
    menu.addSeparator();
    // exec blocks until the menu closes. A dismissed menu returns null, which matches neither
    // action, so nothing is done.
    QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at));
    if (chosen == locate) m_model.locate(selectedRow());
    if (chosen == properties) m_model.showProperties(selectedRow());
}

void SnapshotPage::render() {
    // The timer runs while either job walks the disk. start is called only when the timer is
    // inactive, because a restart on every render would keep pushing the next tick back.
    bool walking = m_model.checkRunning() || m_model.creating();
    if (walking && !m_progress->isActive()) m_progress->start();
    if (!walking) m_progress->stop();
    // A date from the model wins; otherwise the startDate callback gives the label read at start.
    m_date->setText(qs(m_model.dateLabel.value_or(m_startDate())));
    m_checkButton->setText(m_model.checkRunning() ? u8("停止检测") : u8("开始检测"));
    // During a check the path label belongs to showProgress, so render leaves it alone.
    if (!m_model.checkRunning()) m_checkPath->setText(qs(m_model.checkPathLabel));
    if (m_model.creating()) {
        m_createPath->setText(qs(m_model.createPathLabel));
        m_creating->show();
        // raise keeps the box above the list and the buttons, which the layout places as later
        // siblings.
        m_creating->raise();
    } else {
        m_creating->hide();
    }
}

} // namespace veskar::console::ui
