/*
 * Turns the chart's automation events into plain C++ calls. Connect() finds the chart's connection
 * point for the event interface and advises it with a new GraphEventSink; the dispatch base
 * unpacks an event's arguments, and the matching override passes them through call() to the
 * listener. The listener is a raw pointer that nothing here owns, so it must outlive the
 * connection or be dropped by Disconnect(), which also detaches the sink.
 */
#include "graphic/ZuGraphEventIntf.h"

#include "graphic/DispatchDriver.h"
#include "graphic/ZuGraphIds.h"

namespace kym {
namespace {

// A null BSTR becomes an empty string: SysStringLen gives 0 for it, and the literal stands in for
// the null pointer. The length comes from the BSTR itself, not from a search for a terminator.
std::string narrow(BSTR s) { return NarrowText(std::u16string_view(s ? s : u"", SysStringLen(s))); }

// The chart's event interface as the sink answers it, so the runtime unpacks and converts
// each event's arguments.
#define KYM_GRAPH_EVENT_MEMBERS(X)                                                              \
    X(METHOD, 2, KeyDown, void, (std::int32_t vKey))                                            \
    X(METHOD, 3, DropText, void, (BSTR text))                                                   \
    X(METHOD, 4, ListContextMenu, void, (std::int32_t x, std::int32_t y))                       \
    X(METHOD, 5, GraphContextMenu, void, (std::int32_t x, std::int32_t y))                      \
    X(METHOD, 6, TimeRefChange, void, (std::int32_t pos))                                       \
    X(METHOD, 7, ListDblClick, void, (std::int32_t x, std::int32_t y))                          \
    X(METHOD, 8, MoveZeroTrack, void, (std::int32_t idx))                                       \
    X(METHOD, 9, MoveMeasureValueBar, void, (std::int32_t idBar, double valIdx))                \
    X(METHOD, 10, TrackListSelection, void, (IDispatch * track))                                \
    X(METHOD, 11, MoveMeasureHorzBar, void, (BSTR trackName, double value))                     \
    X(METHOD, 12, RectSelection, void, (std::int32_t left, std::int32_t top, std::int32_t right, \
                                        std::int32_t bottom))                                   \
    X(METHOD, 13, RButtonUp, void, (std::int32_t x, std::int32_t y))                            \
    X(METHOD, 14, MouseMove, void, (std::int32_t x, std::int32_t y))
KYM_DISPATCH_INTERFACE(GraphEventsDispatch, IDispatch, "{74FF1EDB-CB0C-4E1F-8C53-79FFE1B1E633}",
                       KYM_GRAPH_EVENT_MEMBERS);
// The macro above needs the interface id as a literal, while Connect() looks the connection point
// up by the constant. If the two differed, the sink would answer for another interface than the
// one advised.
static_assert(GraphEventsDispatch::iid == zugraph::IID_IZuGraphEvents);

// Reference counted, so the chart's references can keep it alive after CZuGraphEventSink has let
// go of its own. That is why it can lose its listener through detach() and still take calls.
class GraphEventSink final : public DispatchImpl<GraphEventsDispatch> {
public:
    explicit GraphEventSink(CZuGraphEventIntf* events) : m_events(events) {}

    HRESULT KeyDown(std::int32_t vKey) override { return call([&] { m_events->KeyDown(vKey); }); }
    HRESULT DropText(BSTR text) override { return call([&] { m_events->AddTrack(narrow(text)); }); }
    HRESULT ListContextMenu(std::int32_t x, std::int32_t y) override
    {
        return call([&] { m_events->ListContextMenu(x, y); });
    }
    HRESULT GraphContextMenu(std::int32_t x, std::int32_t y) override
    {
        return call([&] { m_events->ContextMenu(x, y); });
    }
    HRESULT TimeRefChange(std::int32_t pos) override { return call([&] { m_events->TimeRefChange(pos); }); }
    HRESULT ListDblClick(std::int32_t x, std::int32_t y) override { return call([&] { m_events->ListDblClick(x, y); }); }
    HRESULT MoveZeroTrack(std::int32_t idx) override { return call([&] { m_events->MoveZeroTrack(idx); }); }
    HRESULT MoveMeasureValueBar(std::int32_t bar, double value) override
    {
        return call([&] { m_events->MoveMeasureValueBar(bar, value); });
    }
    HRESULT TrackListSelection(IDispatch* track) override
    {
        return call([&] { m_events->TrackListSelection(track); });
    }
    HRESULT MoveMeasureHorzBar(BSTR name, double value) override
    {
        return call([&] { m_events->MoveMeasureHorzBar(narrow(name), value); });
    }
    HRESULT RectSelection(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override
    {
        return call([&] { m_events->SelectionRect(l, t, r, b); });
    }
    HRESULT RButtonUp(std::int32_t x, std::int32_t y) override { return call([&] { m_events->GraphRightClick(x, y); }); }
    // The container has no use for mouse moves.
    HRESULT MouseMove(std::int32_t, std::int32_t) override { return S_OK; }

    void detach() { m_events = nullptr; }

private:
    // The one place where m_events is tested, so an override must reach the listener only from
    // inside the callable given here. After detach() an event is dropped and still answered with
    // S_OK.
    template <class F>
    HRESULT call(F&& f)
    {
        if (m_events)
            f();
        return S_OK;
    }

    CZuGraphEventIntf* m_events;
};

} // namespace

HRESULT CZuGraphEventSink::Connect(IDispatch* chart, CZuGraphEventIntf* events)
{
    // An earlier connection ends before the arguments are checked, so a failed Connect() leaves
    // nothing connected, not the old listener.
    Disconnect();
    if (!chart || !events)
        return E_POINTER;
    ComPtr<IConnectionPointContainer> container = queryInterface<IConnectionPointContainer>(chart);
    if (!container)
        return E_NOINTERFACE;
    ComPtr<IConnectionPoint> point;
    HRESULT hr = container->FindConnectionPoint(zugraph::IID_IZuGraphEvents, point.put());
    if (FAILED(hr))
        return hr;
    ComPtr<GraphEventSink> sink = makeObject<GraphEventSink>(events);
    std::uint32_t cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
    if (FAILED(hr))
        return hr;
    // The members are set only once Advise has succeeded, because a non-null m_point is what
    // IsConnected() and Disconnect() take as connected. On the failure paths above, the local
    // pointers release what they hold.
    m_point = point;
    // Stored by way of IDispatch, since Disconnect() casts back through the same base to reach
    // GraphEventSink. Both casts must change together.
    m_sink = ComPtr<IUnknown>(static_cast<IDispatch*>(sink.get()));
    m_cookie = cookie;
    return S_OK;
}

void CZuGraphEventSink::Disconnect()
{
    if (!m_point)
        return;
    m_point->Unadvise(m_cookie);
    // The chart may still hold the sink while an event is being delivered.
    if (auto* sink = static_cast<GraphEventSink*>(static_cast<IDispatch*>(m_sink.get())))
        sink->detach();
    m_point = nullptr;
    m_sink = nullptr;
    m_cookie = 0;
}

} // namespace kym
