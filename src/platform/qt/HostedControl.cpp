/*
 * Puts a control into a container window of its own and drives it from code: host() builds the
 * window and activates the control, and the other methods resize it, picture it, save it or feed
 * it input. Simulated input arrives in the control's coordinates, is matched to a Qt widget by
 * widgetAt() and is sent straight to that widget, past the window system. Mouse calls share m_grab
 * and m_buttons, so a press should be followed by its release. Input that found a widget ends with
 * pump(0), which gives queued work a turn.
 */
#include "platform/qt/HostedControl.h"

#include "platform/qt/QtHost.h"
#include "platform/qt/QtInPlace.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>

namespace kym {

std::unique_ptr<HostedControl> HostedControl::host(IUnknown* control, int width, int height, std::string* error,
                                                   HRESULT* hrOut)
{
    // Qt widgets cannot be built before the QApplication exists, so this comes first.
    ensureQtApplication(false);
    auto hosted = std::unique_ptr<HostedControl>(new HostedControl);
    hosted->m_window = std::make_unique<ContainerWindow>(std::max(width, 1), std::max(height, 1));
    // A null control gives E_POINTER without reaching the container; hrOut receives the code on
    // success too.
    HRESULT hr = control ? hosted->m_window->host(control) : E_POINTER;
    if (hrOut)
        *hrOut = hr;
    if (FAILED(hr)) {
        if (error)
            *error = hr == E_NOINTERFACE ? "the object is not a control that can be hosted" : hresultText(hr);
        return nullptr;
    }
    hosted->m_window->show();
    hosted->m_window->activateWindow();
    // The first expose arrives through the event loop, and windowHandle() is null until the native
    // window exists. The result is not looked at: after 2000 ms without an expose the control is
    // returned all the same.
    hosted->pumpUntil([w = hosted->m_window.get()] { return w->windowHandle() && w->windowHandle()->isExposed(); },
                      2000);
    return hosted;
}

HostedControl::~HostedControl() = default;

void HostedControl::resize(int width, int height)
{
    m_window->resize(std::max(width, 1), std::max(height, 1));
}

Size HostedControl::size() const
{
    return {m_window->width(), m_window->height()};
}

void HostedControl::setTitle(const std::string& title)
{
    m_window->setWindowTitle(QString::fromStdString(title));
}

void HostedControl::pump(int ms)
{
    // The condition never holds, so the loop runs for the full time; pump(0) still enters it and
    // lets waiting events through.
    pumpEventsUntil([] { return false; }, ms);
}

bool HostedControl::pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return pumpEventsUntil(done, timeoutMs);
}

bool HostedControl::screenshot(const std::string& path, std::string* error)
{
    return saveWindowPng(*m_window, path, error);
}

// width and height come back in picture pixels, not in the units of size(): at a device pixel
// ratio of 2, a 300 x 200 window gives 600 x 400 and 960000 bytes.
bool HostedControl::grab(std::vector<std::uint8_t>& rgba, int& width, int& height, std::string* error)
{
    return grabWindowRgba(*m_window, rgba, width, height, error);
}

HRESULT HostedControl::saveState(std::vector<std::uint8_t>* bytes, bool clearDirty) const
{
    return m_window->saveState(bytes, clearDirty);
}

HRESULT HostedControl::loadState(std::span<const std::uint8_t> bytes) const
{
    return m_window->loadState(bytes);
}

QWidget* HostedControl::window() const
{
    return m_window.get();
}

QWidget* HostedControl::controlWidget() const
{
    return m_window->controlWidget();
}

namespace {

Qt::KeyboardModifiers toQt(int modifiers)
{
    Qt::KeyboardModifiers m;
    if (modifiers & HostedControl::kShift)
        m |= Qt::ShiftModifier;
    if (modifiers & HostedControl::kControl)
        m |= Qt::ControlModifier;
    if (modifiers & HostedControl::kAlt)
        m |= Qt::AltModifier;
    return m;
}

Qt::MouseButtons toQtButtons(int buttons)
{
    Qt::MouseButtons b;
    if (buttons & 1)
        b |= Qt::LeftButton;
    if (buttons & 2)
        b |= Qt::RightButton;
    if (buttons & 4)
        b |= Qt::MiddleButton;
    return b;
}

} // namespace

