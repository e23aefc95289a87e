/*
 * Holds the chart's tracks in order, with one reference on each, and keeps a second list that
 * gives the drawing order. That second list holds bare pointers and is derived from the first and
 * the selected index, so it is rebuilt or cleared whenever either changes. Removal takes a track
 * out of both lists before releaseTrack detaches it and drops the reference. The automation
 * members at the end wrap these operations and turn failures into error codes.
 */
#include "chart/TrackCollection3.h"

#include <string>

#include "chart/AnsiText.h"

#include <algorithm>

namespace kym {

TrackCollection3::~TrackCollection3()
{
    removeAll();
}

Track3* TrackCollection3::at(int32_t index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_tracks[size_t(index)];
}

Track3* TrackCollection3::addTrack(std::u16string name)
{
    auto* track = new (std::nothrow) Track3;
    if (!track)
        return nullptr;
    // This is the collection's own reference, given back in releaseTrack.
    track->AddRef();
    track->putName(std::move(name));
    if (!m_tracks.empty()) {
        // The new track's first sample goes where the first track's next one will: one
        // slot on, or slot 0 itself while the first track is still empty.
        const Track3* first = m_tracks.front();
        track->setWriteIndex(first->empty() ? first->writeIndex() : first->writeIndex() + 1);
        track->setWrapped(first->wrapped());
    }
    m_tracks.push_back(track);
    // Adding a track makes the first one selected again, whatever was selected before.
    m_selectedIndex = 0;
    rebuildDrawOrder();
    return track;
}

void TrackCollection3::releaseTrack(Track3* track)
{
    // Detaching comes first because Release may destroy the track; one kept alive by another
    // holder must no longer call the chart.
    track->setOwner(nullptr);
    track->Release();
}

bool TrackCollection3::remove(int32_t index)
{
    Track3* track = at(index);
    if (!track)
        return false;
    m_tracks.erase(m_tracks.begin() + index);
    rebuildDrawOrder();
    releaseTrack(track);
    return true;
}

void TrackCollection3::removeAll()
{
    // The lists are emptied before the first release, so nothing that runs during one can reach a
    // track already let go.
    std::vector<Track3*> tracks;
    tracks.swap(m_tracks);
    m_drawOrder.clear();
    for (Track3* t : tracks)
        releaseTrack(t);
}

bool TrackCollection3::removeAndDestroy(Track3* track)
{
    // Compares addresses only, so a pointer the collection does not hold is never dereferenced.
    auto it = std::find(m_tracks.begin(), m_tracks.end(), track);
    if (it == m_tracks.end())
        return false;
    return remove(int32_t(it - m_tracks.begin()));
}

Track3* TrackCollection3::findTrackByName(const std::u16string& name) const
{
    // Names are compared after toAnsi, so two that convert to the same bytes count as equal, and
    // the first in order wins.
    std::string wanted = toAnsi(name);
    for (Track3* t : m_tracks)
        if (toAnsi(t->name()) == wanted)
            return t;
    return nullptr;
}

void TrackCollection3::select(int32_t index)
{
    m_selectedIndex = index;
    rebuildDrawOrder();
}

// Moves the selected track to the end: A, B, C with index 1 gives A, C, B. An index out of range
// selects none and keeps the collection's order.
void TrackCollection3::rebuildDrawOrder()
{
    m_drawOrder.clear();
    Track3* selected = at(m_selectedIndex);
    for (Track3* t : m_tracks)
        if (t != selected)
            m_drawOrder.push_back(t);
    if (selected)
        m_drawOrder.push_back(selected);
}

void* TrackCollection3::queryInterfaceExtra(const Guid& iid)
{
    if (iid == ISupportErrorInfo::iid)
        return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

// Item counts from 1, Remove from 0: the reason says which.
HRESULT TrackCollection3::outOfRange(HRESULT hr, int32_t index, int32_t base) const
{
    std::string why = "Track index " + std::to_string(index) + " is out of range: the collection holds " +
                      std::to_string(count()) + " track(s), counted from " + std::to_string(base) + ".";
    return reportError(hr, ITrackCollection3::iid, u"ZuGraph3.TrackCollection3", decodeBytes(why));
}

HRESULT TrackCollection3::get_Count(std::int32_t* v)
{
    if (!v)
        return E_POINTER;
    *v = count();
    return S_OK;
}

HRESULT TrackCollection3::get_Item(std::int32_t index, VARIANT* v)
{
    if (!v)
        return E_POINTER;
    VariantClear(v);
    // Testing index before subtracting avoids overflow for the smallest integer.
    Track3* track = index >= 1 ? at(index - 1) : nullptr;
    if (!track) {
        v->vt = VT_UNKNOWN;
        v->punkVal = nullptr;
        return outOfRange(E_INVALIDARG, index, 1);
    }
    v->vt = VT_DISPATCH;
    // The variant owns a reference, hence the AddRef; clearing it releases the track.
    v->pdispVal = static_cast<ITrack3*>(track);
    track->AddRef();
    return S_OK;
}

HRESULT TrackCollection3::get__NewEnum(IUnknown** v)
{
    if (v)
        *v = nullptr;
    return E_NOTIMPL;
}

HRESULT TrackCollection3::AddTrack(BSTR name)
{
    return addTrack(std::u16string(name ? name : u"", SysStringLen(name))) ? S_OK : E_POINTER;
}

HRESULT TrackCollection3::Remove(std::int32_t idx)
{
    return remove(idx) ? S_OK : outOfRange(E_FAIL, idx, 0);
}

HRESULT TrackCollection3::RemoveAll()
{
    removeAll();
    return S_OK;
}

} // namespace kym
