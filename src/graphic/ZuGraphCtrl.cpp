/*
 * Brings a chart and its window up in steps and takes them down again. A failed step in Create()
 * releases the new chart, and m_inPlace is set last, so a non-null m_inPlace means the window
 * exists. SetEventIntf() works only after Create(); DestroyWindow() clears both pointers, so
 * Create() may follow it.
 */
#include "graphic/ZuGraphCtrl.h"

namespace kym {

HRESULT CZuGraphCtrl::Create(WindowHandle parent, const Rect& rect)
{
    if (!parent)
        return E_INVALIDARG;
    if (m_inPlace)
        return E_UNEXPECTED;
    HRESULT hr = m_control.Create();
    if (FAILED(hr))
        return hr;
    ComPtr<IInPlaceControl> inPlace = queryInterface<IInPlaceControl>(m_control.GetDispatch());
    if (!inPlace) {
        m_control.ReleaseDispatch();
        return E_NOINTERFACE;
    }
    hr = inPlace->CreateControlWindow(parent, rect);
    if (FAILED(hr)) {
        m_control.ReleaseDispatch();
        return hr;
    }
    m_inPlace = inPlace;
    return S_OK;
}

HRESULT CZuGraphCtrl::SetEventIntf(CZuGraphEventIntf* events)
{
    if (!m_control)
        return E_UNEXPECTED;
    if (!events) {
        m_sink.Disconnect();
        return S_OK;
    }
    return m_sink.Connect(m_control.GetDispatch(), events);
}

HRESULT CZuGraphCtrl::MoveWindow(const Rect& rect) { return m_inPlace ? m_inPlace->SetObjectRects(rect) : E_UNEXPECTED; }

void CZuGraphCtrl::DestroyWindow()
{
    // Disconnecting comes first so that events raised while the window closes no longer reach the
    // listener.
    m_sink.Disconnect();
    if (m_inPlace)
        m_inPlace->DestroyControlWindow();
    m_inPlace = nullptr;
    m_control.ReleaseDispatch();
}

WindowHandle CZuGraphCtrl::GetWindow() const
{
    WindowHandle w;
    if (m_inPlace)
        m_inPlace->GetControlWindow(&w);
    return w;
}

} // namespace kym
