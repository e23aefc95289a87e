/*
 * Holds the track list's cell texts, widths and selection, independent of any widget. Texts that
 * come from a track are rewritten by fill(), while cursor and measurement cells change only
 * through setCell(), so a refresh leaves them alone. Hidden columns keep their cells and merely
 * have width 0. Methods that change a row ignore an index out of range, but the inline accessors
 * row() and cell() do not check theirs.
 */
#include "chart/TrackList.h"

namespace kym {

namespace {

// Indexed by column number, so the entries must stay in the order of the column constants.
constexpr TrackListColumnInfo kColumns[kListColumns] = {
    {CellAlign::Left, 150},  {CellAlign::Centre, 50}, {CellAlign::Left, 40},   {CellAlign::Right, 80},
    {CellAlign::Right, 80},  {CellAlign::Right, 50},  {CellAlign::Right, 80},  {CellAlign::Right, 80},
    {CellAlign::Right, 80},  {CellAlign::Right, 80},  {CellAlign::Right, 80},  {CellAlign::Left, 80},
    // The measurements, 0 wide until shown.
    {CellAlign::Right, 0},   {CellAlign::Right, 0},   {CellAlign::Right, 0},   {CellAlign::Right, 0},
    {CellAlign::Right, 0},   {CellAlign::Right, 0},   {CellAlign::Right, 0},   {CellAlign::Right, 0},
    {CellAlign::Right, 0},
};

} // namespace

const TrackListColumnInfo& TrackList::column(int32_t c)
{
    return kColumns[c >= 0 && c < kListColumns ? c : 0];
}

std::array<int32_t, kListColumns> TrackList::initialWidths()
{
    std::array<int32_t, kListColumns> w{};
    for (int32_t c = 0; c < kListColumns; ++c)
        w[size_t(c)] = kColumns[c].width;
    return w;
}

// The texts are built on the first call and live until the program ends, so the returned reference
// stays valid.
const std::string& TrackList::header(int32_t c)
{
    static const std::array<std::string, kListColumns> headers = TrackListTable::listHeaders();
    return headers[size_t(c >= 0 && c < kListColumns ? c : 0)];
}

// The cursor cells are the list's own; the others come from the track.
void TrackList::fill(Row& row, double divPerTrack)
{
    TrackListRow texts = trackRowTexts(*row.track, divPerTrack);
    for (int32_t c = 0; c < kListColumns; ++c)
        if (c != kColBlueCursor && c != kColRedCursor && c != kColHorzCursor && !isMeasureColumn(c))
            row.cells[size_t(c)] = std::move(texts.cells[size_t(c)]);
}

TrackListTable TrackList::table() const
{
    TrackListTable t;
    // The width of the first measurement column stands for the whole group: at 0 the table leaves
    // them all out.
    t.columns = m_widths[kColMeasMin] > 0 ? kListColumns : kChartListColumns;
    for (const Row& row : m_rows) {
        TrackListRow out;
        out.cells = row.cells;
        out.color = row.track ? row.track->color() : 0;
        t.rows.push_back(std::move(out));
    }
    return t;
}

void TrackList::setCell(int32_t r, int32_t c, std::string text)
{
    if (r >= 0 && r < rowCount() && c >= 0 && c < kListColumns)
        m_rows[size_t(r)].cells[size_t(c)] = std::move(text);
}

// Refusing null here lets fill() dereference the track of every row unchecked.
void TrackList::addRow(Track3* track, double divPerTrack)
{
    if (!track)
        return;
    Row row;
    row.track = track;
    fill(row, divPerTrack);
    m_rows.push_back(std::move(row));
}

void TrackList::refreshRows(double divPerTrack)
{
    for (Row& row : m_rows)
        fill(row, divPerTrack);
}

// Later rows move down by one, so several rows from selectedRows() must be removed from the
// highest index to the lowest.
void TrackList::removeRow(int32_t r)
{
    if (r >= 0 && r < rowCount())
        m_rows.erase(m_rows.begin() + r);
}

void TrackList::setSelected(int32_t r, bool selected)
{
    if (r >= 0 && r < rowCount())
        m_rows[size_t(r)].selected = selected;
}

std::vector<int32_t> TrackList::selectedRows() const
{
    std::vector<int32_t> out;
    for (int32_t r = 0; r < rowCount(); ++r)
        if (m_rows[size_t(r)].selected)
            out.push_back(r);
    return out;
}

// Showing sets the fixed widths again, so a width given through setColumnWidth() is lost.
void TrackList::setMeasureColumnsVisible(bool visible)
{
    for (int32_t c = kColMeasMin; c < kListColumns; ++c)
        m_widths[size_t(c)] = visible ? (c == kColMeasFrequency ? 80 : 64) : 0;
}

void TrackList::setCursorColumnsVisible(bool visible)
{
    for (int32_t c : {kColBlueCursor, kColRedCursor, kColHorzCursor})
        m_widths[size_t(c)] = visible ? 80 : 0;
}

} // namespace kym
