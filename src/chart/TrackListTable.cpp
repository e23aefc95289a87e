#include "chart/TrackListTable.h"

#include "chart/AnsiText.h"
#include "chart/Track3.h"

#include "platform/sys/CNum.h"

namespace kym {

std::array<std::string, kListColumns> TrackListTable::listHeaders()
{
    return {"Track", "Color", "Um", "min value", "max value", "v/div", "min displ.", "max displ.",
            "blue cursor", "red cursor", "horz cursor", "note",
            "min", "max", "mean", "RMS", "p-p", "at start", "at end", "delta", "frequency"};
}

std::array<int, kListColumns> listColumnOrder()
{
    std::array<int, kListColumns> order{};
    int n = 0;
    for (int c = 0; c <= kColUm; ++c)
        order[size_t(n++)] = c;
    for (int c = kColMeasMin; c < kListColumns; ++c)
        order[size_t(n++)] = c;
    for (int c = kColUm + 1; c < kColMeasMin; ++c)
        order[size_t(n++)] = c;
    return order;
}

std::string listReal(double v)
{
    // kUnset is a marker value, so an exact comparison is intended.
    return v == kUnset ? std::string("...") : cformat("%.03f", v);
}

TrackListRow trackRowTexts(const Track3& track, double divPerTrack)
{
    TrackListRow row;
    row.color = track.color();
    row.cells[kColTrack] = toAnsi(track.name());
    // A track without a unit keeps the placeholder "..." as its Um; the list shows no unit.
    row.cells[kColUm] = track.um() == u"..." ? std::string() : toAnsi(track.um());
    row.cells[kColMinValue] = listReal(track.minValue());
    row.cells[kColMaxValue] = listReal(track.maxValue());
    // The track's Min..Max spans the graph's ten divisions, split or not (splitting widens
    // Min and Max, and Scale with them): the value of one division is Scale / 10, the
    // figure the tracks dialog shows too.
    (void)divPerTrack;
    row.cells[kColVDiv] = cformat("%g", track.scale() / 10.0);
    row.cells[kColMinDispl] = listReal(track.min());
    row.cells[kColMaxDispl] = listReal(track.max());
    row.cells[kColNote] = toAnsi(track.note());
    return row;
}

} // namespace kym
