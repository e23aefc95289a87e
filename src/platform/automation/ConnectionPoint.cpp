/*
 * Links an object's event sources to the sinks that listen to them. Each point enters itself in
 * its owner's list on construction, and the container's lookups read that list. Advise keeps a
 * sink under a cookie, Unadvise drops it by that cookie, and fire sends one event to the kept
 * sinks through invoke.
 */
#include "platform/automation/ConnectionPoint.h"

#include <algorithm>

namespace kym {

ConnectionPoint::ConnectionPoint(ConnectionPointContainerImpl& owner, const MemberTable& source)
    : m_owner(owner), m_iid(source.iid), m_table(&source)
{
    // Construction order sets the index GetConnectionPoint uses. The list holds bare pointers that
    // no destructor removes, so a point must last as long as its owner is in use.
    owner.m_points.push_back(this);
}

ConnectionPoint::ConnectionPoint(ConnectionPointContainerImpl& owner, const Guid& sourceIid)
    : m_owner(owner), m_iid(sourceIid)
{
    owner.m_points.push_back(this);
}

HRESULT ConnectionPoint::QueryInterface(const Guid& iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IUnknown::iid && iid != IConnectionPoint::iid) return E_NOINTERFACE;
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

std::uint32_t ConnectionPoint::AddRef() { return m_owner.AddRef(); }

std::uint32_t ConnectionPoint::Release() { return m_owner.Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(Guid* iid)
{
    if (!iid) return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container) return E_POINTER;
    *container = &m_owner;
    m_owner.AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie)
{
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    ComPtr<IDispatch> d;
    // Whichever query succeeds, the pointer is kept as IDispatch, so a source interface must
    // derive from IDispatch.
    if (FAILED(sink->QueryInterface(m_iid, d.putVoid())) && FAILED(sink->QueryInterface(IDispatch::iid, d.putVoid())))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = m_nextCookie++;
    // Cookies count up from 1 and Unadvise does not give one back; 0 is left to mean no
    // connection.
    m_sinks.emplace_back(*cookie, std::move(d));
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(std::uint32_t cookie)
{
    const auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [&](const auto& s) { return s.first == cookie; });
    if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
    m_sinks.erase(it);
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionTable(const MemberTable** table)
{
    if (!table) return E_POINTER;
    *table = m_table;
    return m_table ? S_OK : E_NOTIMPL;
}

void ConnectionPoint::fire(DISPID id, std::span<const Variant> args)
{
    // A copy: sinks may advise or unadvise while the event runs.
    const auto sinks = m_sinks;
    for (const auto& entry : sinks) {
        // With sinks 1, 2 and 3, if sink 1 unadvises 2 and advises 4, this event reaches 1 and 3
        // only. The copied ComPtr keeps a sink alive even if it unadvises itself during its own
        // call.
        const bool stillAdvised =
            std::any_of(m_sinks.begin(), m_sinks.end(), [&](const auto& s) { return s.first == entry.first; });
        if (stillAdvised) invoke(entry.second.get(), id, DISPATCH_METHOD, args);
    }
}

HRESULT ConnectionPointContainerImpl::GetConnectionPoint(std::uint32_t index, IConnectionPoint** point)
{
    if (!point) return E_POINTER;
    *point = nullptr;
    if (index >= m_points.size()) return S_FALSE;
    *point = m_points[index];
    (*point)->AddRef();
    return S_OK;
}

HRESULT ConnectionPointContainerImpl::FindConnectionPoint(const Guid& iid, IConnectionPoint** point)
{
    if (!point) return E_POINTER;
    *point = nullptr;
    for (ConnectionPoint* p : m_points)
        if (p->sourceIid() == iid) {
            *point = p;
            p->AddRef();
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

} // namespace kym
