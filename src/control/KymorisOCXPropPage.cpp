/*
 * Shows the property page in place: the container's calls to create, move and destroy the window
 * are passed to a window object from the installed maker. The page holds at most one such window,
 * which must exist before it can be given a rectangle.
 */
#include "control/KymorisOCXPropPage.h"

#include "control/ModuleServices.h"

#include "support/Support.h"

namespace kym {

CKymorisOCXPropPage::~CKymorisOCXPropPage()
{
    // Covers a container that lets go of the page without destroying its window first.
    DestroyControlWindow();
}

HRESULT CKymorisOCXPropPage::get_Caption(BSTR* v)
{
    *v = Bstr::fromBytes(GetResourceString(ctlres::PropPageCaption)).detach();
    return S_OK;
}

void* CKymorisOCXPropPage::queryInterfaceExtra(const Guid& iid)
{
    return iid == IInPlaceControl::iid ? static_cast<IInPlaceControl*>(this) : nullptr;
}

HRESULT CKymorisOCXPropPage::CreateControlWindow(WindowHandle parent, const Rect& rect)
{
    if (!parent)
        return E_INVALIDARG;
    if (m_window)
        return E_UNEXPECTED;
    const PropPageWindowMaker makeWindow = InstalledModuleServices().pageWindow;
    if (!makeWindow)
        return E_NOTIMPL;
    m_window = makeWindow();
    const HRESULT hr = m_window ? m_window->Create(parent, rect) : E_OUTOFMEMORY;
    // A window that could not be created is dropped, so a later call can try again instead of
    // getting E_UNEXPECTED.
    if (FAILED(hr))
        m_window.reset();
    return hr;
}

HRESULT CKymorisOCXPropPage::GetControlWindow(WindowHandle* window)
{
    if (!window)
        return E_POINTER;
    *window = m_window ? m_window->Handle() : WindowHandle{};
    return *window ? S_OK : S_FALSE;
}

HRESULT CKymorisOCXPropPage::SetObjectRects(const Rect& rect)
{
    if (!m_window)
        return E_UNEXPECTED;
    m_window->SetRect(rect);
    return S_OK;
}

HRESULT CKymorisOCXPropPage::DestroyControlWindow()
{
    if (m_window) {
        m_window->Destroy();
        m_window.reset();
    }
    return S_OK;
}

} // namespace kym
