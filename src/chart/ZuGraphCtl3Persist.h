// ZuGraphCtl3Persist: the chart control's stream persistence and property pages, answered
// for the control (its QueryInterface hands these out; their IUnknown is the control's).
// What it keeps is the control's extent only: two 4-byte unsigned values "_cx" and "_cy",
// in pixels. Tracks, user strings and chart properties are not part of it (the chart file
// holds tracks). Apartment-threaded, like the control.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Persist.h"
#include "platform/ui/PropertyPages.h"

namespace kym {

class ZuGraphCtl3;

class ZuGraphCtl3Persist final : public IPersistStreamInit, public ISpecifyPropertyPages {
public:
    // Before the control's first window and without a loaded state: two inches square at
    // 96 dpi, the size a container gives a control that names none.
    static constexpr Size kDefaultExtent{192, 192};
    // The largest side a loaded extent may have: the window system's coordinate limit.
    static constexpr std::uint32_t kMaxExtent = 32767;

    explicit ZuGraphCtl3Persist(ZuGraphCtl3& control) : m_control(control) {}
    ZuGraphCtl3Persist(const ZuGraphCtl3Persist&) = delete;
    ZuGraphCtl3Persist& operator=(const ZuGraphCtl3Persist&) = delete;

    // The container placed the control's window: its size is the extent from now on.
    void windowPlaced(const Rect& rect);
    Size extent() const { return m_extent; }

    HRESULT QueryInterface(const Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT GetClassID(Guid* clsid) override;
    HRESULT IsDirty() override;
    HRESULT Load(MemoryStream* stream) override;
    HRESULT Save(MemoryStream* stream, bool clearDirty) override;
    HRESULT GetSizeMax(std::uint64_t* size) override;
    HRESULT InitNew() override;

    HRESULT GetPages(std::vector<Guid>* pages) override;

private:
    NamedValues values() const;

    ZuGraphCtl3& m_control;
    Size m_extent = kDefaultExtent;
    bool m_dirty = false;
};

} // namespace kym
