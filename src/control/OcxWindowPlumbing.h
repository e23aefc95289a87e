// OcxWindowPlumbing: the control's window plumbing. It answers the container's in-place
// calls (create, place, destroy the window), makes the framework window with the module's
// window maker (ModuleServices), lays out the toolbar (25 pixels on top) and the chart below it, runs the
// toolbar timer and routes the window's commands, private messages and timers to the view.
// Its IUnknown is the control's. Apartment-threaded: the control's thread only.
#pragma once

#include "control/KymorisOCXView.h"
#include "control/OcxWindow.h"

#include "platform/ui/InPlace.h"
#include "platform/ui/MessageWindow.h"

#include <memory>

namespace kym {

class CKymorisOCXCtrl;

class OcxWindowPlumbing final : public IInPlaceControl, public MessageHandler, public ViewWindow {
public:
    static constexpr unsigned kChartChildId = 100;
    static constexpr unsigned kToolbarTimer = 3;
    static constexpr unsigned kToolbarPeriodMs = 200;

    explicit OcxWindowPlumbing(CKymorisOCXCtrl& control) : m_control(control) {}
    OcxWindowPlumbing(const OcxWindowPlumbing&) = delete;
    OcxWindowPlumbing& operator=(const OcxWindowPlumbing&) = delete;

    // Window creation; false (the container sees the creation refused) when the document,
    // the framework window or the toolbar cannot be had.
    bool OnCreate(WindowHandle parent, const Rect& rect);
    void OnSize(int cx, int cy);
    // Lays out again for the window's client size (the toolbar was shown or hidden).
    void Relayout();
    void OnDestroy();
    // Posts command `id` to the window (nothing without a window).
    void PostCommand(unsigned id);

    COcxWindow* Window() const { return m_window.get(); }
    // The chart's area in the window after the last layout.
    const Rect& ChartRect() const { return m_chartRect; }

    // ViewWindow
    WindowHandle OwnerWindow() const override;
    MessageWindow* Messages() const override;
    void RefreshToolBar() override;

    // MessageHandler
    void onCommand(unsigned id) override;
    intptr_t onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    void onTimer(unsigned id) override;

    // IUnknown: the control's.
    HRESULT QueryInterface(const Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // IInPlaceControl
    HRESULT CreateControlWindow(WindowHandle parent, const Rect& rect) override;
    HRESULT GetControlWindow(WindowHandle* window) override;
    HRESULT SetObjectRects(const Rect& rect) override;
    HRESULT DestroyControlWindow() override;

private:
    CKymorisOCXCtrl& m_control;
    std::unique_ptr<COcxWindow> m_window;
    Rect m_chartRect;
};

} // namespace kym
