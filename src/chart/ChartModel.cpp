/*
 * Changes the chart's tracks, user strings, view position and layout, then tells the view what to
 * repaint or refill. Tracks need createCollection first, and all their rings share the size
 * m_dimBuffer. m_startViewIndex says where in the ring the shown stretch ends, and
 * newestShownIndex turns it into a ring index for the time mapping. resize runs layout and then
 * placeChildren; layout sets m_graphRect, which the pixel mappings and the cursors' home positions
 * are computed from.
 */
#include "chart/ChartModel.h"

#include <algorithm>
#include <cmath>

namespace kym {

ChartModel::ChartModel(ChartView* view)
{
    setView(view);
    setDrawScale(1.0, 1.0);
}

// Empties the collection directly instead of through removeAllTracks, so these steps make no calls
// to the view while the model is going away.
ChartModel::~ChartModel()
{
    removeAllUserStrings();
    if (m_collection)
        m_collection->removeAll();
}

void ChartModel::createCollection()
{
    if (!m_collection)
        m_collection = makeObject<TrackCollection3>();
    // A slider at m_dimBuffer stands at the newest sample, as after moveViewToNewest.
    m_sliderPos = m_dimBuffer;
    m_view->sliderChanged();
}

// ---- Tracks ----

bool ChartModel::addTrack(std::u16string name)
{
    if (!m_collection)
        return false;
    // A limit lowered below the number of tracks present still holds.
    if (m_collection->count() >= m_maxTracksNum)
        return true;
    // At the limit the call above has already returned true without adding a track, so a caller
    // that needs the real number asks tracksNo() again, as loadLines does.
    Track3* t = m_collection->addTrack(std::move(name));
    if (!t)
        return false;
    t->putColor(kTrackColors[m_nextColor]);
    t->setOwner(this);
    t->setAutoFit(m_autoscale != 0);
    m_view->addTrackRow(t);
    // The ninth track gets the first colour again. Removing single tracks does not turn this back;
    // only removeAllTracks restarts it.
    m_nextColor = (m_nextColor + 1) % 8;
    return true;
}

bool ChartModel::removeTrack(int32_t index)
{
    if (!m_collection || !m_collection->remove(index))
        return false;
    m_view->rebuildTrackRows();
    m_view->invalidate();
    return true;
}

bool ChartModel::removeSelectedTracks()
{
    if (!m_collection)
        return false;
    std::vector<int32_t> rows = m_view->selectedRows();
    std::sort(rows.begin(), rows.end());
    bool removed = false;
    // Rows go from the highest down, so a removal does not shift those still to come: with rows 1
    // and 3 selected, 3 goes first and 1 still names the same track.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        Track3* t = m_collection->at(*it);
        if (t && m_collection->removeAndDestroy(t)) {
            m_view->removeTrackRow(*it);
            removed = true;
        }
    }
    if (removed)
        m_view->invalidate();
    return removed;
}

bool ChartModel::removeAllTracks()
{
    if (!m_collection)
        return false;
    m_collection->removeAll();
    m_nextColor = 0;
    m_view->rebuildTrackRows();
    m_view->invalidate();
    return true;
}

Track3* ChartModel::findTrack(const std::u16string& name) const
{
    return m_collection ? m_collection->findTrackByName(name) : nullptr;
}

// No selection or several selected rows is not a failure: the result is true with a null track, so
// callers must test both. False means that the one selected row has no track.
bool ChartModel::selectedTrack(Track3*& track) const
{
    track = nullptr;
    std::vector<int32_t> rows = m_view->selectedRows();
    if (rows.size() != 1)
        return true;
    track = this->track(rows.front());
    return track != nullptr;
}

// When all eight colours are taken, the result is false and color keeps the caller's value.
bool ChartModel::firstFreeColor(OleColor& color) const
{
    for (OleColor c : kTrackColors) {
        bool used = false;
        for (int32_t i = 0; i < tracksNo() && !used; ++i)
            used = track(i)->color() == c;
        if (!used) {
            color = c;
            return true;
        }
    }
    return false;
}

// ---- User strings ----

bool ChartModel::addUserString(std::u16string text, int32_t x, int32_t y, int16_t align)
{
    auto* s = new (std::nothrow) DescString3;
    if (!s)
        return false;
    // This reference belongs to m_userStrings; removeUserString or removeAllUserStrings gives it
    // back.
    s->AddRef();
    s->putString(std::move(text));
    s->putPosX(x);
    s->putPosY(y);
    s->putAlign(align);
    m_userStrings.push_back(s);
    m_view->invalidate();
    return true;
}

