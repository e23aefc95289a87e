/*
 * Keeps the control's extent and a dirty flag, and carries the extent to and from a stream as a
 * named-value record. Placing the window, InitNew and Load can change the extent. Save and
 * GetSizeMax build their record through the same values(), so the reported size follows what is
 * written. Interface queries and reference counts go to the control, so a reference held here
 * counts on the control.
 */
#include "chart/ZuGraphCtl3Persist.h"

#include "chart/ZuGraphCtl3.h"

#include "platform/automation/Boundary.h"

namespace kym {

namespace {

IUnknown& owner(ZuGraphCtl3& control)
{
    return *static_cast<IZuGraphCtl3*>(&control);
}

} // namespace

void ZuGraphCtl3Persist::windowPlaced(const Rect& rect)
{
    const Rect r = rect.normalized();
    const Size s{r.width(), r.height()};
    // Placing the window again at the same size, or only moving it, leaves the dirty flag alone.
    if (s.cx != m_extent.cx || s.cy != m_extent.cy) {
        m_extent = s;
        m_dirty = true;
    }
}

HRESULT ZuGraphCtl3Persist::QueryInterface(const Guid& iid, void** object)
{
    return owner(m_control).QueryInterface(iid, object);
}

std::uint32_t ZuGraphCtl3Persist::AddRef()
{
    return owner(m_control).AddRef();
}

std::uint32_t ZuGraphCtl3Persist::Release()
{
    return owner(m_control).Release();
}

HRESULT ZuGraphCtl3Persist::GetClassID(Guid* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_ZuGraphCtl3;
    return S_OK;
}

HRESULT ZuGraphCtl3Persist::IsDirty()
{
    return m_dirty ? S_OK : S_FALSE;
}

NamedValues ZuGraphCtl3Persist::values() const
{
    NamedValues v;
    v.setUInt32("_cx", std::uint32_t(m_extent.cx));
    v.setUInt32("_cy", std::uint32_t(m_extent.cy));
    return v;
}

HRESULT ZuGraphCtl3Persist::Load(MemoryStream* stream)
{
    if (!stream)
        return E_POINTER;
    return guardBoundary("Load", "ZuGraphCtl3", [&] {
        const std::size_t start = stream->position();
        NamedValues v;
        const HRESULT hr = NamedValues::read(*stream, &v);
        if (FAILED(hr))
            return hr;
        const auto cx = v.uint32("_cx");
        const auto cy = v.uint32("_cy");
        // Checked before the narrowing to int: 32767 passes, 32768 is refused, and zero is
        // accepted. A refusal puts the stream back where it started and leaves extent and flag
        // untouched.
        if (!cx || !cy || *cx > kMaxExtent || *cy > kMaxExtent) {
            stream->seek(start);
            return STG_E_DOCFILECORRUPT;
        }
        const Size loaded{int(*cx), int(*cy)};
        // A window's size is the container's to give: a loaded extent waits for the next
        // time the control has none.
        if (m_control.hasWindow()) {
            // With a window of 192x192 and a loaded 300x200, the extent stays 192x192 and the
            // state turns dirty, because saving now would write other values than were read.
            m_dirty = loaded.cx != m_extent.cx || loaded.cy != m_extent.cy;
        } else {
            m_extent = loaded;
            m_dirty = false;
        }
        return S_OK;
    });
}

HRESULT ZuGraphCtl3Persist::Save(MemoryStream* stream, bool clearDirty)
{
    if (!stream)
        return E_POINTER;
    return guardBoundary("Save", "ZuGraphCtl3", [&] {
        const HRESULT hr = values().write(*stream);
        // A failed write, or a save without clearDirty, leaves the flag as it was.
        if (SUCCEEDED(hr) && clearDirty)
            m_dirty = false;
        return hr;
    });
}

HRESULT ZuGraphCtl3Persist::GetSizeMax(std::uint64_t* size)
{
    if (!size)
        return E_POINTER;
    return guardBoundary("GetSizeMax", "ZuGraphCtl3", [&] {
        *size = values().recordSize();
        return S_OK;
    });
}

HRESULT ZuGraphCtl3Persist::InitNew()
{
    if (!m_control.hasWindow())
        m_extent = kDefaultExtent;
    m_dirty = false;
    return S_OK;
}

HRESULT ZuGraphCtl3Persist::GetPages(std::vector<Guid>* pages)
{
    if (!pages)
        return E_POINTER;
    pages->clear();
    return S_OK;
}

} // namespace kym
