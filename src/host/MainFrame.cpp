/*
 * Builds the main window around the view that hosts the control, then keeps menus, status panes
 * and title in step with that control by polling it. Menus come from the command table and share
 * one action per id through m_actions, which runCommand and updateCommands both read. create()
 * must run before anything else is useful: it makes the view, the menus, the panes and the timer,
 * and loads the settings last. Recent files are found by watching the control's file names for
 * changes, whichever way a file was opened.
 */
#include "host/MainFrame.h"

#include "host/AboutBox.h"
#include "host/HostCommands.h"
#include "host/HostStrings.h"
#include "host/HostView.h"

#include "support/Support.h"

#include "platform/profile/Profile.h"
#include "platform/qt/QtUiServices.h"
#include "platform/sys/CNum.h"

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace kym {

namespace {
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;
constexpr std::size_t kRecentFiles = 4;
constexpr const char* kWindowSection = "Window";
constexpr const char* kRecentSection = "Recent files";
} // namespace

CMainFrame::CMainFrame(UiServices& ui, QWidget* parent) : QMainWindow(parent), m_ui(ui)
{
    // The strings and the embedded resources have to be registered before the first lookup: the
    // icon below and the pane text in create() come from them.
    RegisterHostStrings();
    initHostResources();
    setWindowTitle(kAppName);
    setWindowIcon(QIcon(QStringLiteral(":/kymoris/kymoris.svg")));
    // Below this the chart has no room for its divisions and track list.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // A size for the first start; loadSettings replaces it when a geometry was saved.
    resize(1000, 700);
}

CMainFrame::~CMainFrame() = default;

// The order matters: menus first, so that accelerators find existing actions; panes before the
// timer that fills them; the control before the settings and the first refresh that need it.
bool CMainFrame::create(std::string* error)
{
    m_view = new CHostView(m_ui, this);
    setCentralWidget(m_view);
    for (const MenuEntry& top : hostMenuBar()) {
        QMenu* menu = menuBar()->addMenu(QString::fromStdString(top.title));
        // The first top-level menu is taken as the file menu, where rebuildRecentFiles puts its
        // entries.
        if (!m_fileMenu) m_fileMenu = menu;
        buildMenu(menu, top.items);
        // States are refreshed just before a menu drops down, since the last timer tick may be up
        // to 300 ms old.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommands);
    }
    QMenu* acquisitions = menuBar()->actions().at(kAcquisitionsMenu)->menu();
    connect(acquisitions, &QMenu::aboutToShow, this, &CMainFrame::rebuildAcquisitionsList);

    for (const Accelerator& a : accelerators()) {
        // A command that is also in a menu keeps its one action, so both routes share text, state
        // and handler. Only ids without a menu item get a new action here.
        QAction* act = m_actions.count(a.id) ? m_actions[a.id] : makeAction(a.id);
        QKeyCombination key(Qt::KeyboardModifiers(), Qt::Key(a.key));
        Qt::KeyboardModifiers mods;
        if (a.ctrl) mods |= Qt::ControlModifier;
        if (a.shift) mods |= Qt::ShiftModifier;
        if (a.keypad) mods |= Qt::KeypadModifier;
        // setShortcuts replaces the whole list, so the existing keys are read and extended. A
        // command with two accelerators ends up with both.
        QList<QKeySequence> keys = act->shortcuts();
        keys << QKeySequence(QKeyCombination(mods, Qt::Key(a.key)));
        act->setShortcuts(keys);
        act->setShortcutContext(Qt::WindowShortcut);
        addAction(act); // menu actions too, so their keys work with every menu closed
    }

    m_pane = new QLabel(QString::fromUtf8(GetResourceString(hostres::Ready)));
    statusBar()->addWidget(m_pane, 1);
    m_connection = new QLabel(QString::fromStdString(connectionPaneText({})));
    statusBar()->addPermanentWidget(m_connection);
    statusBar()->setSizeGripEnabled(true);

    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        refreshStatus();
        updateCommands();
    });
    timer->start(300);

    connect(m_view, &CHostView::aboutRequested, this, &CMainFrame::showAbout);
    if (!m_view->createControl(error)) return false;
    // Must precede refreshStatus: loadSettings clears m_recent, so a file added earlier would be
    // lost, and m_seenDefinitions would keep it from being added again.
    loadSettings();
    m_view->setFocus();
    refreshStatus();
    updateCommands();
    return true;
}

// Creates the action and enters it in m_actions, where updateCommands and runCommand look it up.
// The frame owns it; the handler keeps its own copy of the id.
QAction* CMainFrame::makeAction(unsigned id)
{
    QAction* act = new QAction(QString::fromStdString(commandText(id)), this);
    act->setStatusTip(QString::fromStdString(commandPrompt(id)));
    connect(act, &QAction::triggered, this, [this, id] { runCommand(id); });
    m_actions[id] = act;
    return act;
}

