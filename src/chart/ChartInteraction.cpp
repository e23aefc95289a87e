/*
 * Turns mouse, key, drop and list input into changes of the chart model and events for the host. A
 * button press decides what is held, each move applies it and reports it, and the release ends it.
 * Cursor moves also rewrite the value columns of the track list. Since a sink may remove tracks
 * during an event, track pointers kept across events are checked against the model before use.
 */
#include "chart/ChartInteraction.h"

#include "platform/sys/CNum.h"

#include <algorithm>

namespace kym {

namespace {

constexpr int32_t kVkEscape = 27;
constexpr int32_t kVkDelete = 46;

} // namespace

// ---- Mouse on the chart ----

void ChartInteraction::leftButtonDown(int32_t x, int32_t y)
{
    m_host.focusChart();
    if (m_model.measureBar() == 1) {
        for (CursorId id : {kBlueCursor, kRedCursor, kHorzCursor}) {
            // Where markers overlap, the first in this order takes the press: blue, then red, then
            // horizontal.
            if (m_model.cursor(id).marker.contains(x, y)) {
                m_draggedCursor = id;
                break;
            }
        }
    }
    // A zero marker is tried only when no cursor took the press, so the two drags exclude each
    // other.
    if (m_draggedCursor == 0 && m_model.collection()) {
        // The topmost marker wins: the track drawn last is tested first.
        const std::vector<Track3*>& order = m_model.collection()->drawOrder();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if ((*it)->zeroMarkHit(x, y)) {
                m_zeroTrack = *it;
                m_zeroStartY = y;
                // Scale and minimum are kept as they were at the press. Each move computes from
                // them, so rounding does not add up during a long drag.
                m_zeroScale = (*it)->scale();
                m_zeroMin = (*it)->min();
                break;
            }
        }
    }
    if (m_model.graphRect().contains(x, y)) {
        m_selecting = true;
        m_selX0 = m_selX1 = x;
        m_selY0 = m_selY1 = y;
    }
}

namespace {

// Where a cursor's 9-pixel marker starts with the mouse at `pos`, so that its line, 4 pixels
// in, stays from `lo` to `hi` - 1.
int32_t markerStart(int32_t pos, int32_t lo, int32_t hi)
{
    // With lo = 50 and hi = 450, a mouse at 460 gives 445, which puts the line at 449, the last
    // column inside. A mouse at 30 gives 46 and the line at 50.
    if (pos > hi - 1)
        return hi - 5;
    if (pos < lo)
        return lo - 4;
    return pos - 4;
}

} // namespace

void ChartInteraction::dragVerticalCursor(MeasureCursor& c, int32_t x)
{
    int32_t left = markerStart(x, m_model.graphRect().left, m_model.graphRect().right);
    c.marker = {left, c.marker.top, left + 9, c.marker.bottom};
    // Right edges lie outside a rectangle, so 4 to 5 is a line one pixel wide, in the middle of
    // the 9-pixel marker.
    c.line.left = left + 4;
    c.line.right = left + 5;
}

void ChartInteraction::dragHorizontalCursor(MeasureCursor& c, int32_t y)
{
    int32_t top = markerStart(y, m_model.graphRect().top, m_model.graphRect().bottom);
    c.marker = {c.marker.left, top, c.marker.right, top + 9};
    c.line.top = top + 4;
    c.line.bottom = top + 5;
}

void ChartInteraction::mouseMove(int32_t x, int32_t y)
{
    if (m_draggedCursor == kBlueCursor || m_draggedCursor == kRedCursor) {
        auto id = CursorId(m_draggedCursor);
        dragVerticalCursor(m_model.cursor(id), x);
        m_host.invalidate();
        // The list is rewritten before the event, so a handler already finds the new values there.
        refreshCursorColumn(id);
        m_host.fire(kEvMoveMeasureValueBar, {Variant(int32_t(id)), Variant(0.0)});
    } else if (m_draggedCursor == kHorzCursor) {
        dragHorizontalCursor(m_model.cursor(kHorzCursor), y);
        m_host.invalidate();
        fireHorizontalValues();
    }
    // A sink may have removed the track while an earlier move was reported.
    if (m_zeroTrack && !inChart(m_zeroTrack))
        m_zeroTrack = nullptr;
    if (m_zeroTrack) {
        int32_t h = m_model.graphRect().height();
        // A scale of 10 over 200 pixels is 0.05 a pixel. Dragging down by 20 raises both limits by
        // 1, which moves the curve down with the mouse. A graph without height moves nothing.
        double perPixel = h != 0 ? m_zeroScale / double(h) : 0.0;
        double min = double(y - m_zeroStartY) * perPixel + m_zeroMin;
        m_zeroTrack->putMin(min);
        // Derived from the new minimum, which keeps the track's scale unchanged.
        m_zeroTrack->putMax(min + m_zeroScale);
        m_host.invalidate();
        m_host.fire(kEvMoveZeroTrack, {Variant(int32_t(0))});
    }
    if (m_selecting) {
        m_selX1 = x;
        m_selY1 = y;
        m_host.invalidate();
    }
}

void ChartInteraction::leftButtonUp(int32_t x, int32_t y)
{
    // Drags end here without an event of their own; only a selection is reported.
    m_draggedCursor = 0;
    m_zeroTrack = nullptr;
    if (!m_selecting)
        return;
    // Cleared before the event, so a handler that asks already sees the selection as finished.
    m_selecting = false;
    m_selX1 = x;
    m_selY1 = y;
    const ChartRect& g = m_model.graphRect();
    ChartRect r = selectionRect();
    // The event's corners are relative to the graph and cut to it: with the graph at 50 and 400
    // wide, a selection from 100 to 500 is reported as 50 to 400.
    int32_t left = std::max(r.left - g.left, 0);
    int32_t top = std::max(r.top - g.top, 0);
    int32_t right = std::min(r.right - g.left, g.width());
    int32_t bottom = std::min(r.bottom - g.top, g.height());
    m_host.fire(kEvRectSelection, {Variant(left), Variant(top), Variant(right), Variant(bottom)});
    m_host.invalidate();
}

