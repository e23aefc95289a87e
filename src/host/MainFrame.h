// CMainFrame: the top-level window: the menu bar and accelerators built from the command
// table, the view with the control, and the one-pane status bar refreshed every 300 ms.
// Commands go to the view first, then to the frame's own handling. GUI thread only.
#pragma once

#include <QMainWindow>

#include <map>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;

namespace kym {

class CHostView;
class UiServices;
struct MenuEntry;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(UiServices& ui, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Creates the view and its control; false with the reason when the control cannot
    // be created (the frame is then unusable).
    bool create(std::string* error = nullptr);

    CHostView* view() const { return m_view; }
    QAction* action(unsigned id) const;
    QMenu* acquisitionsList() const { return m_list; }
    QString statusText() const;

    // Runs a command as a menu item or accelerator would.
    void runCommand(unsigned id);
    // Refreshes every action's enabled and checked state.
    void updateCommands();
    // Rebuilds the "&List" submenu from the control's acquisitions.
    void rebuildAcquisitionsList();
    // The status panes and the window title, as the 300 ms timer refreshes them.
    void refreshStatus();
    QString connectionText() const;
    // The files of the "Recent file" entries, newest first.
    const std::vector<std::string>& recentFiles() const { return m_recent; }
    void addRecentFile(const std::string& path);
    // The settings file the window keeps its size, layout, recent files and folder in.
    static std::string settingsFile() { return "Kymoris.ini"; }
    void saveSettings();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QMenu* buildMenu(QMenu* menu, const std::vector<MenuEntry>& items);
    QAction* makeAction(unsigned id);
    void showAbout();
    void toggleFullScreen();
    void loadSettings();
    void rebuildRecentFiles();
    void openRecent(const std::string& path);

    UiServices& m_ui;
    CHostView* m_view = nullptr;
    QLabel* m_pane = nullptr;
    QLabel* m_connection = nullptr;
    QMenu* m_list = nullptr;
    QMenu* m_fileMenu = nullptr;
    std::vector<QAction*> m_recentActions;
    std::vector<std::string> m_recent;
    std::string m_seenDefinitions;
    std::string m_seenAcquisitionFile;
    std::map<unsigned, QAction*> m_actions;
};

} // namespace kym