// Indices count from 1, so 0 and anything above userStringsNum() give null. The getters below then
// return an empty text or 0, and the setters do nothing.
DescString3* ChartModel::userString(int32_t index) const
{
    if (index < 1 || index > userStringsNum())
        return nullptr;
    return m_userStrings[size_t(index - 1)];
}

void ChartModel::removeUserString(int32_t index)
{
    DescString3* s = userString(index);
    if (!s)
        return;
    m_userStrings.erase(m_userStrings.begin() + (index - 1));
    s->Release();
}

void ChartModel::removeAllUserStrings()
{
    std::vector<DescString3*> strings;
    // The member list is emptied before the first Release, so it never holds a pointer that has
    // been given up.
    strings.swap(m_userStrings);
    for (DescString3* s : strings)
        s->Release();
}

std::u16string ChartModel::userStringText(int32_t index) const
{
    const DescString3* s = userString(index);
    return s ? s->string() : std::u16string();
}

OleColor ChartModel::userStringColor(int32_t index) const
{
    const DescString3* s = userString(index);
    return s ? s->color() : 0;
}

int32_t ChartModel::userStringPosX(int32_t index) const
{
    const DescString3* s = userString(index);
    return s ? s->posX() : 0;
}

int32_t ChartModel::userStringPosY(int32_t index) const
{
    const DescString3* s = userString(index);
    return s ? s->posY() : 0;
}

void ChartModel::putUserStringText(int32_t index, std::u16string v)
{
    if (DescString3* s = userString(index)) {
        s->putString(std::move(v));
        m_view->invalidate();
    }
}

void ChartModel::putUserStringColor(int32_t index, OleColor v)
{
    if (DescString3* s = userString(index)) {
        s->putColor(v);
        m_view->invalidate();
    }
}

void ChartModel::putUserStringPosX(int32_t index, int32_t v)
{
    if (DescString3* s = userString(index)) {
        s->putPosX(v);
        m_view->invalidate();
    }
}

void ChartModel::putUserStringPosY(int32_t index, int32_t v)
{
    if (DescString3* s = userString(index)) {
        s->putPosY(v);
        m_view->invalidate();
    }
}

// ---- View members ----

void ChartModel::putViewRange(double v)
{
    m_viewRange = v;
    // The range spans ten divisions, so 5 gives 0.5 per division. putTimeDiv keeps the same
    // relation from the other side.
    m_timeDiv = v * 0.1;
    m_view->sliderChanged();
    m_view->refreshCursorColumns();
    m_view->invalidate();
}

void ChartModel::putTimeDiv(double v)
{
    m_viewRange = 10.0 * v;
    m_timeDiv = v;
    m_view->sliderChanged();
    m_view->refreshCursorColumns();
    m_view->invalidate();
}

void ChartModel::putXScale(float v)
{
    m_xScale = v;
    m_view->invalidate();
}

void ChartModel::putDimBuffer(int32_t v)
{
    // Every track's buffers are made first, so that a lack of memory leaves all tracks as
    // they were (drawing relies on one ring size for all of them).
    const int32_t n = std::clamp(v, int32_t(1), kMaxDimBuffer);
    // Track i takes the buffers at 2i and 2i + 1. The size is at least 1, so a chart file without
    // data lines, which asks for 0, still leaves a ring of one sample.
    std::vector<std::vector<double>> fresh;
    fresh.reserve(size_t(tracksNo()) * 2);
    for (int32_t i = 0; i < tracksNo() * 2; ++i)
        fresh.push_back(Track3::newRingBuffer(n));
    m_dimBuffer = n;
    for (int32_t i = 0; i < tracksNo(); ++i)
        track(i)->adoptBuffers(n, std::move(fresh[size_t(i) * 2]), std::move(fresh[size_t(i) * 2 + 1]));
    m_view->sliderChanged();
    moveViewToNewest();
    m_view->rebuildTrackRows();
    m_view->invalidate();
}

void ChartModel::putAutoscale(int32_t v)
{
    m_autoscale = v;
    for (int32_t i = 0; i < tracksNo(); ++i)
        track(i)->setAutoFit(v != 0);
}

