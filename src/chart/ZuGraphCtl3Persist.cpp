/*
 * Holds the control's width and height as its stored state, fed by window placement or by a loaded
 * state, with a live window's size taking precedence over loaded and default ones.
 */
#include "chart/ZuGraphCtl3Persist.h"

#include "chart/ZuGraphCtl3.h"

namespace kym {

ZuGraphCtl3Persist::ZuGraphCtl3Persist(ZuGraphCtl3& control)
    : ControlPersist(*static_cast<IZuGraphCtl3*>(&control), CLSID_ZuGraphCtl3, "ZuGraphCtl3", {}), m_control(control)
{
}

void ZuGraphCtl3Persist::windowPlaced(const Rect& rect)
{
    const Rect r = rect.normalized();
    const Size s{r.width(), r.height()};
    // A pure move adds nothing to save: 192x192 shifted by 50 pixels keeps its extent, and the
    // flag stays as it was.
    if (s.cx != m_extent.cx || s.cy != m_extent.cy) {
        m_extent = s;
        m_dirty = true;
    }
}

NamedValues ZuGraphCtl3Persist::values() const
{
    NamedValues v;
    v.setUInt32("_cx", std::uint32_t(m_extent.cx));
    v.setUInt32("_cy", std::uint32_t(m_extent.cy));
    return v;
}

HRESULT ZuGraphCtl3Persist::accept(const NamedValues& v)
{
    const auto cx = v.uint32("_cx");
    const auto cy = v.uint32("_cy");
    if (!cx || !cy || *cx > kMaxExtent || *cy > kMaxExtent)
        return STG_E_DOCFILECORRUPT;
    // Both values are at most kMaxExtent here, so the casts to int cannot overflow.
    const Size loaded{int(*cx), int(*cy)};
    // A window's size is the container's to give: a loaded extent waits for the next time the
    // control has none.
    if (m_control.hasWindow()) {
        // With a 400x200 window and 300x200 loaded, m_extent stays 400x200; values() would then
        // write something other than what was read, hence dirty.
        m_dirty = loaded.cx != m_extent.cx || loaded.cy != m_extent.cy;
    } else {
        m_extent = loaded;
        m_dirty = false;
    }
    return S_OK;
}

void ZuGraphCtl3Persist::initNew()
{
    if (!m_control.hasWindow())
        m_extent = kDefaultExtent;
    m_dirty = false;
}

} // namespace kym
