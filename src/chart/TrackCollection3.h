// TrackCollection3: the chart's tracks in insertion order (the order of the track list's
// rows), the selected track and the drawing order that puts the selected track on top.
// Single-threaded (the chart's window thread).
#pragma once

#include "chart/Track3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kym {

class TrackCollection3 : public DispatchImpl<ITrackCollection3>, public ErrorInfoSupport<ITrackCollection3> {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<ITrackCollection3>)

    TrackCollection3() = default;
    ~TrackCollection3() override;

    // ITrackCollection3
    HRESULT get_Count(std::int32_t* v) override;
    HRESULT get_Item(std::int32_t index, VARIANT* v) override; // 1-based
    HRESULT get__NewEnum(IUnknown** v) override;
    HRESULT AddTrack(BSTR name) override;
    HRESULT Remove(std::int32_t idx) override; // 0-based
    HRESULT RemoveAll() override;

    int32_t count() const { return int32_t(m_tracks.size()); }
    // 0-based; null when out of range. The collection keeps its reference.
    Track3* at(int32_t index) const;
    // Creates a track named `name`, aligned with the first track's ring, selects index 0.
    Track3* addTrack(std::u16string name);
    // 0-based; false when out of range.
    bool remove(int32_t index);
    void removeAll();
    bool removeAndDestroy(Track3* track);
    // First track whose name, as single-byte text, equals `name` exactly.
    Track3* findTrackByName(const std::u16string& name) const;

    int32_t selectedIndex() const { return m_selectedIndex; }
    void select(int32_t index);
    const std::vector<Track3*>& drawOrder() const { return m_drawOrder; }
    void rebuildDrawOrder();

protected:
    void* queryInterfaceExtra(const Guid& iid) override;

private:
    // Drops the collection's reference; whoever still holds the track keeps a detached one.
    static void releaseTrack(Track3* track);
    HRESULT outOfRange(HRESULT hr, int32_t index, int32_t base) const;

    std::vector<Track3*> m_tracks;
    std::vector<Track3*> m_drawOrder;
    int32_t m_selectedIndex = -1;
};

} // namespace kym