// Calls itself for nested submenus. The submenu titled kListSubmenu is remembered in m_list,
// because its items are replaced at run time by rebuildAcquisitionsList.
QMenu* CMainFrame::buildMenu(QMenu* menu, const std::vector<MenuEntry>& items)
{
    for (const MenuEntry& e : items) {
        if (e.isSeparator()) {
            menu->addSeparator();
        } else if (e.isSubmenu()) {
            QMenu* sub = menu->addMenu(QString::fromStdString(e.title));
            buildMenu(sub, e.items);
            if (e.title == kListSubmenu) m_list = sub;
        } else {
            menu->addAction(makeAction(e.id));
        }
    }
    return menu;
}

QAction* CMainFrame::action(unsigned id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::runCommand(unsigned id)
{
    // Also undoes Qt's own toggle of a checkable item. Clicking the status bar item while the bar
    // is visible unchecks it first; this call checks it again, the bar is then hidden, and the
    // next refresh unchecks it.
    updateCommands();
    // A direct call does not pass through Qt's check for disabled actions, so it is made here. An
    // id without an action goes on to the handlers.
    if (QAction* a = action(id); a && !a->isEnabled()) return;
    if (m_view && m_view->onCommand(id)) return;
    if (id == cmd::FullScreen) {
        toggleFullScreen();
        return;
    }
    switch (id) {
    case cmd::Exit: close(); break;
    case cmd::ViewStatusBar: statusBar()->setVisible(!statusBar()->isVisible()); break;
    default: break;
    }
}

// The status bar, exit, full screen and recent file placeholder are decided by the frame; the
// state of every other id comes from the view.
void CMainFrame::updateCommands()
{
    if (!m_view) return;
    for (auto& [id, act] : m_actions) {
        if (id == cmd::ViewStatusBar) {
            act->setCheckable(true);
            act->setChecked(statusBar()->isVisible());
            continue;
        }
        if (id == cmd::Exit) continue;
        if (id == cmd::FullScreen) {
            act->setEnabled(true);
            act->setCheckable(true);
            act->setChecked(isFullScreen());
            continue;
        }
        // The placeholder can never be chosen. It shows only while there are no recent files, and
        // marks the place where those are inserted.
        if (id == cmd::RecentFile) {
            act->setEnabled(false);
            act->setVisible(m_recent.empty());
            continue;
        }
        const CommandState s = m_view->commandState(id);
        act->setEnabled(s.enabled);
        act->setCheckable(s.checkable);
        if (s.checkable) act->setChecked(s.checked);
    }
}

void CMainFrame::rebuildAcquisitionsList()
{
    if (!m_list || !m_view) return;
    // The ids must leave m_actions before clear(), which deletes the menu's actions. Otherwise the
    // next updateCommands would follow dangling pointers.
    for (QAction* a : m_list->actions())
        if (a->data().isValid()) m_actions.erase(a->data().toUInt());
    m_list->clear();
    CKymorisOCX& c = m_view->control();
    const int n = c.GetAcquisitionsNum();
    if (n <= 0) {
        QAction* empty = m_list->addAction(QString::fromUtf8(GetResourceString(hostres::ListEmpty)));
        empty->setData(unsigned(cmd::FirstAcquisition));
        empty->setEnabled(false);
        return;
    }
    const std::string current = c.GetCurrentAcquisition();
    for (int i = 0; i < n; ++i) {
        const std::string name = c.GetAcquisitionName(i);
        if (name.empty()) continue;
        // The id follows the control's index, not the menu position, so a skipped empty name
        // leaves a gap: index 2 is FirstAcquisition + 2 even when index 1 has no name.
        const unsigned id = cmd::FirstAcquisition + unsigned(i);
        // The control keeps the id with the acquisition, so the command can be matched to it by
        // user data.
        c.SetAcquisitionUserData(name, int(id));
        QAction* a = m_list->addAction(QString::fromStdString(name));
        a->setData(id);
        // The acquisition on screen is the one marked.
        a->setCheckable(true);
        a->setChecked(name == current);
        // Only the first eight items have a command behind them.
        if (id <= cmd::LastAcquisition) {
            connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
            m_actions[id] = a;
        } else {
            a->setEnabled(false);
        }
    }
}

QString CMainFrame::statusText() const
{
    return m_pane ? m_pane->text() : QString();
}

// Reads everything from the control on each tick. The two m_seen members hold the last file names,
// so a file moves to the front of the recent list only when the name changes, not every 300 ms.
void CMainFrame::refreshStatus()
{
    if (!m_view || !m_pane) return;
    CKymorisOCX& c = m_view->control();
    const std::string defs = c.GetDefinitionsFile();
    m_pane->setText(QString::fromStdString(statusPaneText(defs)));
    if (m_connection) m_connection->setText(QString::fromStdString(connectionPaneText(c.GetConnection())));
    setWindowTitle(QString::fromStdString(windowTitleText(c.GetCurrentAcquisition(), defs)));
    // Files opened, loaded or saved join the recent files; the import's working copy does not.
    const std::string temp = m_view->import().tempTrackPath();
    if (defs != m_seenDefinitions) {
        // Recorded for the working copy too, so going back from it to the earlier file counts as a
        // change and moves that file to the front.
        m_seenDefinitions = defs;
        if (!defs.empty() && defs != temp) addRecentFile(defs);
    }
    const std::string acqFile = c.GetAcquisitionFile();
    if (acqFile != m_seenAcquisitionFile) {
        m_seenAcquisitionFile = acqFile;
        if (!acqFile.empty()) addRecentFile(acqFile);
    }
}

QString CMainFrame::connectionText() const
{
    return m_connection ? m_connection->text() : QString();
}

void CMainFrame::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
    updateCommands();
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // Captures not saved are asked about first; Cancel keeps the window open.
    if (m_view && !m_view->control().ConfirmUnsaved()) {
        e->ignore();
        return;
    }
    // Reached only when the close goes ahead, while the window still has the geometry to be saved.
    saveSettings();
    e->accept();
}