ChartRect ChartInteraction::selectionRect() const
{
    return {std::min(m_selX0, m_selX1), std::min(m_selY0, m_selY1), std::max(m_selX0, m_selX1),
            std::max(m_selY0, m_selY1)};
}

void ChartInteraction::rightButtonUp(int32_t x, int32_t y)
{
    m_host.fire(kEvRButtonUp, {Variant(x), Variant(y)});
}

void ChartInteraction::graphContextMenu(int32_t screenX, int32_t screenY)
{
    m_host.fire(kEvGraphContextMenu, {Variant(screenX), Variant(screenY)});
}

bool ChartInteraction::keyDown(int32_t vKey)
{
    // Escape ends only a selection; a cursor or zero drag goes on. False tells the caller that the
    // key was not used.
    if (vKey != kVkEscape || !m_selecting)
        return false;
    m_selecting = false;
    m_host.invalidate();
    return true;
}

// Rows may outlive their tracks when a caller removes one through the collection; such
// rows are skipped until the list is rebuilt.
bool ChartInteraction::inChart(const Track3* track) const
{
    if (!track)
        return false;
    // Compares addresses without reading through `track`, so the pointer may belong to a track
    // that no longer exists.
    for (int32_t i = 0; i < m_model.tracksNo(); ++i)
        if (m_model.track(i) == track)
            return true;
    return false;
}

// ---- Drag and drop ----

DropEffect ChartInteraction::dragEnter(bool hasText, bool ctrl, bool shift)
{
    // Kept for dragOver, which receives no arguments.
    m_dragHasText = hasText;
    if (!hasText)
        return DropEffect::None;
    if (ctrl && shift)
        return DropEffect::Link;
    return ctrl ? DropEffect::Copy : DropEffect::Move;
}

DropEffect ChartInteraction::dragOver() const
{
    // Without text there is nothing a drop could hand over.
    if (!m_dragHasText || m_model.tracksNo() == m_model.maxTracksNum())
        return DropEffect::None;
    return DropEffect::Copy;
}

DropEffect ChartInteraction::drop(bool hasText, const std::u16string& text)
{
    // The text is only passed on; adding a track for it is left to the sink.
    if (hasText && m_model.tracksNo() != m_model.maxTracksNum())
        m_host.fire(kEvDropText, {Variant(std::u16string_view(text))});
    m_dragHasText = false;
    return DropEffect::Copy;
}

// ---- Track list ----

void ChartInteraction::rowSelected(int32_t row)
{
    Track3* track = m_model.track(row);
    if (!track)
        return;
    m_list.setSelected(row, true);
    m_model.collection()->select(row);
    m_host.invalidate();
    // The inner cast selects the IDispatch that belongs to the ITrack3 interface.
    m_host.fire(kEvTrackListSelection, {Variant(static_cast<IDispatch*>(static_cast<ITrack3*>(track)))});
}

void ChartInteraction::listKeyDown(int32_t vKey)
{
    if (vKey == kVkDelete)
        m_host.fire(kEvKeyDown, {Variant(kVkDelete)});
}

void ChartInteraction::listContextMenu(int32_t screenX, int32_t screenY)
{
    m_host.fire(kEvListContextMenu, {Variant(screenX), Variant(screenY)});
}

void ChartInteraction::listDblClick(int32_t x, int32_t y)
{
    m_host.fire(kEvListDblClick, {Variant(x), Variant(y)});
}

// ---- Cursor columns ----

void ChartInteraction::refreshCursorColumn(CursorId id)
{
    // Any id but blue writes the red column, so this must not be called for the horizontal cursor.
    int32_t column = id == kBlueCursor ? kColBlueCursor : kColRedCursor;
    int32_t x = m_model.cursor(id).line.left;
    for (int32_t r = m_list.rowCount() - 1; r >= 0; --r) {
        Track3* track = m_list.track(r);
        if (!inChart(track))
            continue;
        // The pixel is converted for each track separately, as the result depends on the track.
        double t = m_model.pixelToTime(x, track);
        m_list.setCell(r, column, cformat("%.03f", track->sampleFromTime(t)));
    }
    m_host.cellsChanged();
}

void ChartInteraction::refreshCursorColumns()
{
    refreshCursorColumn(kBlueCursor);
    refreshCursorColumn(kRedCursor);
}

void ChartInteraction::fireHorizontalValues()
{
    const ChartRect& g = m_model.graphRect();
    int32_t lineY = m_model.cursor(kHorzCursor).line.top;
    for (int32_t r = m_list.rowCount() - 1; r >= 0; --r) {
        Track3* track = m_list.track(r);
        // A track with no scale has no value per pixel, so its cell keeps the old text and no
        // event is fired.
        if (!inChart(track) || track->scale() == 0.0)
            continue;
        double perPixel = g.height() != 0 ? track->scale() / double(g.height()) : 0.0;
        double v = track->max() - double(lineY - g.top) * perPixel - track->offset();
        m_list.setCell(r, kColHorzCursor, cformat("%.03f", v));
        m_host.cellsChanged();
        // The variant is made from a view, so this string must live until fire returns.
        std::u16string name = track->name();
        m_host.fire(kEvMoveMeasureHorzBar, {Variant(std::u16string_view(name)), Variant(v)});
    }
}

} // namespace kym
