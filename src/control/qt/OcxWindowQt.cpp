/*
 * Puts the control on screen as a child widget of its container and carries toolbar clicks to the
 * control's logic. Create makes the widget and the message window; CreateToolBar needs both, so it
 * comes after. A click goes through the message window as a command id, and the button states are
 * then read back from CScopeToolBar, which decides them. The window and the toolbar are held
 * through QPointer, so they read as null once Qt has deleted them, for example together with the
 * container.
 */
#include "control/qt/OcxWindowQt.h"

#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtMessageWindow.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QToolBar>
#include <QWidget>

#include <map>

namespace kym {

namespace {

// Freedesktop names where a standard action exists, so a desktop theme can draw them; the
// set shipped with the control draws the rest and stands in when the theme has none.
struct IconName {
    unsigned id;
    const char* themeName;
    const char* ownName;
};
constexpr IconName kIcons[] = {
    {ID_OPEN_DEF_FILE, "document-open", "kym-open-definitions"},
    {ID_NEW_ACQ, "document-new", "kym-new-acquisition"},
    {ID_LOAD_ACQ, "document-import", "kym-load-acquisition"},
    {ID_SAVE_ACQ, "document-save", "kym-save-acquisition"},
    {ID_CONNECT, "network-connect", "kym-connect"},
    {ID_COMM_CONFIG, "preferences-system-network", "kym-comm-config"},
    {ID_FILE_PRINT, "document-print", "kym-print"},
    {ID_START_ACQ, "media-playback-start", "kym-start"},
    {ID_ARM_TRIGGER, "media-record", "kym-arm"},
    {ID_REPEAT, nullptr, "kym-repeat"},
    {ID_STOP, nullptr, "kym-stop"},
    {ID_SHOW_REFERENCE, nullptr, "kym-reference"},
    {ID_SPLIT_TRACKS, nullptr, "kym-split-tracks"},
    {ID_MEASURE_BARS, nullptr, "kym-measure-bars"},
    {ID_ACQ_POINTS, nullptr, "kym-acq-points"},
    {ID_GRID, nullptr, "kym-grid"},
    {ID_TRACKS_PROPERTIES, "document-properties", "kym-tracks-properties"},
    {ID_HZOOM_IN, "zoom-in", "kym-hzoom-in"},
    {ID_HZOOM_OUT, "zoom-out", "kym-hzoom-out"},
    {ID_VZOOM_IN, nullptr, "kym-vzoom-in"},
    {ID_VZOOM_OUT, nullptr, "kym-vzoom-out"},
    {ID_UNDO_ZOOM, "edit-undo", "kym-undo-zoom"},
    {ID_CENTER_TRACK, nullptr, "kym-center-track"},
    {ID_VIEW_ALL, "zoom-fit-best", "kym-view-all"},
    {ID_USER_SETTINGS, nullptr, "kym-user-settings"},
    {ID_ACQ_PROPERTIES, "configure", "kym-acq-properties"},
};

// ID_REPEAT has no theme name, so it uses kym-repeat from the 16 and 32 folders alone. An id
// missing from the table gives an empty icon.
QIcon iconFor(unsigned id)
{
    for (const IconName& n : kIcons) {
        if (n.id != id)
            continue;
        QIcon own;
        for (const char* scale : {"16", "32"})
            own.addFile(QStringLiteral(":/kymoris/icons/%1/%2.png").arg(scale, n.ownName));
        return n.themeName ? QIcon::fromTheme(QString::fromLatin1(n.themeName), own) : own;
    }
    return {};
}

// Each paint hands a canvas on this widget to the logic, which must outlive the widget because
// only a reference is kept.
class IndicatorWidget : public QWidget {
public:
    IndicatorWidget(CStateIndicator& logic, QWidget* parent) : QWidget(parent), m_logic(logic)
    {
        setFixedSize(CStateIndicator::kWidth, CStateIndicator::kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QtCanvas canvas(this);
        m_logic.Paint(canvas);
    }

private:
    CStateIndicator& m_logic;
};

class ToolBarWidget : public QToolBar {
public:
    ToolBarWidget(CScopeToolBar& logic, MessageWindow& messages, QWidget* parent)
        : QToolBar(parent), m_logic(logic)
    {
        setIconSize(QSize(CScopeToolBar::kButtonSize, CScopeToolBar::kButtonSize));
        setMovable(false);
        setFloatable(false);
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setStyleSheet(QStringLiteral("QToolBar { border: 0; spacing: 1px; padding: 0; }"));
        for (unsigned id : CScopeToolBar::Buttons()) {
            // Id 0 in the button list marks a gap between groups, not a command.
            if (id == 0) {
                addSeparator();
                continue;
            }
            QAction* a = addAction(iconFor(id), QString::fromUtf8(CScopeToolBar::TooltipText(id)));
            a->setToolTip(QString::fromUtf8(CScopeToolBar::TooltipText(id)));
            a->setStatusTip(QString::fromUtf8(CScopeToolBar::FlyByText(id)));
            a->setData(id);
            // The lambda keeps a reference to messages, so the message window must exist whenever
            // a button can be clicked. The command may delete this toolbar; self then reads null
            // and the refresh is skipped.
            connect(a, &QAction::triggered, this, [this, &messages, id] {
                QPointer<ToolBarWidget> self(this);
                messages.sendCommand(id);
                // Qt toggled a checkable button on the click; it shows the rule's state
                // again, which the next refresh changes only if the command changed it.
                if (self)
                    refresh();
            });
            m_actions[id] = a;
        }
        m_indicator = new IndicatorWidget(logic.Indicator(), this);
        refresh();
    }

