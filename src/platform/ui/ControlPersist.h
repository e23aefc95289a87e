// ControlPersist: the stream persistence and property pages of a control whose state is a
// few named values, answered for the control (its QueryInterface hands these out; their
// IUnknown is the control's). A control says what it keeps (values), what a loaded record
// means to it (accept) and whether it changed; reading, writing, the size and the boundary
// guard are shared. Apartment-threaded, like the control.
#pragma once

#include "platform/ui/Persist.h"
#include "platform/ui/PropertyPages.h"

#include <vector>

namespace kym {

class ControlPersist : public IPersistStreamInit, public ISpecifyPropertyPages {
public:
    // `owner` is the control's IUnknown; `boundary` names the module in the boundary's trace.
    ControlPersist(IUnknown& owner, const Guid& clsid, const char* boundary, std::vector<Guid> pages)
        : m_owner(owner), m_clsid(clsid), m_boundary(boundary), m_pages(std::move(pages))
    {
    }
    ControlPersist(const ControlPersist&) = delete;
    ControlPersist& operator=(const ControlPersist&) = delete;

    HRESULT QueryInterface(const Guid& iid, void** object) final { return m_owner.QueryInterface(iid, object); }
    std::uint32_t AddRef() final { return m_owner.AddRef(); }
    std::uint32_t Release() final { return m_owner.Release(); }

    HRESULT GetClassID(Guid* clsid) final;
    HRESULT IsDirty() final { return dirty() ? S_OK : S_FALSE; }
    // A record the control refuses (accept fails) leaves the stream's position as it was.
    HRESULT Load(MemoryStream* stream) final;
    HRESULT Save(MemoryStream* stream, bool clearDirty) final;
    HRESULT GetSizeMax(std::uint64_t* size) final;
    HRESULT InitNew() final;
    HRESULT GetPages(std::vector<Guid>* pages) final;

protected:
    ~ControlPersist() = default;

    virtual NamedValues values() const = 0;
    // Takes a record read from a stream; a failure code refuses it.
    virtual HRESULT accept(const NamedValues& loaded) = 0;
    virtual void initNew() = 0;
    virtual bool dirty() const = 0;
    virtual void clearDirty() = 0;

private:
    IUnknown& m_owner;
    Guid m_clsid;
    const char* m_boundary;
    std::vector<Guid> m_pages;
};

} // namespace kym
