// CZuGraphEventIntf: what a container implements to hear the chart's events, one method
// per event (the chart's names where the container's differ: a dropped text arrives as
// AddTrack, a right-button release as GraphRightClick, a rectangle as SelectionRect).
// CZuGraphEventSink connects to the chart's event connection point and forwards each event.
// Events arrive on the chart's thread, while the chart is inside one of its own calls.
#pragma once

#include "platform/automation/Automation.h"

#include <cstdint>
#include <string>

namespace kym {

class CZuGraphEventIntf {
public:
    virtual ~CZuGraphEventIntf() = default;

    virtual void KeyDown(std::int32_t /*vKey*/) {}
    virtual void AddTrack(const std::string& /*text*/) {}
    virtual void ListContextMenu(std::int32_t /*x*/, std::int32_t /*y*/) {}
    virtual void ContextMenu(std::int32_t /*x*/, std::int32_t /*y*/) {}
    virtual void TimeRefChange(std::int32_t /*pos*/) {}
    virtual void ListDblClick(std::int32_t /*x*/, std::int32_t /*y*/) {}
    virtual void MoveZeroTrack(std::int32_t /*index*/) {}
    virtual void MoveMeasureValueBar(std::int32_t /*bar*/, double /*value*/) {}
    // `track` is the chart's (borrowed for the call).
    virtual void TrackListSelection(IDispatch* /*track*/) {}
    virtual void MoveMeasureHorzBar(const std::string& /*trackName*/, double /*value*/) {}
    virtual void SelectionRect(std::int32_t /*left*/, std::int32_t /*top*/, std::int32_t /*right*/,
                               std::int32_t /*bottom*/) {}
    virtual void GraphRightClick(std::int32_t /*x*/, std::int32_t /*y*/) {}
};

// A connection from one chart to one CZuGraphEventIntf; disconnects when destroyed.
class CZuGraphEventSink {
public:
    CZuGraphEventSink() = default;
    ~CZuGraphEventSink() { Disconnect(); }
    CZuGraphEventSink(const CZuGraphEventSink&) = delete;
    CZuGraphEventSink& operator=(const CZuGraphEventSink&) = delete;

    // Advises the chart's event connection point; E_NOINTERFACE when the chart has none.
    HRESULT Connect(IDispatch* chart, CZuGraphEventIntf* events);
    void Disconnect();
    bool IsConnected() const { return m_point != nullptr; }

private:
    ComPtr<IConnectionPoint> m_point;
    ComPtr<IUnknown> m_sink;
    std::uint32_t m_cookie = 0;
};

} // namespace kym