QWidget* HostedControl::widgetAt(int x, int y, int* lx, int* ly) const
{
    QWidget* control = controlWidget();
    if (!control)
        return nullptr;
    QPoint p(x, y);
    // childAt() gives null over the control's bare surface, so the control itself is taken when
    // the point is inside it: in a control 100 wide, x = 99 hits and x = 100 misses.
    QWidget* target = control->childAt(p);
    if (!target)
        target = control->rect().contains(p) ? control : nullptr;
    if (target) {
        QPoint local = target->mapFrom(control, p);
        *lx = local.x();
        *ly = local.y();
    }
    return target;
}

bool HostedControl::mouse(MouseAction action, int x, int y, int button, int modifiers)
{
    int lx = 0, ly = 0;
    // While a button is held, the grabbing widget is used even if the point has left it; once that
    // widget is destroyed the QPointer reads null and the hit test decides again.
    QPointer<QWidget> target = m_grab && m_buttons ? m_grab.data() : widgetAt(x, y, &lx, &ly);
    if (!target)
        return false;
    QWidget* control = controlWidget();
    // Worked out here because the grab branch leaves lx and ly at 0; during a drag the result may
    // lie outside the widget.
    QPoint local = target->mapFrom(control, QPoint(x, y));
    QPointF global = control->mapToGlobal(QPointF(x, y));
    Qt::MouseButton which = Qt::MouseButton(int(toQtButtons(button)));
    QEvent::Type type = QEvent::MouseMove;
    switch (action) {
    case MouseAction::Press:
        m_buttons |= button;
        m_grab = target;
        type = QEvent::MouseButtonPress;
        break;
    case MouseAction::DoubleClick:
        m_buttons |= button;
        m_grab = target;
        type = QEvent::MouseButtonDblClick;
        break;
    case MouseAction::Release:
        // Cleared before the event is built, since Qt reports the buttons still down after a
        // release: with left and right held, 3 & ~1 leaves 2 and the grab stays.
        m_buttons &= ~button;
        type = QEvent::MouseButtonRelease;
        break;
    case MouseAction::Move:
        which = Qt::NoButton;
        break;
    }
    QMouseEvent e(type, QPointF(local), global, which, toQtButtons(m_buttons), toQt(modifiers));
    QCoreApplication::sendEvent(target, &e);
    if (!m_buttons)
        m_grab = nullptr;
    pump(0);
    return true;
}

bool HostedControl::key(int x, int y, int qtKey, int modifiers)
{
    int lx = 0, ly = 0;
    QWidget* target = widgetAt(x, y, &lx, &ly);
    if (!target)
        return false;
    // Keys go to the widget that has the focus within what was hit, as typing would.
    target->setFocus(Qt::OtherFocusReason);
    QKeyEvent press(QEvent::KeyPress, qtKey, toQt(modifiers));
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, toQt(modifiers));
    QCoreApplication::sendEvent(target, &release);
    pump(0);
    return true;
}

bool HostedControl::dropText(int x, int y, const std::string& text, int modifiers)
{
    int lx = 0, ly = 0;
    QWidget* target = widgetAt(x, y, &lx, &ly);
    if (!target)
        return false;
    // The drag events hold only a pointer to this object, so it has to outlive the whole sequence.
    QMimeData data;
    data.setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    QPoint at(lx, ly);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, toQt(modifiers));
    QCoreApplication::sendEvent(target, &enter);
    bool taken = false;
    if (enter.isAccepted()) {
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, toQt(modifiers));
        QCoreApplication::sendEvent(target, &move);
        if (move.isAccepted()) {
            QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, toQt(modifiers));
            QCoreApplication::sendEvent(target, &drop);
            taken = drop.isAccepted();
        } else {
            // The target accepted the enter, so it must hear that the drag ended without a drop.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
        }
    }
    pump(0);
    return taken;
}

} // namespace kym
