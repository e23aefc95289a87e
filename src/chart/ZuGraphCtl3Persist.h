// ZuGraphCtl3Persist: the chart control's stream persistence and property pages, answered
// for the control (its QueryInterface hands these out; their IUnknown is the control's).
// What it keeps is the control's extent only: two 4-byte unsigned values "_cx" and "_cy",
// in pixels. Tracks, user strings and chart properties are not part of it (the chart file
// holds tracks). Apartment-threaded, like the control.
#pragma once

#include "platform/ui/ControlPersist.h"
#include "platform/ui/Geometry.h"

namespace kym {

class ZuGraphCtl3;

class ZuGraphCtl3Persist final : public ControlPersist {
public:
    // Before the control's first window and without a loaded state: two inches square at
    // 96 dpi, the size a container gives a control that names none.
    static constexpr Size kDefaultExtent{192, 192};
    // The largest side a loaded extent may have: the window system's coordinate limit.
    static constexpr std::uint32_t kMaxExtent = 32767;

    // No property pages.
    explicit ZuGraphCtl3Persist(ZuGraphCtl3& control);

    // The container placed the control's window: its size is the extent from now on.
    void windowPlaced(const Rect& rect);
    Size extent() const { return m_extent; }

private:
    NamedValues values() const override;
    // An extent of 0 or above kMaxExtent is STG_E_DOCFILECORRUPT.
    HRESULT accept(const NamedValues& loaded) override;
    void initNew() override;
    bool dirty() const override { return m_dirty; }
    void clearDirty() override { m_dirty = false; }

    ZuGraphCtl3& m_control;
    Size m_extent = kDefaultExtent;
    bool m_dirty = false;
};

} // namespace kym
