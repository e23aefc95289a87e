// CZuGraphCtrl: the container of one chart control. Create() makes the chart by its class
// id and asks it to create its window as a child of the container's window; the chart's
// events go to the CZuGraphEventIntf handed over with SetEventIntf. Destroying the
// container disconnects the events, tells the chart its window goes and releases it.
// GUI thread only; results are HRESULTs, no exceptions.
#pragma once

#include "graphic/ZuGraphCtl3Client.h"
#include "graphic/ZuGraphEventIntf.h"

#include "platform/ui/InPlace.h"

namespace kym {

class CZuGraphCtrl {
public:
    CZuGraphCtrl() = default;
    ~CZuGraphCtrl() { DestroyWindow(); }
    CZuGraphCtrl(const CZuGraphCtrl&) = delete;
    CZuGraphCtrl& operator=(const CZuGraphCtrl&) = delete;

    // Creates the chart and its window inside `parent` at `rect`. E_INVALIDARG without a
    // parent, E_UNEXPECTED when a window exists already, E_NOINTERFACE when the chart cannot
    // be activated in place, else the creation's result.
    HRESULT Create(WindowHandle parent, const Rect& rect);
    // Events go to `events` from now on; null disconnects. E_UNEXPECTED before Create.
    HRESULT SetEventIntf(CZuGraphEventIntf* events);
    HRESULT MoveWindow(const Rect& rect);
    void DestroyWindow();

    bool IsCreated() const { return m_inPlace != nullptr; }
    WindowHandle GetWindow() const;
    CZuGraphCtl3& GetControl() { return m_control; }
    CZuGraphCtl3* operator->() { return &m_control; }

private:
    CZuGraphCtl3 m_control;
    ComPtr<IInPlaceControl> m_inPlace;
    CZuGraphEventSink m_sink;
};

} // namespace kym
