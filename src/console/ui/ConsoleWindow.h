#pragma once

#include "console/ConsoleModel.h"
#include "console/WebPanels.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeView;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;

namespace veskar::ui {
class CustomFolderDialog;
}

namespace veskar::console::ui {

class DetectionPage;
class HistoryPage;
class SettingsPage;
class SnapshotPage;
class SubmissionPage;
class WebPanelView;

// The console's main window "Veskar反木马 4.3 简体中文版": the logo, the link to the web
// site, the eight tabs with their web-panel frames, and the tray icon with its menu.
class ConsoleWindow : public QWidget {
public:
    explicit ConsoleWindow(std::unique_ptr<ConsoleModel> model, QWidget* parent = nullptr);
    ~ConsoleWindow() override;

    ConsoleModel& model() { return *m_model; }
    // Runs the start-up sequence and shows the window (or only the tray icon).
    void start(const std::vector<std::string>& arguments);
    // The restore step, from the tray or a second start.
    void restoreMainWindow();
    void showInfoDialog(const QString& caption, const QString& text);
    void render();
    QSystemTrayIcon* tray() const { return m_tray; }
    // Whether the desktop's tray has taken the icon in (it has a place on the screen then);
    // tests may stand in for the tray.
    std::function<bool()> trayDocked;
    // Balloons shown so far.
    int balloonsShown() const { return m_balloonsShown; }
    QMenu* trayMenu() const { return m_trayMenu; }
    SubmissionPage* submissionPage() const { return m_submissionPage; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildScanTab();
    QWidget* buildUpdateTab();
    void showUpdateProgress();
    void finishUpdate();
    QWidget* withWebFrame(QWidget* content, const char* browser);
    WebPanelView* webPanel(std::string_view browser);
    void loadWebPanels();
    void buildTray();
    void applyWindowState();
    void quitFromTray();
    // The balloon "Veskar反木马", once the tray has the icon (a balloon sent before that
    // never shows).
    void showBalloonWhenDocked();
    void showBalloon();
    // Centres the window on the screen the first time it is shown.
    void placeOnFirstShow();

    std::unique_ptr<ConsoleModel> m_model;
    QTabWidget* m_pages = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;
    QTimer* m_updateTimer = nullptr;
    QTimer* m_updatePoll = nullptr;
    QTreeView* m_updateList = nullptr;
    QProgressBar* m_updateBar = nullptr;
    QPushButton* m_updateButton = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    HistoryPage* m_historyPage = nullptr;
    SnapshotPage* m_snapshotPage = nullptr;
    DetectionPage* m_detectionPage = nullptr;
    SubmissionPage* m_submissionPage = nullptr;
    std::array<WebPanelView*, WebPanels.size()> m_webPanels{}; // in the table's order
    veskar::ui::CustomFolderDialog* m_customDialog = nullptr;
    std::map<std::string, QLabel*> m_labels;
    QTimer* m_balloonWait = nullptr;
    int m_balloonsShown = 0;
    bool m_placed = false;
    bool m_quitting = false;
};

} // namespace veskar::console::ui