// Stacks the tracks in bands by widening each one's range. With three tracks, track 0 has its
// minimum lowered by two spans and comes out on top, track 1 gets one span each way, and track 2
// has its maximum raised by two spans. It acts only while autoscale is on and turns it off, so a
// second call changes nothing.
void ChartModel::split()
{
    if (m_autoscale == 0)
        return;
    putAutoscale(0);
    m_splitTracks = 1;
    int32_t n = tracksNo();
    // Whole divisions only: three tracks get 3 each, and one of the ten is left over.
    m_divPerTrack = n > 0 ? double(10 / n) : 10.0;
    if (n >= 2) {
        for (int32_t k = 0; k < n; ++k) {
            Track3* t = track(k);
            // Read before either bound is changed, since both shifts must use the same span.
            double span = t->scale();
            t->putMin(t->minValue() - double(n - 1 - k) * span);
            t->putMax(t->maxValue() + double(k) * span);
        }
    }
    m_view->refreshTrackRows();
    m_view->invalidate();
}

void ChartModel::rearrangeTracks()
{
    for (int32_t i = 0; i < tracksNo(); ++i) {
        Track3* t = track(i);
        t->putMin(kUnset);
        t->putMax(kUnset);
        t->updateRange(0, nullptr, true);
    }
}

void ChartModel::autoArrange()
{
    Track3* first = track(0);
    if (!first)
        return;
    int32_t remembered = m_autoscale;
    putAutoscale(1);
    rearrangeTracks();
    putAutoscale(remembered);
    putViewRange(first->totalTime());
    // Only the model's flag is set here; the tracks keep the auto-fit setting restored above. A
    // split afterwards therefore finds autoscale on and goes ahead.
    m_autoscale = 1;
    rearrangeTracks();
    // The refit of the last track changes no extreme, so nothing has rewritten its row yet.
    m_view->refreshTrackRows();
    moveViewToNewest();
}

void ChartModel::putViewList(int32_t v)
{
    if (v == m_viewList)
        return;
    m_viewList = v;
    resize(m_clientW, m_clientH);
    m_view->childWindowsChanged();
    m_view->invalidate();
}

void ChartModel::putViewTimePosBar(int32_t v)
{
    if (v == m_viewTimePosBar)
        return;
    m_viewTimePosBar = v;
    resize(m_clientW, m_clientH);
    m_view->childWindowsChanged();
    m_view->invalidate();
}

bool ChartModel::reset()
{
    if (!m_collection)
        return false;
    for (int32_t i = 0; i < tracksNo(); ++i)
        track(i)->reset();
    m_view->rebuildTrackRows();
    m_view->invalidate();
    return true;
}

// Unlike scroll, this stores the index as given, without limiting it to the ring, and fires no
// time reference event.
void ChartModel::updateBarPosIndex(int32_t startIdx)
{
    m_startViewIndex = startIdx;
    m_sliderPos = startIdx;
    m_view->sliderChanged();
    m_view->refreshCursorColumns();
    m_view->invalidate();
}

bool ChartModel::updateBarPosTime(double t)
{
    Track3* first = track(0);
    if (!first)
        return false;
    int32_t index = first->indexOfTime(t);
    if (index < 0)
        return false;
    updateBarPosIndex(index);
    return true;
}

// px counts from the graph's left edge, not the window's as in pixelToTime. With a width of 500
// and 0.2 per division, px 250 lies 1.0 before the end time. The result is not moved to a sample.
bool ChartModel::mapPixelToTime(int32_t px, double& t) const
{
    Track3* first = track(0);
    if (!first)
        return false;
    int32_t w = m_graphRect.width();
    double fromRight = w != 0 ? (1.0 - double(px) / double(w)) * m_timeDiv * 10.0 : 0.0;
    // Subtracting 1 from INT32_MIN would overflow, so that index takes 0 as the end time.
    double end = m_startViewIndex > INT32_MIN ? first->timeAt(m_startViewIndex - 1) : 0.0;
    t = end - fromRight;
    return true;
}

void ChartModel::putMeasureBar(int32_t v)
{
    if (v == m_measureBar)
        return;
    m_measureBar = v;
    m_view->setCursorColumnsVisible(v != 0);
    if (v != 0)
        m_view->refreshCursorColumns();
    m_view->invalidate();
}

// ---- Layout and mappings ----

void ChartModel::setDrawScale(double sx, double sy)
{
    m_drawScaleX = sx;
    m_drawScaleY = sy;
    m_marginSide = int32_t(kChartLayout.marginSide * sx);
    m_marginLabel = int32_t(kChartLayout.marginLabel * sx);
    m_marginTop = int32_t(kChartLayout.marginTop * sy);
}

void ChartModel::putViewAxes(int32_t v)
{
    if (m_viewAxes == v)
        return;
    m_viewAxes = v;
    resize(m_clientW, m_clientH);
    m_view->invalidate();
}

