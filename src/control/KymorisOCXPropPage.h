// CKymorisOCXPropPage: the control's one property page, "General": a single static text and
// nothing to exchange. It is shown in place in whatever window its container gives it.
// GUI thread only.
#pragma once

#include "platform/automation/MemberTable.h"
#include "platform/ui/InPlace.h"

#include <functional>
#include "settings/ControlStrings.h"

#include <memory>

namespace kym {

inline constexpr unsigned kPropPageTemplate = 200;

// The page's window as the module's windowing side makes it.
class CPropPageWindow {
public:
    virtual ~CPropPageWindow() = default;
    virtual HRESULT Create(WindowHandle parent, const Rect& rect) = 0;
    virtual WindowHandle Handle() const = 0;
    virtual void SetRect(const Rect& rect) = 0;
    virtual void Destroy() = 0;
};

#define KYM_PROPPAGE_MEMBERS(X) X(PROPGET, 1, Caption, BSTR, ())
KYM_DISPATCH_INTERFACE(IKymorisOCXPropPage, IDispatch, "{A0E6C2B1-6B7E-4C55-9D54-3C1E2F6A7B01}",
                       KYM_PROPPAGE_MEMBERS);

class CKymorisOCXPropPage : public DispatchImpl<IKymorisOCXPropPage>, public IInPlaceControl {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<IKymorisOCXPropPage>)

    ~CKymorisOCXPropPage() override;

    HRESULT get_Caption(BSTR* v) override;

    HRESULT CreateControlWindow(WindowHandle parent, const Rect& rect) override;
    HRESULT GetControlWindow(WindowHandle* window) override;
    HRESULT SetObjectRects(const Rect& rect) override;
    HRESULT DestroyControlWindow() override;

protected:
    void* queryInterfaceExtra(const Guid& iid) override;

private:
    std::unique_ptr<CPropPageWindow> m_window;
};

} // namespace kym
