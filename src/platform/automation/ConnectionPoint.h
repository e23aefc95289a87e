// Connection points: an object's source interfaces (events), the sinks advised to each,
// and events fired by DISPID to every sink in turn. Apartment-bound like their object: fire
// from the object's thread. A sink may unadvise itself or others while an event runs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "platform/automation/MemberTable.h"

namespace kym {

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    static constexpr Guid iid = Guid::make("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetConnectionInterface(Guid* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    // The sink must answer the source interface id or IDispatch (CONNECT_E_CANNOTCONNECT).
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0; // CONNECT_E_NOCONNECTION for an unknown cookie
    // The member table of the source interface (event names and argument types), or
    // E_NOTIMPL when it has none.
    virtual HRESULT GetConnectionTable(const MemberTable** table) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr Guid iid = Guid::make("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    // Index 0 is the object's default source; S_FALSE with null past the last.
    virtual HRESULT GetConnectionPoint(std::uint32_t index, IConnectionPoint** point) = 0;
    virtual HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

class ConnectionPointContainerImpl;

// One source interface of an object. It is a member of the object and counts references
// with it, so it lives exactly as long as the object.
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(ConnectionPointContainerImpl& owner, const MemberTable& source);
    ConnectionPoint(ConnectionPointContainerImpl& owner, const Guid& sourceIid);
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    ~ConnectionPoint() = default;

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HRESULT GetConnectionInterface(Guid* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    HRESULT GetConnectionTable(const MemberTable** table) override;

    // Calls event `id` (DISPATCH_METHOD) on every sink advised when the call starts, in
    // the order they were advised; arguments first to last. Sink results are ignored.
    void fire(DISPID id, std::span<const Variant> args);
    void fire(DISPID id, std::initializer_list<Variant> args = {}) { fire(id, std::span(args.begin(), args.size())); }
    std::size_t sinkCount() const { return m_sinks.size(); }
    const Guid& sourceIid() const { return m_iid; }

private:
    ConnectionPointContainerImpl& m_owner;
    Guid m_iid;
    const MemberTable* m_table = nullptr;
    std::vector<std::pair<std::uint32_t, ComPtr<IDispatch>>> m_sinks;
    std::uint32_t m_nextCookie = 1;
};

// IConnectionPointContainer for an object holding ConnectionPoint members; the first one
// constructed is the default source. The object answers IConnectionPointContainer in its
// queryInterfaceExtra and uses KYM_IUNKNOWN_FORWARD.
class ConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT GetConnectionPoint(std::uint32_t index, IConnectionPoint** point) override;
    HRESULT FindConnectionPoint(const Guid& iid, IConnectionPoint** point) override;

protected:
    ConnectionPointContainerImpl() = default;
    ~ConnectionPointContainerImpl() = default;

private:
    friend class ConnectionPoint;
    std::vector<ConnectionPoint*> m_points;
};

} // namespace kym
