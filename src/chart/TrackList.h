// TrackList: the rows and columns of the chart's track list without a window: one row per
// track in collection order, the cell texts, the column widths and which rows are
// selected. The list widget shows it; printing reproduces it as a table.
// Single-threaded (the chart's window thread); nothing throws.
#pragma once

#include "chart/Track3.h"
#include "chart/TrackListTable.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kym {

enum class CellAlign { Left, Centre, Right };

struct TrackListColumnInfo {
    CellAlign align;
    int32_t width; // as created
};

class TrackList {
public:
    struct Row {
        Track3* track = nullptr; // owned by the collection; rows go before their tracks
        std::array<std::string, kListColumns> cells; // UTF-8
        bool selected = false;
    };

    static const TrackListColumnInfo& column(int32_t c);

    int32_t rowCount() const { return int32_t(m_rows.size()); }
    const Row& row(int32_t r) const { return m_rows[size_t(r)]; }
    Track3* track(int32_t r) const { return r >= 0 && r < rowCount() ? m_rows[size_t(r)].track : nullptr; }
    const std::string& cell(int32_t r, int32_t c) const { return m_rows[size_t(r)].cells[size_t(c)]; }
    void setCell(int32_t r, int32_t c, std::string text);

    // A row at the end for `track`, its cells filled (the cursor cells stay empty).
    void addRow(Track3* track, double divPerTrack);
    // Cells 0 to 7 and 11 of every row rewritten from its track; cell 1 stays empty (the
    // cursor and measurement cells are the chart's to fill).
    void refreshRows(double divPerTrack);
    void removeRow(int32_t r);
    void clear() { m_rows.clear(); }

    void setSelected(int32_t r, bool selected);
    std::vector<int32_t> selectedRows() const;

    int32_t columnWidth(int32_t c) const { return m_widths[size_t(c)]; }
    void setColumnWidth(int32_t c, int32_t width) { m_widths[size_t(c)] = width; }
    // The three cursor columns: 80 pixels wide when shown, 0 when hidden.
    void setCursorColumnsVisible(bool visible);
    // The measurement columns: shown at their widths, or 0 wide.
    void setMeasureColumnsVisible(bool visible);

    static const std::string& header(int32_t c);
    // The rows' current texts and colours, for printing.
    TrackListTable table() const;

private:
    static void fill(Row& row, double divPerTrack);

    std::vector<Row> m_rows;
    std::array<int32_t, kListColumns> m_widths = initialWidths();
    static std::array<int32_t, kListColumns> initialWidths();
};

} // namespace kym