// Moves a known path to the front instead of listing it twice, then drops the oldest beyond four.
// With A B C D, adding C gives C A B D; adding E gives E A B C.
void CMainFrame::addRecentFile(const std::string& path)
{
    if (path.empty()) return;
    m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), path), m_recent.end());
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > kRecentFiles) m_recent.resize(kRecentFiles);
    rebuildRecentFiles();
}

void CMainFrame::rebuildRecentFiles()
{
    QAction* placeholder = action(cmd::RecentFile);
    if (!m_fileMenu || !placeholder) return;
    for (QAction* a : m_recentActions) {
        m_fileMenu->removeAction(a);
        // Deleted later, not at once: choosing a recent file can lead through openRecent and
        // refreshStatus to this line while that same action is still emitting its signal.
        a->deleteLater();
    }
    m_recentActions.clear();
    for (std::size_t i = 0; i < m_recent.size(); ++i) {
        const std::string path = m_recent[i];
        // The number is filled in before the path, so a "%1" within a path is not taken for a
        // place to fill.
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString(path)), this);
        a->setStatusTip(QString::fromStdString(path));
        connect(a, &QAction::triggered, this, [this, path] { openRecent(path); });
        // Each entry goes in directly before the placeholder, which keeps them in list order with
        // the newest as number 1.
        m_fileMenu->insertAction(placeholder, a);
        m_recentActions.push_back(a);
    }
    placeholder->setVisible(m_recent.empty());
}

void CMainFrame::openRecent(const std::string& path)
{
    if (!m_view) return;
    m_view->openFile(path);
    // Updates title, panes and recent list at once instead of at the next tick.
    refreshStatus();
}

void CMainFrame::loadSettings()
{
    const std::string file = settingsFile();
    const std::string geometry = ProfileReadString(file, kWindowSection, "Geometry", "");
    // The geometry is binary and is stored as base64 to fit on one line of the settings file.
    if (!geometry.empty()) restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)));
    QtUiServices::setLastFolder(ProfileReadString(file, kWindowSection, "LastFolder", ""));
    m_recent.clear();
    for (std::size_t i = 0; i < kRecentFiles; ++i) {
        const std::string path = ProfileReadString(file, kRecentSection, cformat("File%d", int(i + 1)), "");
        // Empty keys are skipped, so a gap closes up: File1 and File3 alone load as the first two
        // entries.
        if (!path.empty()) m_recent.push_back(path);
    }
    rebuildRecentFiles();
}

void CMainFrame::saveSettings()
{
    const std::string file = settingsFile();
    WritePrivateProfileString(kWindowSection, "Geometry", saveGeometry().toBase64().toStdString().c_str(), file.c_str());
    WritePrivateProfileString(kWindowSection, "LastFolder", QtUiServices::lastFolder().c_str(), file.c_str());
    for (std::size_t i = 0; i < kRecentFiles; ++i) {
        const std::string key = cformat("File%d", int(i + 1));
        // Unused slots are written as null, which deletes the key in the Windows call of this
        // name. With two recent files, File3 and File4 go, so old entries do not come back.
        WritePrivateProfileString(kRecentSection, key.c_str(), i < m_recent.size() ? m_recent[i].c_str() : nullptr,
                                  file.c_str());
    }
}

void CMainFrame::showAbout()
{
    CAboutBox::ShowAbout(false, this);
}

} // namespace kym
