/*
 * Declares the scanner's main window, a widget that owns its ScannerWindowModel and the removal
 * job, and keeps plain pointers to the Qt widgets it builds. The build helpers assemble the scan
 * area, the result, suspicious and log pages and their search menus. render and renderRemovalState
 * copy the model's view back into those widgets, and a QTimer with the onTimer handler sits beside
 * them. Members are destroyed in reverse declaration order, which the member order relies on.
 */
#pragma once

#include "common/CustomFolderDialogModel.h"
#include "scanner/QuarantineManagerModel.h"
#include "scanner/ResultActions.h"
#include "scanner/ScannerWindowModel.h"
#include "scanner/TickedRemoval.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeView;
class QVBoxLayout;

namespace veskar::ui {
class CustomFolderDialog;
}

namespace veskar::scanner::ui {

class QuarantineManagerDialog;

// The scanner's main window "Veskar反木马 4.3": an adapter that shows the model's state and
// forwards clicks to it.
class ScannerWindow : public QWidget {
public:
    // Takes sole ownership of the model and keeps the arguments as given; main passes them without
    // the program name.
    ScannerWindow(std::unique_ptr<ScannerWindowModel> model, std::vector<std::string> arguments,
                  QWidget* parent = nullptr);
    ~ScannerWindow() override;

    // Dereferences m_model without a check, so it holds only while the window keeps the model it
    // was built with.
    ScannerWindowModel& model() { return *m_model; }
    // Hands out the window's own removal job by reference; it lives exactly as long as the window.
    RemovalJob& removal() { return m_removal; }
    // Brings the window back when a second start asks for it.
    void restoreAndRaise();
    // Re-reads the model into the widgets.
    void render();

protected:
    // Qt event handlers overridden for the window's show and close.
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildScanArea();
    QGroupBox* buildModeBox();
    QGroupBox* buildSpeedBox();
    QHBoxLayout* buildCountLabels();
    QVBoxLayout* buildScanButtons(QWidget* area);
    QWidget* buildResultsPage();
    QWidget* buildSuspiciousPage();
    QWidget* buildLogPage();
    QMenu* buildSearchMenu(QTableView* view, ResultView which, bool withReport);
    // Returns no value when it finds no selected row of the given view.
    std::optional<std::size_t> selectedRow(QTableView* view) const;
    // startRemoval and endRemoval bracket one removal run of the given kind.
    void startRemoval(RemovalKind kind);
    void endRemoval();
    void renderRemovalState(const ScannerView& v);
    void onTimer();
    void firstActivation();
    void refreshLogPage();

    std::unique_ptr<ScannerWindowModel> m_model;
    ResultActions m_actions;
    std::vector<std::string> m_arguments;
    bool m_activated = false;

    // Plain pointers, all null until the build helpers assign them.
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_clean = nullptr;
    QPushButton* m_quarantineButton = nullptr;
    QPushButton* m_manager = nullptr;
    // Three buttons each, indexed 0 to 2; the braces zero every slot, so an unbuilt one is null.
    QRadioButton* m_modes[3] = {};
    QRadioButton* m_speeds[3] = {};
    QPlainTextEdit* m_memo = nullptr;
    std::size_t m_memoShown = 0;
    QProgressBar* m_progress = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_spy = nullptr;
    QLabel* m_suspicious = nullptr;
    QLabel* m_examined = nullptr;
    QLabel* m_path = nullptr;
    QTabWidget* m_pages = nullptr;
    QTableView* m_detectionView = nullptr;
    QTableView* m_suspiciousView = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QTreeView* m_logView = nullptr;
    QTimer* m_timer = nullptr;
    // The folder and quarantine models are held by value, while their dialogs are pointers that
    // stay null until one is assigned.
    CustomFolderDialogModel m_customFolders;
    veskar::ui::CustomFolderDialog* m_customDialog = nullptr;
    QuarantineManagerModel m_quarantine;
    QuarantineManagerDialog* m_quarantineDialog = nullptr;
    RemovalJob m_removal; // after the model and the quarantine: it ends before them
    bool m_closeAfterRemoval = false;
};

} // namespace veskar::scanner::ui