void ChartModel::putViewMeasurements(int32_t v)
{
    if (m_viewMeasurements == v)
        return;
    m_viewMeasurements = v;
    m_view->setMeasureColumnsVisible(v != 0);
    m_view->invalidate();
}

// With unscaled margins, no axis label width, the list at 80 and the position bar shown, a 640 x
// 480 client gives a graph from (30, 10) to (610, 365), with divisions of 58 by 35.5 pixels.
void ChartModel::layout(int32_t w, int32_t h)
{
    ChartRect& g = m_graphRect;
    g.left = m_marginSide + m_marginLabel + axisLabelWidth();
    g.top = m_marginTop;
    g.right = w - m_marginSide - m_marginLabel;
    g.bottom = h - m_marginSide - m_marginLabel;
    if (!m_printing) {
        if (m_viewList)
            g.bottom -= m_listHeight;
        if (m_viewTimePosBar)
            g.bottom -= kChartLayout.timePosBar;
    }
    // In a window smaller than its margins the graph shrinks to zero size instead of a negative
    // one; the time mappings test for a zero width.
    if (g.right < g.left)
        g.right = g.left;
    if (g.bottom < m_marginTop)
        g.bottom = m_marginTop;
    m_hDivisions = m_vDivisions = kChartLayout.divisions;
    m_ppdH = double(g.width()) / kChartLayout.divisions;
    m_ppdV = double(g.height()) / kChartLayout.divisions;
    // Every layout puts the cursors back home, so a dragged cursor loses its place on a resize or
    // when the list is shown or hidden. Their value columns are refreshed for that reason.
    homeCursors();
    m_view->refreshCursorColumns();
    if (!m_printing)
        m_view->invalidate();
}

void ChartModel::homeCursors()
{
    const ChartRect& g = m_graphRect;
    int32_t top = g.top - m_marginTop;
    int32_t lineTop = top + kChartLayout.cursorLineTop;
    int32_t lineBottom = lineTop + g.height() - 1;
    // Each 9-pixel marker is centred on its line: the first on the graph's left column, the second
    // on its last column (right - 1), the third on its last row.
    m_cursors[0].marker = {g.left - 4, top + 1, g.left + 5, top + 10};
    m_cursors[0].line = {g.left, lineTop, g.left + 1, lineBottom};
    m_cursors[1].marker = {g.right - 5, top + 1, g.right + 4, top + 10};
    m_cursors[1].line = {g.right - 1, lineTop, g.right, lineBottom};
    constexpr int32_t side = kChartLayout.cursorMarker;
    m_cursors[2].marker = {g.right + m_marginSide, g.bottom - 5, g.right + m_marginSide + side, g.bottom + 4};
    m_cursors[2].line = {g.left + 1, g.bottom - 1, g.left + 1 + g.width() - 2, g.bottom};
}

void ChartModel::resize(int32_t w, int32_t h)
{
    m_clientW = w;
    m_clientH = h;
    layout(w, h);
    placeChildren();
}

void ChartModel::placeChildren()
{
    int32_t w = m_clientW;
    int32_t h = m_clientH;
    int32_t listTop = h - m_listHeight;
    m_listRect = {0, listTop, w, h};
    const ChartLayoutMetrics& m = kChartLayout;
    if (m_viewList) {
        // With a client height of 480 and a list of 80, the slider takes rows 380 to 396 and the
        // splitter 397 to 399, directly above the list.
        m_sliderRect = {m.sliderInset, listTop - m.sliderHeight, w - m.sliderInset, listTop - m.splitterHeight};
        m_splitterRect = {0, listTop - m.splitterHeight, w, listTop};
    } else {
        m_sliderRect = {m.sliderInset, h - m.sliderHeight, w - m.sliderInset, h};
        // Without the list the splitter lies just below the client area, out of sight.
        m_splitterRect = {0, h, w, h + m.splitterHeight};
    }
}

ChartRect ChartModel::plotRect() const
{
    const ChartRect& g = m_graphRect;
    return {g.left + 1, g.top + 1, g.right - 1, g.bottom - 1};
}

// In a ring of 1000 with the write index at 300, a start index of 1000 gives 300, while 600 gives
// -100 and wraps to 900. Only one turn is added, so a start index far below zero still gives a
// negative result, which pixelToTime checks for.
int32_t ChartModel::newestShownIndex(const Track3& track) const
{
    // In 64 bits: StartViewIndex is whatever the caller put. The result fits again.
    int64_t index = int64_t(track.writeIndex()) - (int64_t(m_dimBuffer) - m_startViewIndex);
    if (index < 0)
        index += m_dimBuffer;
    return int32_t(index);
}

