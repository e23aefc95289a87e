// A small control for the container tests: a dispatch object that can be activated in
// place, whose window draws a chart-like picture with the Qt canvas and notes what reaches
// it (resizes, focus, keys, its destruction).
#pragma once

#include "platform/automation/MemberTable.h"
#include "platform/qt/QtInPlace.h"
#include "platform/ui/Canvas.h"

#include <atomic>

#define KYM_ITESTCONTROL_MEMBERS(X)                 \
    X(PROPERTY, 1, State, std::int32_t, ())         \
    X(PROPGET, 2, Resizes, std::int32_t, ())        \
    X(PROPGET, 3, HasWindow, std::int32_t, ())

namespace kym::test {

KYM_DISPATCH_INTERFACE(ITestControl, ::kym::IDispatch, "{DEE4F0DB-3F67-4777-B98B-290E37B684C5}",
                       KYM_ITESTCONTROL_MEMBERS);

inline constexpr Guid CLSID_TestControl = Guid::make("{6333A2D3-70BD-47C3-B8CD-5AE1DBDAEE33}");
inline constexpr const char* kTestControlProgId = "Kymoris.TestControl.1";

// The picture the control's window shows, `state` 0-4 as the toolbar's indicator.
void drawTestPicture(Canvas& c, Size size, int state);

class TestControl final : public DispatchImpl<ITestControl>, public IInPlaceControl {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<ITestControl>)

    TestControl();
    ~TestControl() override;

    HRESULT get_State(std::int32_t* v) override;
    HRESULT put_State(std::int32_t v) override;
    HRESULT get_Resizes(std::int32_t* v) override;
    HRESULT get_HasWindow(std::int32_t* v) override;

    HRESULT CreateControlWindow(WindowHandle parent, const Rect& rect) override;
    HRESULT GetControlWindow(WindowHandle* window) override;
    HRESULT SetObjectRects(const Rect& rect) override;
    HRESULT DestroyControlWindow() override;

    IUnknown* unknown() { return static_cast<ITestControl*>(this); }
    QWidget* widget() const { return m_window.widget(); }
    Rect lastRect() const { return m_lastRect; }
    int resizes() const { return m_resizes; }
    int destroyNotices() const { return m_destroyNotices; }
    int focusIns() const { return m_focusIns; }
    int keys() const { return m_keys; }
    static std::atomic<int>& liveCount();

private:
    class Window;
    void* queryInterfaceExtra(const Guid& iid) override;

    InPlaceWindow m_window;
    int m_state = 0;
    Rect m_lastRect;
    int m_resizes = 0;
    int m_destroyNotices = 0;
    int m_focusIns = 0;
    int m_keys = 0;
};

} // namespace kym::test
