/*
 * Builds the settings tab from the Options table. Each checkbox writes its state straight into
 * SettingsModel when it is toggled. render() copies the model back into the widgets, blocking
 * signals where a write-back would matter. Save and reset call the model directly. The
 * realtime-guard box skips the model: it reads and sets the guard state in the program folder at
 * once.
 */
#include "console/ui/SettingsPage.h"

#include "console/GuardSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace veskar::console::ui {

namespace {

// Options is indexed by the enum value, so the table's entries must follow the enum's order.
const OptionInfo& infoOf(Option option) {
    return Options[static_cast<std::size_t>(option)];
}

} // namespace

SettingsPage::SettingsPage(SettingsModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    auto* layout = new QVBoxLayout(this);
    // The caption and object name come from the table entry. The box is also kept in m_boxes so
    // that render() can restore it later.
    auto box = [this](Option option) {
        const auto& info = infoOf(option);
        auto* b = new QCheckBox(QString::fromUtf8(info.caption.data(), int(info.caption.size())));
        b->setObjectName(QString::fromLatin1(info.box.data(), int(info.box.size())));
        connect(b, &QCheckBox::toggled, this,
                [this, option](bool on) { m_model.checked(option) = on; });
        m_boxes[option] = b;
        return b;
    };
    auto* scan = new QGroupBox(QString::fromUtf8("扫描设置"));
    auto* scanLayout = new QVBoxLayout(scan);
    scanLayout->addWidget(box(Option::SkipLarge));
    scanLayout->addWidget(box(Option::ExecutablesOnly));
    m_deep = new QCheckBox(QString::fromUtf8("深度分析文件"));
    m_deep->setObjectName("CheckBox1");
    connect(m_deep, &QCheckBox::toggled, this, [this](bool on) { m_model.deepAnalysis = on; });
    scanLayout->addWidget(m_deep);
    scanLayout->addWidget(box(Option::ShellMenu));
    m_dual = new QCheckBox(QString::fromUtf8("使用双引擎扫描"));
    m_dual->setObjectName("CheckBoxValue5");
    // A click never changes this box: it is put back to the model's dualEngine(), so the box only
    // shows that value.
    connect(m_dual, &QCheckBox::clicked, this,
            [this] { m_dual->setChecked(m_model.dualEngine()); });
    scanLayout->addWidget(m_dual);
    scanLayout->addWidget(box(Option::Heuristic));
    layout->addWidget(scan);

    auto* other = new QGroupBox(QString::fromUtf8("其他"));
    auto* otherLayout = new QVBoxLayout(other);
    otherLayout->addWidget(box(Option::Autostart));
    // "实时监控" takes effect at once: setting.ini [guard] enabled and the guard's user unit.
    auto* guard = new QCheckBox(QString::fromUtf8("实时监控"));
    guard->setObjectName("CheckBoxGuard");
    // This box starts from the state in the program folder, not from the model, so save and reset
    // leave it alone.
    guard->setChecked(guardEnabled(m_model.programFolder()));
    connect(guard, &QCheckBox::clicked, this, [this, guard](bool on) {
        // A failure shows the error with the command that installs the user unit.
        if (auto r = setGuardEnabled(m_model.programFolder(), on); !r)
            QMessageBox::warning(
                this, QString::fromUtf8("错误"),
                QString::fromStdString(r.error().message + "\nveskar-guard --install-user-unit"));
        // The box is read back from the folder after every click, so it shows the state really in
        // effect whether or not the change worked.
        guard->setChecked(guardEnabled(m_model.programFolder()));
    });
    otherLayout->addWidget(guard);
    otherLayout->addWidget(box(Option::AutoUpdate));
    otherLayout->addWidget(box(Option::CheckBeforeScan));
    auto* reminder = new QHBoxLayout;
    reminder->addWidget(box(Option::Reminder));
    m_period = new QComboBox;
    m_period->setObjectName("ComboBox1");
    // The items run from MinReminderPeriod upward, so index i means MinReminderPeriod + i days.
    // For example, index 2 means MinReminderPeriod + 2.
    for (int days = MinReminderPeriod; days <= MaxReminderPeriod; ++days)
        m_period->addItem(QString::number(days));
    connect(m_period, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means nothing is selected, and the model's period is cleared.
        if (index < 0)
            m_model.period.reset();
        else
            m_model.period = index + MinReminderPeriod;
    });
    reminder->addWidget(m_period);
    reminder->addWidget(new QLabel(QString::fromUtf8("天没有升级木马库")));
    reminder->addStretch(1);
    otherLayout->addLayout(reminder);
    layout->addWidget(other);

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton(QString::fromUtf8("保存"));
    save->setObjectName("suiButton1");
    connect(save, &QPushButton::clicked, this, [this] { m_model.save(); });
    auto* reset = new QPushButton(QString::fromUtf8("重新设置"));
    reset->setObjectName("suiButton2");
    connect(reset, &QPushButton::clicked, this, [this] {
        // render() follows the reset so the widgets show the values the model restored.
        m_model.reset();
        render();
    });
    buttons->addWidget(save);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

void SettingsPage::render() {
    for (auto& [option, b] : m_boxes) {
        // Blocking signals keeps toggled from writing each restored value back into the model.
        QSignalBlocker block(b);
        b->setChecked(m_model.checked(option));
    }
    // No blocker is needed here. m_deep's toggled only writes back the same value, and m_dual
    // listens to clicked, which setChecked does not emit.
    m_deep->setChecked(m_model.deepAnalysis);
    m_dual->setChecked(m_model.dualEngine());
    QSignalBlocker block(m_period);
    // An unset period maps to index -1, an empty selection. The blocker keeps the index handler
    // from running during this update.
    m_period->setCurrentIndex(m_model.period ? *m_model.period - MinReminderPeriod : -1);
}

} // namespace veskar::console::ui