    void refresh()
    {
        for (auto& [id, action] : m_actions) {
            const CScopeToolBar::ButtonState s = m_logic.GetButtonState(id);
            action->setEnabled(s.enabled);
            // A button becomes checkable the first time its state is checked and stays so. This
            // comes before setChecked, which Qt ignores on an action that is not checkable.
            // Neither call emits triggered, so a refresh sends no command.
            action->setCheckable(s.checked || action->isCheckable());
            action->setChecked(s.checked);
        }
        m_indicator->setToolTip(QString::fromUtf8(m_logic.Indicator().GetTooltip()));
        m_indicator->update();
    }

protected:
    // The indicator is outside the toolbar's layout, so it is placed by hand after each resize and
    // raised above buttons it may overlap.
    void resizeEvent(QResizeEvent* e) override
    {
        QToolBar::resizeEvent(e);
        const Rect r = CScopeToolBar::IndicatorRect({0, 0, width(), height()});
        m_indicator->move(r.left, r.top);
        m_indicator->raise();
    }

private:
    CScopeToolBar& m_logic;
    std::map<unsigned, QAction*> m_actions;
    IndicatorWidget* m_indicator = nullptr;
};

class QtOcxWindow final : public COcxWindow {
public:
    ~QtOcxWindow() override { Destroy(); }

    // Refuses a null parent, and a second call while the widget exists. The parent's native handle
    // must be a QWidget, as the cast takes it for one.
    bool Create(WindowHandle parent, const Rect& rect, MessageHandler* handler) override
    {
        auto* parentWidget = static_cast<QWidget*>(parent.native);
        if (!parentWidget || m_widget)
            return false;
        m_widget = new QWidget(parentWidget);
        m_widget->setObjectName(QStringLiteral("KymorisOCX"));
        m_widget->setGeometry(rect.left, rect.top, rect.width(), rect.height());
        m_widget->show();
        m_messages = std::make_unique<QtMessageWindow>(handler);
        return true;
    }
    WindowHandle Handle() const override { return WindowHandle{m_widget.data()}; }
    MessageWindow* Messages() override { return m_messages.get(); }
    void SetRect(const Rect& r) override
    {
        if (m_widget)
            m_widget->setGeometry(r.left, r.top, r.width(), r.height());
    }
    Size ClientSize() const override { return m_widget ? Size{m_widget->width(), m_widget->height()} : Size{}; }
    // Deleting the widget also deletes the toolbar, its child, and both QPointers turn null, so a
    // second call finds nothing to do.
    void Destroy() override
    {
        m_messages.reset();
        delete m_widget.data();
    }

    // Needs a successful Create first, because the buttons send through its message window.
    bool CreateToolBar(CScopeToolBar& bar) override
    {
        if (!m_widget || !m_messages)
            return false;
        m_toolbar = new ToolBarWidget(bar, *m_messages, m_widget);
        m_toolbar->setObjectName(QStringLiteral("ScopeToolBar"));
        return true;
    }
    bool HasToolBar() const override { return m_toolbar != nullptr; }
    void ShowToolBar(bool show) override
    {
        if (m_toolbar)
            m_toolbar->setVisible(show);
    }
    // Qt counts a widget as visible only when its parents are too, so this is false in a hidden
    // container even after ShowToolBar(true).
    bool IsToolBarVisible() const override { return m_toolbar && m_toolbar->isVisible(); }
    // Answers the height the toolbar really got, which can differ from the one asked for, since Qt
    // keeps a widget within its minimum and maximum size.
    int MoveToolBar(const Rect& r) override
    {
        if (!m_toolbar)
            return 0;
        m_toolbar->setGeometry(r.left, r.top, r.width(), r.height());
        return m_toolbar->height();
    }
    void RefreshToolBar() override
    {
        if (m_toolbar)
            m_toolbar->refresh();
    }

private:
    QPointer<QWidget> m_widget;
    QPointer<ToolBarWidget> m_toolbar;
    std::unique_ptr<QtMessageWindow> m_messages;
};

} // namespace

std::unique_ptr<COcxWindow> MakeQtOcxWindow()
{
    return std::make_unique<QtOcxWindow>();
}

} // namespace kym
