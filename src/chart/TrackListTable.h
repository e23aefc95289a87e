// TrackListTable: the texts of the track list as a plain table (headers, one row of cells
// per track with the track's colour), handed from the list to printing, and the cell texts
// the list shows for a track's own properties. Plain values; no threading concerns.
#pragma once

#include "chart/ChartDefs.h"

#include <array>
#include <string>
#include <vector>

namespace kym {

class Track3;

// The chart's own twelve columns, then the measurement columns (hidden until the chart's
// ViewMeasurements is put to 1).
inline constexpr int kChartListColumns = 12;
inline constexpr int kListColumns = 21;

// Column indices of the list.
enum ListColumn : int {
    kColTrack = 0, kColColor, kColUm, kColMinValue, kColMaxValue, kColVDiv, kColMinDispl, kColMaxDispl,
    kColBlueCursor, kColRedCursor, kColHorzCursor, kColNote,
    kColMeasMin, kColMeasMax, kColMeasMean, kColMeasRms, kColMeasPeakToPeak, kColMeasAtFrom, kColMeasAtTo,
    kColMeasDelta, kColMeasFrequency,
};
inline constexpr bool isMeasureColumn(int c) { return c >= kColMeasMin && c < kListColumns; }
// The order the list shows its columns in: the measurements right after "Um", where they
// are read with the unit; the chart's own columns keep their order.
std::array<int, kListColumns> listColumnOrder();

struct TrackListRow {
    std::array<std::string, kListColumns> cells; // single-byte text; the colour cell is empty
    OleColor color = 0;
};

struct TrackListTable {
    std::array<std::string, kListColumns> headers = listHeaders();
    std::vector<TrackListRow> rows;
    int columns = kChartListColumns; // kListColumns: the measurements are printed too

    static std::array<std::string, kListColumns> listHeaders();
};

// A real as the list writes it: "%.03f", or "..." when unset.
std::string listReal(double v);
// The cells that come from the track itself (name, unit, extremes, v/div, display window,
// note); the cursor cells stay empty.
TrackListRow trackRowTexts(const Track3& track, double divPerTrack);

} // namespace kym
