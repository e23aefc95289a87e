/*
 * Connects a control's widget to the container that hosts it. ControlContainer::host() passes
 * itself as the parent window to the control, which can use InPlaceWindow to create the widget
 * there; resizes then travel through SetObjectRects, and release() ends the connection. Both sides
 * hold the widget in a QPointer, which turns null if Qt deletes the widget first.
 */
#include "platform/qt/QtInPlace.h"

#include "platform/qt/QtUiServices.h"
#include "platform/ui/Persist.h"

#include <QResizeEvent>

namespace kym {

HRESULT InPlaceWindow::create(WindowHandle parent, const Rect& rect)
{
    if (!parent)
        return E_INVALIDARG;
    if (m_widget)
        return E_UNEXPECTED;
    QWidget* w = m_factory(toWidget(parent));
    if (!w)
        return E_FAIL;
    // The factory may ignore the parent it was given. Reparenting hides a widget, so show() has to
    // come after this.
    if (w->parentWidget() != toWidget(parent))
        w->setParent(toWidget(parent));
    m_widget = w;
    setRect(rect);
    w->show();
    return S_OK;
}

HRESULT InPlaceWindow::window(WindowHandle* out) const
{
    if (!out)
        return E_POINTER;
    *out = qtWindow(m_widget.data());
    return m_widget ? S_OK : S_FALSE;
}

HRESULT InPlaceWindow::setRect(const Rect& rect)
{
    if (!m_widget)
        return E_UNEXPECTED;
    Rect r = rect.normalized();
    m_widget->setGeometry(r.left, r.top, r.width(), r.height());
    return S_OK;
}

HRESULT InPlaceWindow::destroy()
{
    // Also reached when a parent widget has already deleted the child, so it is not deleted twice.
    if (!m_widget)
        return S_FALSE;
    delete m_widget.data();
    return S_OK;
}

ControlContainer::ControlContainer(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

ControlContainer::~ControlContainer()
{
    // Runs while the container is still a whole widget; QWidget's own destructor would delete the
    // child windows before the control heard of it.
    release();
}

HRESULT ControlContainer::host(IUnknown* unknown)
{
    ComPtr<IInPlaceControl> control = queryInterface<IInPlaceControl>(unknown);
    if (!control)
        return E_NOINTERFACE;
    // The old control goes only once the new object is known to support in-place activation; if
    // creating the window then fails, the container stays empty.
    release();
    HRESULT hr = control->CreateControlWindow(qtWindow(this), {0, 0, width(), height()});
    if (FAILED(hr))
        return hr;
    m_control = control;
    WindowHandle h;
    m_control->GetControlWindow(&h);
    m_controlWidget = toWidget(h);
    if (m_controlWidget) {
        setFocusProxy(m_controlWidget);
        if (hasFocus())
            m_controlWidget->setFocus();
    }
    return S_OK;
}

void ControlContainer::release()
{
    if (!m_control)
        return;
    setFocusProxy(nullptr);
    // m_control is emptied before the call out, so a nested release() or a resize during the
    // teardown finds no control.
    ComPtr<IInPlaceControl> control = std::move(m_control);
    m_control = nullptr;
    control->DestroyControlWindow();
    m_controlWidget = nullptr;
}

HRESULT ControlContainer::saveState(std::vector<std::uint8_t>* bytes, bool clearDirty) const
{
    return m_control ? saveObjectState(m_control.get(), bytes, clearDirty) : E_UNEXPECTED;
}

HRESULT ControlContainer::loadState(std::span<const std::uint8_t> bytes) const
{
    return m_control ? loadObjectState(m_control.get(), bytes) : E_UNEXPECTED;
}

void ControlContainer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_control)
        m_control->SetObjectRects({0, 0, e->size().width(), e->size().height()});
}

ContainerWindow::ContainerWindow(int width, int height, const QString& title) : ControlContainer(nullptr)
{
    setWindowTitle(title);
    resize(width, height);
}

} // namespace kym
