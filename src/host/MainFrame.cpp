/*
 * Builds the window around the command table and keeps its menus in step with the control.
 * m_actions maps command numbers to the QActions that show them; a trigger goes to runCommand,
 * which refreshes the states, refuses a disabled command, then tries the view and last the frame.
 * A timer and the opening of a top menu also call updateCommands, so changes inside the control
 * show without a notification. create has to follow the constructor, because until then there is
 * no view, menu or status pane.
 */
#include "host/MainFrame.h"

#include "host/AboutBox.h"
#include "host/HostCommands.h"
#include "host/HostStrings.h"
#include "host/HostView.h"

#include "support/Support.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace kym {

CMainFrame::CMainFrame(UiServices& ui, QWidget* parent) : QMainWindow(parent), m_ui(ui)
{
    // Both registrations come before their use: the icon path below lies in the compiled-in
    // resources, and create later looks up the Ready text.
    RegisterHostStrings();
    initHostResources();
    setWindowTitle(kAppName);
    setWindowIcon(QIcon(QStringLiteral(":/kymoris/kymoris.svg")));
    resize(1000, 700);
}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::create(std::string* error)
{
    m_view = new CHostView(m_ui, this);
    setCentralWidget(m_view);
    for (const MenuEntry& top : hostMenuBar()) {
        QMenu* menu = menuBar()->addMenu(QString::fromStdString(top.title));
        buildMenu(menu, top.items);
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommands);
    }
    // This menu now has two slots on aboutToShow. Qt runs them in the order of connection, so the
    // states are refreshed first and the list is rebuilt after.
    QMenu* acquisitions = menuBar()->actions().at(kAcquisitionsMenu)->menu();
    connect(acquisitions, &QMenu::aboutToShow, this, &CMainFrame::rebuildAcquisitionsList);

    for (const Accelerator& a : accelerators()) {
        // Accelerators come after the menus so that a command with a menu item reuses its action;
        // one without gets an action of its own here.
        QAction* act = m_actions.count(a.id) ? m_actions[a.id] : makeAction(a.id);
        QKeyCombination key(Qt::KeyboardModifiers(), Qt::Key(a.key));
        Qt::KeyboardModifiers mods;
        if (a.ctrl) mods |= Qt::ControlModifier;
        if (a.shift) mods |= Qt::ShiftModifier;
        if (a.keypad) mods |= Qt::KeypadModifier;
        // setShortcuts replaces the whole list, so the keys already there are read first; a
        // command with two accelerators keeps both.
        QList<QKeySequence> keys = act->shortcuts();
        keys << QKeySequence(QKeyCombination(mods, Qt::Key(a.key)));
        act->setShortcuts(keys);
        act->setShortcutContext(Qt::WindowShortcut);
        addAction(act); // menu actions too, so their keys work with every menu closed
    }

    m_pane = new QLabel(QString::fromUtf8(GetResourceString(hostres::Ready)));
    statusBar()->addWidget(m_pane, 1);
    statusBar()->setSizeGripEnabled(true);

    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        refreshStatus();
        updateCommands();
    });
    timer->start(300);

    connect(m_view, &CHostView::aboutRequested, this, &CMainFrame::showAbout);
    if (!m_view->createControl(error)) return false;
    m_view->setFocus();
    updateCommands();
    return true;
}

QAction* CMainFrame::makeAction(unsigned id)
{
    QAction* act = new QAction(QString::fromStdString(commandText(id)), this);
    act->setStatusTip(QString::fromStdString(commandPrompt(id)));
    connect(act, &QAction::triggered, this, [this, id] { runCommand(id); });
    m_actions[id] = act;
    return act;
}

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
    // The timer's last refresh may be some 300 ms old, so the states are read again before the
    // enabled check. A command without an action skips that check.
    updateCommands();
    if (QAction* a = action(id); a && !a->isEnabled()) return;
    if (m_view && m_view->onCommand(id)) return;
    switch (id) {
    case cmd::Exit: close(); break;
    case cmd::ViewStatusBar: statusBar()->setVisible(!statusBar()->isVisible()); break;
    default: break;
    }
}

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
        const CommandState s = m_view->commandState(id);
        act->setEnabled(s.enabled);
        act->setCheckable(s.checkable);
        // setChecked emits toggled but not triggered, so this refresh does not run the command.
        if (s.checkable) act->setChecked(s.checked);
    }
}

void CMainFrame::rebuildAcquisitionsList()
{
    if (!m_list || !m_view) return;
    // The list items belong to the menu and are deleted by clear, so their map entries go first;
    // otherwise updateCommands would reach deleted actions. Actions from makeAction carry no data
    // and keep their entries.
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
    for (int i = 0; i < n; ++i) {
        const std::string name = c.GetAcquisitionName(i);
        if (name.empty()) continue;
        const unsigned id = cmd::FirstAcquisition + unsigned(i);
        // CHostView::selectAcquisition looks for this tag: the third acquisition, i = 2, gets
        // FirstAcquisition + 2. A skipped nameless one leaves a gap in the numbers.
        c.SetAcquisitionUserData(name, int(id));
        QAction* a = m_list->addAction(QString::fromStdString(name));
        a->setData(id);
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

void CMainFrame::refreshStatus()
{
    if (!m_view || !m_pane) return;
    m_pane->setText(QString::fromStdString(statusPaneText(m_view->control().GetDefinitionsFile())));
}

void CMainFrame::showAbout()
{
    CAboutBox::ShowAbout(false, this);
}

} // namespace kym