double ChartModel::pixelToTime(int32_t x, const Track3* track) const
{
    if (!track)
        track = this->track(0);
    if (!track)
        return 0.0;
    int32_t index = newestShownIndex(*track);
    if (index < 0)
        return 0.0;
    double tEnd = track->timeAt(index);
    int32_t w = m_graphRect.width();
    // The graph's right edge stands for the newest shown sample and time runs back from it: with a
    // range of 10 over 500 pixels, a point 50 pixels to the left is 1.0 earlier. The result then
    // moves to the nearest sample time.
    double t = w != 0 ? tEnd - double(m_graphRect.right - x) * (m_viewRange / double(w)) : tEnd;
    return track->nearestSampleTime(t);
}

// The plot's bottom stands for the track's minimum less its offset, and values grow upwards. With
// a scale of 10 over 200 pixels, a value 2.5 above that lies 50 pixels up.
int32_t ChartModel::valueToPixel(const Track3& track, double v) const
{
    ChartRect p = plotRect();
    double perPixel = track.scale() / double(p.height());
    double d = (v - (track.min() - track.offset())) / perPixel;
    // A zero scale can give an infinity or a NaN here. The limit of 1e9 keeps the conversion to
    // int32_t defined and the point far outside the plot; a NaN lands on the bottom.
    if (!std::isfinite(d))
        d = d > 0 ? 1e9 : (d < 0 ? -1e9 : 0.0);
    d = std::clamp(d, -1e9, 1e9);
    return p.bottom - int32_t(d);
}

double ChartModel::timeDiff() const
{
    double blue = pixelToTime(m_cursors[0].line.left);
    double red = pixelToTime(m_cursors[1].line.left);
    double d = std::fabs(blue - red);
    return m_xScale != 0.0 ? d / m_xScale : d;
}

int32_t ChartModel::sliderPage() const
{
    if (m_viewRange == 0.0)
        return 0;
    // A division of 50 in a range of 500 gives a page of 5 positions.
    double page = m_timeDiv * m_timeDiv / m_viewRange;
    if (!std::isfinite(page))
        return 0;
    return int32_t(std::clamp(page, -2147483648.0, 2147483647.0));
}

void ChartModel::moveViewToNewest()
{
    // With the start index equal to the ring size, newestShownIndex comes out as the write index
    // itself.
    m_startViewIndex = m_dimBuffer;
    m_sliderPos = m_startViewIndex;
    m_view->sliderChanged();
    m_view->refreshCursorColumns();
    m_view->invalidate();
}

void ChartModel::scroll(ScrollCode code, int32_t thumbPos)
{
    // Held in 64 bits so that a step or page cannot overflow before the position is limited to the
    // ring.
    int64_t pos = m_startViewIndex;
    switch (code) {
    case ScrollCode::LineUp: pos -= 1; break;
    case ScrollCode::LineDown: pos += 1; break;
    case ScrollCode::PageUp: pos -= sliderPage(); break;
    case ScrollCode::PageDown: pos += sliderPage(); break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack: pos = thumbPos; break;
    case ScrollCode::Top: pos = 0; break;
    case ScrollCode::Bottom: pos = m_dimBuffer; break;
    case ScrollCode::EndScroll: break;
    case ScrollCode::Other: pos = m_sliderPos; break;
    }
    // The slider cannot show a position before its start, so the view stops there too.
    m_startViewIndex = int32_t(std::clamp<int64_t>(pos, 0, m_dimBuffer));
    m_sliderPos = m_startViewIndex;
    m_view->sliderChanged();
    m_view->refreshCursorColumns();
    m_view->invalidate();
    // Fired last, so a handler that reads the chart finds the new position already in place.
    m_view->fireTimeRefChange(m_startViewIndex);
}

void ChartModel::splitterMoved(int32_t dy)
{
    // Moving the splitter down shrinks the list: from 80, a dy of 20 leaves 60.
    putListHeight(int32_t(std::clamp<int64_t>(int64_t(m_listHeight) - dy, INT32_MIN, INT32_MAX)));
}

void ChartModel::putListHeight(int32_t h)
{
    // Dragged past either edge the splitter would leave the window and could not be
    // grabbed again: the list keeps between none and all of the client below it.
    // Before the window has its size (a container restoring the layout) the height is kept
    // as asked; the layout then leaves the graph its smallest height if it does not fit.
    m_listHeight = m_clientH > 0 ? std::clamp<int32_t>(h, 0, std::max(m_clientH - 3, 0)) : std::max(h, 0);
    resize(m_clientW, m_clientH);
    m_view->childWindowsChanged();
}

} // namespace kym
