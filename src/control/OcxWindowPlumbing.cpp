// The control's window: creation in its container, layout, destruction, the toolbar timer
// and the routing of the window's commands, private messages and timers to the view.
#include "control/OcxWindowPlumbing.h"

#include "control/KymorisOCXCtl.h"
#include "control/ModuleServices.h"
#include "target/OscMemReader.h"

#include "support/Support.h"

#include "platform/automation/Boundary.h"

namespace kym {

namespace {

constexpr const char* kSource = "KymorisOCXCtl";

} // namespace

// The in-place interface shares the control's identity and reference count, so a reference taken
// through this object is held on the control.
HRESULT OcxWindowPlumbing::QueryInterface(const Guid& iid, void** object)
{
    return m_control.QueryInterface(iid, object);
}

std::uint32_t OcxWindowPlumbing::AddRef()
{
    return m_control.AddRef();
}

std::uint32_t OcxWindowPlumbing::Release()
{
    return m_control.Release();
}

WindowHandle OcxWindowPlumbing::OwnerWindow() const
{
    return m_window ? m_window->Handle() : WindowHandle{};
}

MessageWindow* OcxWindowPlumbing::Messages() const
{
    return m_window ? m_window->Messages() : nullptr;
}

void OcxWindowPlumbing::RefreshToolBar()
{
    if (m_window)
        m_window->RefreshToolBar();
}

void OcxWindowPlumbing::PostCommand(unsigned id)
{
    if (MessageWindow* messages = Messages())
        messages->postCommand(id);
}

// Builds from the outside in: window, toolbar, chart, layout, last document, timer. Each failure
// returns with m_window empty, so CreateControlWindow accepts another try. A toolbar failure must
// also destroy the framework window, which exists by then.
bool OcxWindowPlumbing::OnCreate(WindowHandle parent, const Rect& rect)
{
    CKymorisDoc* document = m_control.GetDocument();
    if (!document) {
        ProgramError(kSource, 1);
        return false;
    }
    CKymorisOCXView& view = m_control.View();
    document->SetView(&view);
    // When the module installed no window maker this is null, and the container gets E_FAIL from
    // CreateControlWindow.
    const OcxWindowMaker makeWindow = InstalledModuleServices().controlWindow;
    if (!makeWindow)
        return false;
    m_window = makeWindow();
    if (!m_window || !m_window->Create(parent, rect, this)) {
        m_window.reset();
        return false;
    }
    if (!m_window->CreateToolBar(view.ToolBar())) {
        m_window->Destroy();
        m_window.reset();
        return false;
    }
    // A container may have hidden it before activating the control.
    m_window->ShowToolBar(m_control.GetViewToolbar() == 1);
    view.CreateChart(m_window->Handle());
    OnSize(rect.width(), rect.height());

    document->OpenLastDoc();
    if (MessageWindow* messages = Messages())
        messages->setTimer(kToolbarTimer, kToolbarPeriodMs);
    return true;
}

// With the toolbar hidden, h stays 0 and the chart fills the window. At 800 × 600 with the toolbar
// shown and answering a height of 25, the chart gets {0, 25, 800, 600}: edges, not a position and
// a size.
void OcxWindowPlumbing::OnSize(int cx, int cy)
{
    int h = 0;
    if (m_window && m_window->HasToolBar() && m_control.GetViewToolbar() == 1)
        h = m_window->MoveToolBar({0, 0, cx, CScopeToolBar::kHeight});
    m_chartRect = {0, h, cx, cy};
    m_control.View().MoveChart(m_chartRect);
}

void OcxWindowPlumbing::Relayout()
{
    if (m_window) {
        const Size s = m_window->ClientSize();
        OnSize(s.cx, s.cy);
    }
}

// The document goes first, while the view and its window still exist, and the view detaches before
// the framework window is destroyed. Without a window the timer and window steps are skipped, but
// the document is still released and the view still detached.
void OcxWindowPlumbing::OnDestroy()
{
    m_control.ReleaseDocument();
    if (MessageWindow* messages = Messages())
        messages->killTimer(kToolbarTimer);
    m_control.View().Detach();
    if (m_window) {
        m_window->Destroy();
        m_window.reset();
    }
}

// The in-place calls come from the container's side of the module boundary.
HRESULT OcxWindowPlumbing::CreateControlWindow(WindowHandle parent, const Rect& rect)
{
    if (!parent)
        return E_INVALIDARG;
    // A second window would replace the first in m_window, so the container has to call
    // DestroyControlWindow before it creates again.
    if (m_window)
        return E_UNEXPECTED;
    return guardBoundary("CreateControlWindow", "KymorisOCX", [&] { return OnCreate(parent, rect) ? S_OK : E_FAIL; });
}

HRESULT OcxWindowPlumbing::GetControlWindow(WindowHandle* window)
{
    if (!window)
        return E_POINTER;
    *window = OwnerWindow();
    return *window ? S_OK : S_FALSE;
}

HRESULT OcxWindowPlumbing::SetObjectRects(const Rect& rect)
{
    if (!m_window)
        return E_UNEXPECTED;
    return guardBoundary("SetObjectRects", "KymorisOCX", [&] {
        // The container's rectangle places the window itself, while the layout inside it starts at
        // 0, 0 and needs just the size: {100, 50, 900, 650} becomes OnSize(800, 600).
        m_window->SetRect(rect);
        OnSize(rect.width(), rect.height());
        return S_OK;
    });
}

HRESULT OcxWindowPlumbing::DestroyControlWindow()
{
    return guardBoundary("DestroyControlWindow", "KymorisOCX", [&] {
        OnDestroy();
        return S_OK;
    });
}

void OcxWindowPlumbing::onCommand(unsigned id)
{
    m_control.View().OnCommand(id);
}

intptr_t OcxWindowPlumbing::onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg == kMemReadDoneMessage) {
        // Any other wParam is dropped without telling the view; the answer is 0 either way.
        if (wParam == 0)
            m_control.View().OnReaderEnd();
        return 0;
    }
    if (msg == CKymorisOCXView::WM_SET_INDICATOR) {
        m_control.View().OnIndicatorMessage(int(wParam), lParam);
        return 0;
    }
    return 0;
}

void OcxWindowPlumbing::onTimer(unsigned id)
{
    if (id == CKymorisOCXView::kPollTimer)
        m_control.View().OnPollTimer();
    else if (id == kToolbarTimer)
        m_control.View().RefreshToolBarStates();
}

} // namespace kym
