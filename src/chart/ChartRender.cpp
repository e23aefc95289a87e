#include "chart/ChartRender.h"

#include "chart/AnsiText.h"
#include "chart/ChartAxes.h"
#include "chart/ChartBitmaps.h"

#include "platform/sys/CNum.h"

#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

namespace kym {

namespace {

constexpr COLORREF kTriggerLineColor = 0x0000FFFF; // yellow

// Truncation toward zero of a pixel computation, kept to a range the canvas can walk
// (a zero scale or a sample far outside the window must not overflow an int).
int px(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, -1e9, 1e9));
}

Rect toRect(const ChartRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Takes the points of one track in drawing order and turns them into canvas calls. The
// plain sink draws every segment. The decimating sink keeps, of the points that fall on
// one pixel column, the first, the lowest, the highest and the last: the segments between
// points of one column are vertical, so they cover the column from the lowest to the
// highest point either way, and the segments into and out of the column start and end at
// the same points. The one pixel that can differ is the end of a line that stops in the
// column (a gap or the end of the track follows): a one-pixel pen leaves the end point
// out, so the decimating sink adds it back when the full path covered it.
// Each sink has point(x, y, start) for a point that starts a line (the first one, or the
// first after a gap) or continues it, and end() where the line ends (a gap, the left edge
// or the end of the samples follows).
class CurveSink {
public:
    CurveSink(Canvas& canvas, bool digital) : m_canvas(canvas), m_digital(digital) {}

protected:
    void line(int x, int y, bool start)
    {
        if (start) {
            m_canvas.moveTo(x, y);
            return;
        }
        if (m_digital) {
            // A step: the older sample holds its value up to the newer sample's time.
            m_canvas.lineTo(m_canvas.currentPosition().x, y);
        }
        m_canvas.lineTo(x, y);
    }

    Canvas& m_canvas;
    bool m_digital;
};

class EverySegmentSink final : public CurveSink {
public:
    using CurveSink::CurveSink;
    void point(int x, int y, bool start) { line(x, y, start); }
    void end() {}
};

// The pixel row of a value in the drawing area of one track.
struct RowOf {
    double base;
    double valuePerPixel;
    int bottom;
    int operator()(double v) const { return bottom - px((v - base) / valuePerPixel); }
};

// One stretch of a pixel column, in drawing order: a run of single samples, or a block of
// the track's envelope whose samples all fall on the column.
struct ColumnItem {
    bool block = false;
    int level = 0;     // -1: a run of whole blocks over slots [index, end)
    int32_t index = 0;
    int32_t end = 0;   // slot after the newest one
    int first = 0; // rows of the first and last point drawn
    int last = 0;
    int lo = 0;    // lowest and highest row
    int hi = 0;
    int covLo = 1; // rows the run's own segments cover (empty when covLo > covHi)
    int covHi = 0;
};

// The level, at most `top`, of the largest block of `envelope` ending below slot `end` (a
// multiple of the smallest block) that starts at `lo` or later.
int largestInside(int top, int32_t end, int32_t lo)
{
    int level = 0;
    while (level < top && (end & (TrackEnvelope::blockSize(level + 1) - 1)) == 0 &&
           end - TrackEnvelope::blockSize(level + 1) >= lo)
        ++level;
    return level;
}

// The same among the blocks without a flag, -1 when there is none: a block without a flag
// has none in its halves, so the first such block down from the largest is the one.
int largestClean(const TrackEnvelope& envelope, int32_t end, int32_t lo)
{
    if (end - TrackEnvelope::blockSize(0) < lo)
        return -1;
    int level = largestInside(envelope.levels() - 1, end, lo);
    while (level >= 0 && envelope.flags(level, (end >> (TrackEnvelope::kBaseShift + level)) - 1) != 0)
        --level;
    return level;
}

// Whether the half-open step from row `from` to row `to` covers row p.
bool stepCovers(int from, int to, int p)
{
    return from < to ? from <= p && p < to : to < p && p <= from;
}

class DecimatingSink final : public CurveSink {
public:
    DecimatingSink(Canvas& canvas, bool digital, const TrackEnvelope* envelope = nullptr,
                   const double* values = nullptr, RowOf row = {})
        : CurveSink(canvas, digital), m_onePixelPen(canvas.pen().width <= 1), m_envelope(envelope),
          m_values(values), m_row(row)
    {
    }
    void point(int x, int y, bool start)
    {
        if (m_count > 0 && (x != m_x || start))
            flush(start);
        if (m_count == 0) {
            m_x = x;
            m_start = start;
            m_first = m_min = m_max = y;
            m_minAt = m_maxAt = 0;
            m_lo = 1;
            m_hi = 0;
        } else {
            // What the segment from the previous point covers: its start, not its end.
            if (y != m_last) {
                int a = y > m_last ? m_last : y + 1;
                int b = y > m_last ? y - 1 : m_last;
                m_lo = m_lo > m_hi ? a : std::min(m_lo, a);
                m_hi = std::max(m_hi, b);
            }
            if (y < m_min) {
                m_min = y;
                m_minAt = m_count;
            }
            if (y > m_max) {
                m_max = y;
                m_maxAt = m_count;
            }
        }
        if (m_hasBlock) {
            if (m_items.back().block) {
                ColumnItem run;
                run.first = run.last = run.lo = run.hi = y;
                m_items.push_back(run);
            } else {
                ColumnItem& run = m_items.back();
                if (y != run.last) {
                    int a = y > run.last ? run.last : y + 1;
                    int b = y > run.last ? y - 1 : run.last;
                    run.covLo = run.covLo > run.covHi ? a : std::min(run.covLo, a);
                    run.covHi = std::max(run.covHi, b);
                }
                run.last = y;
                run.lo = std::min(run.lo, y);
                run.hi = std::max(run.hi, y);
            }
        }
        if (m_count < int(m_raw.size()))
            m_raw[size_t(m_count)] = y;
        m_last = y;
        ++m_count;
    }

    // A block of the envelope whose points all lie on column x, in place of its samples.
    void block(int x, bool start, const ColumnItem& item)
    {
        if (m_count > 0 && (x != m_x || start))
            flush(start);
        if (m_count == 0) {
            m_x = x;
            m_start = start;
            m_first = m_row(m_values[item.end - 1]);
            m_min = item.lo;
            m_max = item.hi;
            m_lo = 1;
            m_hi = 0;
        } else {
            if (!m_hasBlock) {
                // The points so far make the column's first run, its segments its own.
                ColumnItem run;
                run.first = m_first;
                run.last = m_last;
                run.lo = m_min;
                run.hi = m_max;
                run.covLo = m_lo;
                run.covHi = m_hi;
                m_items.push_back(run);
            }
            m_min = std::min(m_min, item.lo);
            m_max = std::max(m_max, item.hi);
        }
        m_last = item.last;
        m_count += int(m_raw.size()) + 1; // more points than the raw copy holds
        m_hasBlock = true;
        m_hasRun = m_hasRun || item.level < 0;
        m_items.push_back(item);
    }

    void end()
    {
        if (m_count > 0)
            flush(true);
    }

private:
    // Draws the column held; `lineEnds` when no segment leaves its last point.
    void flush(bool lineEnds)
    {
        if (m_hasBlock) {
            flushWithBlocks(lineEnds);
            return;
        }
        std::array<int, 4> ys{};
        int n = 0;
        if (m_count <= int(m_raw.size())) {
            for (int i = 0; i < m_count; ++i)
                ys[size_t(n++)] = m_raw[size_t(i)];
        } else {
            ys[size_t(n++)] = m_first;
            bool minFirst = m_minAt <= m_maxAt;
            ys[size_t(n++)] = minFirst ? m_min : m_max;
            ys[size_t(n++)] = minFirst ? m_max : m_min;
            ys[size_t(n++)] = m_last;
        }
        bool fullCovers = m_lo <= m_last && m_last <= m_hi;
        bool addBack = lineEnds && m_onePixelPen && fullCovers && m_count > int(m_raw.size());
        drawColumn(ys, n, addBack);
    }

    // The four points of the column, then the last pixel when the points leave it out but
    // the full path covered it.
    void drawColumn(const std::array<int, 4>& ys, int n, bool addBack)
    {
        line(m_x, ys[0], m_start);
        int lo = 1;
        int hi = 0;
        for (int i = 1; i < n; ++i) {
            int from = ys[size_t(i - 1)];
            int to = ys[size_t(i)];
            if (to == from)
                continue;
            line(m_x, to, false);
            lo = std::min(lo > hi ? from : lo, to > from ? from : to + 1);
            hi = std::max(hi, to > from ? to - 1 : from);
        }
        bool drawnCovers = lo <= m_last && m_last <= hi;
        if (addBack && !drawnCovers) {
            m_canvas.moveTo(m_x, m_last);
            m_canvas.lineTo(m_x, m_last + 1);
            m_canvas.moveTo(m_x, m_last);
        }
        m_count = 0;
        m_items.clear();
        m_hasBlock = false;
        m_hasRun = false;
    }

    // A column with blocks in it: whether the path covers its last row is worked out from
    // the blocks, and the order of the lowest and highest point is chosen to match: when
    // the path leaves that row out, it is the last extreme the points reach.
    void flushWithBlocks(bool lineEnds)
    {
        bool covered = !lineEnds || lastCovered();
        bool minFirst = covered || m_last == m_max;
        std::array<int, 4> ys{m_first, minFirst ? m_min : m_max, minFirst ? m_max : m_min, m_last};
        drawColumn(ys, 4, lineEnds && covered);
    }

    // Whether the column's own segments cover the row of its last point. Only an extreme
    // row can be left out: the path ends on it without having been there before.
    bool lastCovered() const
    {
        const int p = m_last;
        if (m_min == m_max)
            return false;
        if (p != m_min && p != m_max)
            return true;
        if (m_hasRun)
            return lastCoveredBy(expandedItems());
        return lastCoveredBy(m_items);
    }

    // The column's items with each run of blocks replaced by the blocks it was made of, the
    // newest first, as they would have come one by one.
    std::vector<ColumnItem> expandedItems() const
    {
        std::vector<ColumnItem> items;
        for (const ColumnItem& it : m_items) {
            if (it.level >= 0) {
                items.push_back(it);
                continue;
            }
            for (int32_t e = it.end; e > it.index;) {
                const int level = largestClean(*m_envelope, e, it.index);
                e -= TrackEnvelope::blockSize(level);
                items.push_back(item(level, e >> (TrackEnvelope::kBaseShift + level)));
            }
        }
        return items;
    }

    bool lastCoveredBy(const std::vector<ColumnItem>& items) const
    {
        const int p = m_last;
        auto has = [p](const ColumnItem& it) { return it.lo == p || it.hi == p; };
        int k = int(items.size()) - 1;
        while (k >= 0 && items[size_t(k)].lo == p && items[size_t(k)].hi == p)
            --k;
        if (k < 0)
            return false;
        for (int j = 0; j < k; ++j) {
            if (has(items[size_t(j)]))
                return true; // that row, then a different one later on
        }
        const ColumnItem& b = items[size_t(k)];
        if (b.last != p)
            return has(b);
        if (!b.block)
            return b.covLo <= p && p <= b.covHi;
        return blockCovers(b.level, b.index, p);
    }

    // `first`: also the row of the first point drawn, which only a block that starts a
    // column needs.
    ColumnItem blockItem(int level, int32_t index, bool first = true) const
    {
        const TrackEnvelope::Block& b = m_envelope->block(level, index);
        ColumnItem it;
        it.block = true;
        it.level = level;
        it.index = index;
        it.end = (index + 1) * TrackEnvelope::blockSize(level);
        if (first)
            it.first = m_row(b.last); // drawn from the newest ring index down
        it.last = m_row(m_values[index * TrackEnvelope::blockSize(level)]);
        int a = m_row(b.min);
        int c = m_row(b.max);
        it.lo = std::min(a, c);
        it.hi = std::max(a, c);
        return it;
    }

    // Whether the segments inside a block cover row p, the row of the block's last point
    // and an extreme of its rows. At most one half needs a closer look at each level.
    bool blockCovers(int level, int32_t index, int p) const
    {
        const int32_t size = TrackEnvelope::blockSize(level);
        const int32_t s = index * size;
        if (level == 0) {
            int prev = m_row(m_values[s + size - 1]);
            for (int32_t i = s + size - 2; i >= s; --i) {
                int cur = m_row(m_values[i]);
                if (cur != prev && stepCovers(prev, cur, p))
                    return true;
                prev = cur;
            }
            return false;
        }
        const ColumnItem older = blockItem(level - 1, index * 2);
        const ColumnItem newer = blockItem(level - 1, index * 2 + 1);
        auto allP = [p](const ColumnItem& it) { return it.lo == p && it.hi == p; };
        if (!allP(older) && blockCovers(level - 1, index * 2, p))
            return true;
        if (newer.last != older.first && stepCovers(newer.last, older.first, p))
            return true;
        if (newer.lo == p || newer.hi == p) {
            if (newer.last != p)
                return true;
            return !allP(newer) && blockCovers(level - 1, index * 2 + 1, p);
        }
        return false;
    }

public:
    ColumnItem item(int level, int32_t index) const { return blockItem(level, index, false); }
    // Whole blocks over slots [from, to) with these extremes, standing in for all of them.
    ColumnItem run(int32_t from, int32_t to, double lowest, double highest) const
    {
        ColumnItem it;
        it.block = true;
        it.level = -1;
        it.index = from;
        it.end = to;
        it.last = m_row(m_values[from]);
        const int a = m_row(lowest), c = m_row(highest);
        it.lo = std::min(a, c);
        it.hi = std::max(a, c);
        return it;
    }

private:
    bool m_onePixelPen;
    const TrackEnvelope* m_envelope;
    const double* m_values;
    RowOf m_row;
    std::vector<ColumnItem> m_items;
    bool m_hasBlock = false;
    bool m_hasRun = false; // an item among m_items is a run of blocks
    std::array<int, 4> m_raw{};
    int m_count = 0;
    int m_x = 0;
    bool m_start = true;
    int m_first = 0;
    int m_last = 0;
    int m_min = 0;
    int m_max = 0;
    int m_minAt = 0;
    int m_maxAt = 0;
    int m_lo = 1; // rows the column's own segments covered so far (empty when lo > hi)
    int m_hi = 0;
};

class Painter {
public:
    Painter(Canvas& canvas, ChartModel& model, const ChartPaint& paint)
        : m_c(canvas), m_m(model), m_p(paint), m_g(model.graphRect()), m_s(model.drawScaleX()),
          m_t(model.drawScaleY())
    {
    }

    ChartPaintResult run();

private:
    Rect clearArea() const;
    void frame();
    void grid();
    void ticks();
    void zeroMarkers();
    void timeLabels();
    void tracks();
    void track(Track3& track, const Rect& area);
    template <class Sink>
    void walk(Track3& track, const Rect& area, Sink& sink, const TrackEnvelope* envelope);
    void updateTrigger(double tm)
    {
        if (m_triggerDistance != 0)
            m_trigger = TriggerState::InView;
        else if (m_trigger == TriggerState::InView && tm > m_triggerPos)
            m_trigger = TriggerState::BeforeView;
        else if (m_trigger == TriggerState::InView && tm < m_triggerPos)
            m_trigger = TriggerState::AfterView;
    }
    void trigger();
    void userStrings();
    void cursors();
    void printLabel();
    void selection();
    void tick(int x0, int y0, int x1, int y1)
    {
        m_c.moveTo(x0, y0);
        m_c.lineTo(x1, y1);
    }

    Canvas& m_c;
    ChartModel& m_m;
    const ChartPaint& m_p;
    ChartRect m_g;
    double m_s;
    double m_t;
    bool m_curvesDrawn = false;
    TriggerState m_trigger = TriggerState::InView;
    int m_triggerDistance = 0;
    double m_triggerPos = 0.0;
    long long m_samplesRead = 0;
    long long m_blocksRead = 0;
};

Rect Painter::clearArea() const
{
    Rect r = m_p.area;
    if (m_p.listShown && !m_p.printing)
        r.bottom -= m_m.listHeight();
    return r;
}

void Painter::frame()
{
    if (!m_p.printing) {
        m_c.fillRect(clearArea(), m_m.backColor());
        m_c.rectangle(toRect(m_g));
        return;
    }
    Brush old = m_c.selectBrush(Brush::solid(RGB(255, 255, 255)));
    m_c.rectangle({m_p.area.left, m_p.area.top, m_p.area.left + m_p.area.width(), m_p.area.top + m_p.area.height() - 80});
    m_c.rectangle(toRect(m_g));
    m_c.selectBrush(old);
}

void Painter::grid()
{
    Pen old = m_c.selectPen(Pen::dotted(m_m.gridColor()));
    COLORREF oldBk = m_c.setBkColor(m_m.backColor());
    BkMode oldMode = m_c.setBkMode(BkMode::Opaque);
    int top = m_m.marginTop();
    for (int k = 1; k <= 9; ++k) {
        int y = int(k * m_m.pixelsPerVDiv()) + top;
        tick(m_g.left + 1, y, m_g.right - 1, y);
        int x = int(k * m_m.pixelsPerHDiv()) + m_g.left;
        tick(x, top + 1, x, m_g.bottom - 1);
    }
    m_c.setBkMode(oldMode);
    m_c.setBkColor(oldBk);
    m_c.selectPen(old);
}

void Painter::ticks()
{
    const int L = m_g.left, R = m_g.right, B = m_g.bottom;
    const int longTick = int(5 * m_s);
    double step = m_m.pixelsPerHDiv() * 0.1;
    if (step > 0) {
        int n = int(m_g.width() / step);
        for (int j = 0; j < n; ++j) {
            int x = L + int(j * step);
            tick(x, B, x, B + (j % 5 == 0 ? longTick : int(2 * m_s)));
        }
        tick(R - 1, B, R - 1, B + longTick);
    }
    double vstep = m_m.pixelsPerVDiv() * 0.2;
    int longEvery = 5;
    if (int(4 * m_t) > vstep) {
        vstep = m_m.pixelsPerVDiv() * 0.5;
        longEvery = 2;
    }
    if (vstep > 0) {
        const int top = m_m.marginTop();
        int count = int((B - top) / vstep) + 1;
        for (int j = 0; j < count; ++j) {
            int y = int(top + j * vstep);
            if (y >= B)
                break;
            int len = j % longEvery == 0 ? longTick : int(3 * m_s);
            tick(R, y, R + len, y);
            tick(L, y, L - len, y);
        }
    }
    tick(R, B - 1, R + m_m.marginSide(), B - 1);
    tick(L, B - 1, L - m_m.marginSide(), B - 1);
}

void Painter::zeroMarkers()
{
    TrackCollection3* tracks = m_m.collection();
    if (!tracks)
        return;
    const int L = m_g.left, T = m_g.top, B = m_g.bottom;
    double a = m_p.printing ? m_s / 2 : m_s;
    double b = m_p.printing ? m_t / 2 : m_t;
    const int a5 = int(5 * a), a10 = int(10 * a), a15 = int(15 * a), a25 = int(25 * a);
    const int b5 = int(5 * b), b10 = int(10 * b);
    Pen oldPen = m_c.selectPen(Pen::solid(m_m.graphColor()));
    Brush oldBrush = m_c.brush();
    for (Track3* t : tracks->drawOrder()) {
        double perPixel = t->scale() / double(m_g.height());
        int y0 = B - px((t->offset() - t->min()) / perPixel);
        std::vector<Point> pts;
        ChartRect hit;
        if (y0 > B) {
            pts = {{L - a25, B}, {L - a5, B}, {L - a15, B + b10}, {L - a25, B}};
            hit = {L - a25, B, L - a5, B + b10};
        } else if (y0 < T) {
            pts = {{L - a25, T}, {L - a5, T}, {L - a15, T - b10}, {L - a25, T}};
            hit = {L - a25, T - b10, L - a5, T};
        } else {
            pts = {{L - a5, y0}, {L - a10, y0 - b5}, {L - a25, y0 - b5}, {L - a25, y0 + b5}, {L - a10, y0 + b5}, {L - a5, y0}};
            hit = {L - a25, y0 - b5, L - a5, y0 + b5};
        }
        m_c.selectBrush(Brush::solid(t->color()));
        m_c.polygon(pts);
        if (m_p.storeMarkerRects)
            t->setZeroMarkRect(hit);
    }
    m_c.selectBrush(oldBrush);
    m_c.selectPen(oldPen);
}

void Painter::timeLabels()
{
    Track3* first = m_m.track(0);
    if (!first)
        return;
    int index = m_m.newestShownIndex(*first);
    if (index < 0)
        return;
    double xs = m_m.xScale() != 0.0f ? double(m_m.xScale()) : 1.0;
    double right = first->timeAt(index);
    // Ten divisions are the view range; ten times a tenth of it would leave rounding noise
    // ("-1.13687e-13" for a left edge at 0).
    double left = right - m_m.viewRange();
    const int B = m_g.bottom, side = m_m.marginSide();
    const int w = int(80 * m_s), gap = int(30 * m_s);
    const int top = B + int(5 * m_t), bottom = B + int(25 * m_t);
    m_c.save();
    m_c.setBkMode(BkMode::Transparent);
    if (!m_p.printing) {
        m_c.selectFont(Font::stockVariable());
        m_c.setTextColor(m_m.graphColor());
    }
    int l = m_g.left - side - gap;
    m_c.drawText({l, top, l + w, bottom}, cformat("%g", left / xs), DT_CENTER);
    int r = m_g.right + side + gap;
    m_c.drawText({r - w, top, r, bottom}, cformat("%g", right / xs), DT_CENTER);
    m_c.restore();
}

void Painter::tracks()
{
    TrackCollection3* collection = m_m.collection();
    if (!collection || m_m.viewRange() == 0.0)
        return;
    ChartRect plot = m_m.plotRect();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    m_curvesDrawn = true;
    m_triggerDistance = 0;
    m_triggerPos = double(m_m.triggerPos());
    Rect area = toRect(plot);
    m_c.save();
    m_c.intersectClipRect(area);
    for (Track3* t : collection->drawOrder()) {
        if (t->show() != 0)
            track(*t, area);
    }
    m_c.restore();
}

// From the newest shown sample back through the ring until the left edge, a sample
// older than the one before it, or the oldest stored sample.
void Painter::track(Track3& t, const Rect& area)
{
    m_c.selectPen(Pen::solid(t.color(), m_p.printing ? 5 : 1));
    m_c.selectBrush(Brush::solid(t.color()));
    const bool digital = t.digitalView() == 1;
    if (m_p.decimate) {
        // The envelope stands in for whole blocks of samples where a one-pixel curve is
        // drawn without a circle at every sample.
        const TrackEnvelope* envelope = nullptr;
        if (m_p.envelope && !m_p.printing && m_m.viewAcquisitions() != 1)
            envelope = t.envelope();
        RowOf row{t.min() - t.offset(), t.scale() / area.height(), area.bottom};
        DecimatingSink sink(m_c, digital, envelope, t.values(), row);
        walk(t, area, sink, envelope);
    } else {
        EverySegmentSink sink(m_c, digital);
        walk(t, area, sink, nullptr);
    }
}

template <class Sink>
void Painter::walk(Track3& t, const Rect& area, Sink& sink, const TrackEnvelope* envelope)
{
    const int W = area.width(), H = area.height(), Y = area.bottom, left = area.left;
    const double timePerPixel = m_m.viewRange() / W;
    const double valuePerPixel = t.scale() / H;
    const double base = t.min() - t.offset();
    const double r = m_p.printing ? m_m.drawScaleX() * 0.25 : m_m.drawScaleX();
    const int r2 = int(2 * r), r3 = int(3 * r);
    const bool points = m_m.viewAcquisitions() == 1;
    const bool digital = t.digitalView() == 1;
    const double triggerPos = m_triggerPos;
    const int32_t trackDim = t.dimBuffer();
    const double* times = t.times();
    const double* values = t.values();
    const int topLevel = envelope ? envelope->levels() - 1 : -1;

    const Track3* ref = t.wrapped() && m_m.track(0) ? m_m.track(0) : &t;
    const int index = m_m.newestShownIndex(*ref);
    const double tEnd = t.timeAt(index);
    m_trigger = TriggerState::InView;
    updateTrigger(tEnd);

    int prevDx = 0;
    bool drawing = false; // the previous sample was drawn, so this one continues its line
    int drawnDx = 0;      // where the previous drawn point lies
    int drawnY = 0;
    Point circle{INT32_MIN, INT32_MIN};
    bool second = false;
    // A column whose slots are known: [lo, hi] all fall on column dx and the slot below lo
    // does not, their times run forward and the trigger time is not among them. Inside it a
    // block fits when it has no flag and starts at lo or later, which is what its first
    // time would say, so neither that time nor the slot above the block is read. Those
    // reads, a cache line each in rings far larger than the cache, were what a zoomed-out
    // view of many samples spent its time on.
    struct KnownColumn {
        int32_t lo = 0;
        int32_t hi = -1; // empty
        int dx = 0;
        double newest = 0.0; // time of slot hi
        bool has(int32_t i) const { return i >= lo && i <= hi; }
    } known;
    auto inColumn = [&](int32_t j, int dx) { return px((tEnd - times[j]) / timePerPixel) == dx; };
    // Slot i is the newest of column dx; its oldest is looked for from a guess, in growing
    // steps and then by halves, and the next column's edges and blocks asked for.
    auto findColumn = [&](int32_t i, int dx, int32_t low, int32_t guess) {
        known.hi = -1;
        if (topLevel < 0 || !(timePerPixel > 0.0) || dx > W || i >= trackDim)
            return;
        int32_t in = std::clamp(guess, low, i); // on the column
        int32_t out = low - 1;                  // off it, or below this pass through the ring
        if (inColumn(in, dx)) {
            for (int32_t step = 1; in > low; step *= 2) {
                const int32_t j = std::max(low, in - step);
                if (!inColumn(j, dx)) {
                    out = j;
                    break;
                }
                in = j;
            }
        } else {
            out = in;
            for (int32_t step = 1;; step *= 2) {
                const int32_t j = std::min(i, out + step);
                if (inColumn(j, dx)) {
                    in = j;
                    break;
                }
                out = j;
            }
        }
        while (in - out > 1) {
            const int32_t m = out + (in - out) / 2;
            (inColumn(m, dx) ? in : out) = m;
        }
        // The smallest block holding the whole column says whether its times run forward.
        int level = 0;
        while (level < topLevel && (in >> (TrackEnvelope::kBaseShift + level)) != (i >> (TrackEnvelope::kBaseShift + level)))
            ++level;
        if ((envelope->flags(level, i >> (TrackEnvelope::kBaseShift + level)) & TrackEnvelope::kUnordered) ||
            (triggerPos >= times[in] && triggerPos <= times[i]))
            return;
        known = {in, i, dx, times[i]};
        // The next column, about as wide, ends at slot in - 1.
        const int32_t start = in - (i - in + 1);
        if (start - TrackEnvelope::blockSize(0) < low)
            return;
        __builtin_prefetch(times + start - 1);
        __builtin_prefetch(times + start);
        __builtin_prefetch(values + start);
        __builtin_prefetch(values + start + TrackEnvelope::blockSize(0) - 1);
        __builtin_prefetch(times + in - 1);
        for (int32_t p = in & ~(TrackEnvelope::blockSize(0) - 1); p - TrackEnvelope::blockSize(0) >= start;) {
            const int l = largestInside(topLevel, p, start);
            p -= TrackEnvelope::blockSize(l);
            envelope->prefetch(l, p >> (TrackEnvelope::kBaseShift + l));
        }
    };
    // A column is guessed as wide as the one before it.
    int32_t columnStart = index;
    auto onNewColumn = [&](int32_t i, int32_t low, int dx) {
        const int32_t width = columnStart - i;
        columnStart = i;
        if (width > 0)
            findColumn(i, dx, low, i - width + 1);
        else
            known.hi = -1;
    };
    for (int i = index;; --i) {
        if (i < 0) {
            if (!t.wrapped() || second)
                break;
            second = true;
            known.hi = -1;
            i = m_m.dimBuffer() - 1;
        }
        if (second && i <= t.writeIndex())
            break;
        if constexpr (std::is_same_v<Sink, DecimatingSink>) {
            // The largest block ending here whose samples all fall on one column, in time
            // order, with no gap, NaN or trigger sample among them: one step for them all,
            // the same as walking them one by one.
            if (topLevel >= 0 && ((i + 1) & (TrackEnvelope::blockSize(0) - 1)) == 0 && i < trackDim) {
                const int32_t low = second ? t.writeIndex() + 1 : 0;
                const int dx = known.has(i) ? known.dx : px((tEnd - times[i]) / timePerPixel);
                if (dx >= prevDx && dx <= W) {
                    if (dx != prevDx)
                        onNewColumn(i, low, dx);
                    prevDx = dx;
                    if (known.has(i)) {
                        // The blocks from here down make one item: only their extremes
                        // are read.
                        int32_t p = i + 1;
                        int count = 0;
                        double lowest = __builtin_inf(), highest = -__builtin_inf();
                        for (int level; (level = largestClean(*envelope, p, known.lo)) >= 0; ++count) {
                            envelope->extremes(level, (p >> (TrackEnvelope::kBaseShift + level)) - 1, lowest, highest);
                            p -= TrackEnvelope::blockSize(level);
                        }
                        if (count > 0) {
                            updateTrigger(known.newest);
                            const ColumnItem item = sink.run(p, i + 1, lowest, highest);
                            sink.block(left + W - dx, !drawing, item);
                            drawing = true;
                            drawnDx = dx;
                            drawnY = item.last;
                            i = p;
                            m_blocksRead += count;
                            continue;
                        }
                    } else {
                        int fit = -1;
                        int32_t fitStart = 0;
                        // From the smallest block up: a block fits only if the newer half
                        // of it does, so the first that does not ends the search.
                        for (int level = 0; level <= topLevel; ++level) {
                            const int32_t size = TrackEnvelope::blockSize(level);
                            if (((i + 1) & (size - 1)) != 0)
                                break;
                            const int32_t s = i + 1 - size;
                            if (s < low)
                                break;
                            const TrackEnvelope::Block& k = envelope->block(level, s >> (TrackEnvelope::kBaseShift + level));
                            const double oldest = k.firstTime;
                            if (k.flags != 0 || (triggerPos >= oldest && triggerPos <= times[i]) ||
                                px((tEnd - oldest) / timePerPixel) != dx)
                                break;
                            fit = level;
                            fitStart = s;
                        }
                        if (fit >= 0) {
                            // The samples under the next block down are read next, one by
                            // one where a column ends among them: ask for them all at once.
                            const int32_t ahead = std::max(low, fitStart - TrackEnvelope::blockSize(0));
                            for (int32_t p = ahead; p <= fitStart; p += 8) {
                                __builtin_prefetch(times + p);
                                __builtin_prefetch(values + p);
                            }
                            for (int level = 0; level <= topLevel; ++level) {
                                const int32_t size = TrackEnvelope::blockSize(level);
                                if ((fitStart & (size - 1)) != 0 || fitStart - size < low)
                                    break;
                                envelope->prefetch(level, (fitStart - size) >> (TrackEnvelope::kBaseShift + level));
                            }
                            updateTrigger(times[i]);
                            const ColumnItem item = sink.item(fit, fitStart >> (TrackEnvelope::kBaseShift + fit));
                            sink.block(left + W - dx, !drawing, item);
                            drawing = true;
                            drawnDx = dx;
                            drawnY = item.last;
                            i = fitStart;
                            ++m_blocksRead;
                            continue;
                        }
                    }
                }
            }
        }
        const double v = t.valueAt(i);
        const double tm = t.timeAt(i);
        ++m_samplesRead;
        updateTrigger(tm);
        int dx = px((tEnd - tm) / timePerPixel);
        if (dx < prevDx)
            break;
        if constexpr (std::is_same_v<Sink, DecimatingSink>) {
            if (dx != prevDx && i < trackDim)
                onNewColumn(i, second ? t.writeIndex() + 1 : 0, dx);
        }
        prevDx = dx;
        // Only a trigger sample inside the view is marked over itself: the one left of the
        // edge would put the mark in the margin or off the window, and because the distance
        // carries over to the next track it would also override that track's "before".
        if (tm == triggerPos && dx <= W)
            m_triggerDistance = dx;
        int y = Y - px((v - base) / valuePerPixel);
        const bool edge = dx > W;
        if (edge) {
            // Straight lines end where they cross the left edge; steps keep their value.
            if (!digital && drawing)
                y = drawnY + px(double(y - drawnY) * double(W - drawnDx) / double(dx - drawnDx));
            dx = W;
        }
        if (v == kGapValue) {
            if (drawing)
                sink.end();
            drawing = false;
        } else {
            const int x = left + W - dx;
            sink.point(x, y, !drawing);
            drawing = true;
            drawnDx = dx;
            drawnY = y;
            // Points drawn twice at one place cover the same pixels once.
            if (points && (!edge || t.wrapped()) && !(m_p.decimate && circle == Point{x, y})) {
                m_c.ellipse({x - r2, y - r2, x + r3, y + r3});
                circle = {x, y};
            }
        }
        if (edge)
            break;
    }
    sink.end();
}

void Painter::trigger()
{
    if (!m_m.triggerBar() || m_m.tracksNo() == 0 || !m_curvesDrawn)
        return;
    const int T = m_g.top, B = m_g.bottom;
    int x = m_g.right - m_triggerDistance;
    int id = kBmpTriggerInView;
    if (m_trigger == TriggerState::BeforeView) {
        x = m_g.left;
        id = kBmpTriggerBefore;
    } else if (m_trigger == TriggerState::AfterView) {
        x = m_g.right;
        id = kBmpTriggerAfter;
    }
    m_c.drawBitmap(x - 6, T - 9, chartBitmap(id));
    for (int y = T, k = 0; y < B; y += 2, ++k)
        m_c.fillRect({x, y, x + 1, std::min(y + 2, B)}, k % 2 == 0 ? kTriggerLineColor : m_m.backColor());
}

void Painter::userStrings()
{
    if (!m_m.viewUserString() || m_m.userStrings().empty())
        return;
    const Rect ref = m_p.stringArea.isEmpty() ? clearArea() : m_p.stringArea;
    const double sx = m_m.drawScaleX(), sy = m_m.drawScaleY();
    m_c.save();
    m_c.selectFont(Font::stockVariable());
    m_c.setBkMode(BkMode::Transparent);
    for (const DescString3* s : m_m.userStrings()) {
        int align = s->align();
        if (align < 1 || align > 4)
            align = 1;
        bool fromRight = align == 2 || align == 4;
        bool fromBottom = align == 3 || align == 4;
        // The distances grow with the drawing scale, the edges are where they are: scaling
        // an edge too would put every right or bottom string off a printed page.
        int x = fromRight ? ref.right - px(s->posX() * sx) : px(s->posX() * sx);
        int y = fromBottom ? ref.bottom - px(s->posY() * sy) : px(s->posY() * sy);
        m_c.setTextAlign((fromRight ? TA_RIGHT : TA_LEFT) | (fromBottom ? TA_BOTTOM : TA_TOP));
        m_c.setTextColor(s->color());
        m_c.textOut(x, y, toAnsi(s->string()));
    }
    m_c.restore();
}

void Painter::cursors()
{
    if (!m_p.cursors || m_p.printing || !m_m.measureBar())
        return;
    Pen old = m_c.selectPen(Pen::solid(m_m.graphColor()));
    const std::pair<CursorId, int> order[] = {
        {kBlueCursor, kBmpBlueCursor}, {kRedCursor, kBmpRedCursor}, {kHorzCursor, kBmpHorzCursor}};
    for (auto [id, bmp] : order) {
        const MeasureCursor& c = m_m.cursor(id);
        m_c.drawBitmap(c.marker.left, c.marker.top, chartBitmap(bmp));
        m_c.rectangle(toRect(c.line));
    }
    m_c.selectPen(old);
}

void Painter::printLabel()
{
    if (!m_p.printing)
        return;
    double xs = m_m.xScale() != 0.0f ? double(m_m.xScale()) : 1.0;
    int k = printFontScale(m_p.dpi);
    m_c.save();
    m_c.selectFont(m_c.font().enlarged(k, k).withWeight(400));
    m_c.setBkMode(BkMode::Transparent);
    m_c.setTextAlign(TA_LEFT | TA_TOP);
    m_c.textOut(m_g.left - m_m.marginSide(), m_g.bottom + int(5 * m_t) + 100,
                cformat("t/div : %.03f", m_m.timePerDivision() / xs));
    m_c.restore();
}

void Painter::selection()
{
    if (!m_p.selection)
        return;
    Pen oldPen = m_c.selectPen(Pen::solid(m_m.graphColor()));
    Brush oldBrush = m_c.selectBrush(Brush::null());
    m_c.rectangle(m_p.selection->normalized());
    m_c.selectBrush(oldBrush);
    m_c.selectPen(oldPen);
}

ChartPaintResult Painter::run()
{
    m_c.selectPen(Pen::solid(m_m.graphColor()));
    m_c.selectBrush(Brush::solid(m_m.backColor()));
    frame();
    if (m_m.grid())
        grid();
    ticks();
    if (m_m.viewTrackMarkers())
        zeroMarkers();
    const AxisPaint axes{m_p.printing, m_p.dpi};
    if (m_m.viewAxes()) {
        drawValueAxis(m_c, m_m, axes);
        drawTimeAxis(m_c, m_m, axes);
    } else {
        timeLabels();
    }
    tracks();
    trigger();
    if (m_m.viewLegend())
        drawLegend(m_c, m_m, axes);
    userStrings();
    cursors();
    printLabel();
    selection();
    return {m_trigger, m_triggerDistance, m_samplesRead, m_blocksRead};
}

} // namespace

int printFontScale(int dpi)
{
    return std::max(1, int(4.0 * 96.0 / std::max(dpi, 1) + 0.5));
}

ChartPaint ChartRender::windowPaint(const ChartModel& model)
{
    ChartPaint p;
    p.area = {0, 0, model.clientWidth(), model.clientHeight()};
    p.listShown = model.viewList() != 0;
    if (model.viewTimePosBar() != 0)
        p.slider = toRect(model.sliderRect());
    return p;
}

namespace {

// Everything a frame is drawn from, as bytes: two keys are equal only when the frames are.
class FrameKey {
public:
    template <class T>
    void add(const T& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        m_bytes.insert(m_bytes.end(), p, p + sizeof(T));
    }
    void add(const std::u16string& s)
    {
        add(s.size());
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        m_bytes.insert(m_bytes.end(), p, p + s.size() * sizeof(char16_t));
    }
    void add(const Rect& r) { add(std::array<int, 4>{r.left, r.top, r.right, r.bottom}); }
    void add(const ChartRect& r) { add(std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}); }
    std::vector<unsigned char>& bytes() { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};

void addTrack(FrameKey& k, const Track3& t)
{
    k.add(&t);
    k.add(t.dataRevision());
    k.add(t.name());
    k.add(t.um());
    k.add(t.note());
    k.add(t.color());
    k.add(std::array<double, 5>{t.min(), t.max(), t.offset(), t.scale(), t.minValue()});
    k.add(t.maxValue());
    k.add(std::array<int32_t, 5>{t.dimBuffer(), t.samplesNum(), t.writeIndex(), t.digitalView(), t.show()});
    k.add(std::array<bool, 3>{t.wrapped(), t.empty(), t.autoFit()});
    k.add(t.zeroMarkRect());
}

std::vector<unsigned char> frameKey(const Canvas& target, const ChartModel& m, const ChartPaint& p)
{
    FrameKey k;
    const Size size = target.size();
    k.add(std::array<int, 2>{size.cx, size.cy});
    k.add(p.area);
    k.add(std::array<bool, 8>{p.printing, p.offscreen, p.cursors, p.listShown, p.decimate, p.envelope,
                              p.storeMarkerRects, p.selection.has_value()});
    k.add(p.slider);
    k.add(p.stringArea);
    k.add(p.selection.value_or(Rect{}));
    k.add(p.dpi);

    k.add(std::array<double, 10>{m.viewRange(), m.timePerDivision(), double(m.xScale()), double(m.triggerPos()),
                                 m.divPerTrack(), m.textScale(), m.drawScaleX(), m.drawScaleY(), m.pixelsPerHDiv(),
                                 m.pixelsPerVDiv()});
    k.add(std::array<int32_t, 24>{m.startViewIndex(), m.dimBuffer(), m.autoscale(), m.splitTracks(), m.viewList(),
                                  m.viewTimePosBar(), m.listHeight(), m.grid(), m.viewAcquisitions(),
                                  m.viewTrackMarkers(), m.viewUserString(), m.triggerBar(), m.measureBar(),
                                  m.viewAxes(), m.viewLegend(), m.viewMeasurements(), m.marginSide(),
                                  m.marginLabel(), m.marginTop(), m.clientWidth(), m.clientHeight(), m.hDivisions(),
                                  m.vDivisions(), m.sliderPos()});
    k.add(std::array<OleColor, 3>{m.backColor(), m.gridColor(), m.graphColor()});
    k.add(m.printing());
    k.add(m.timeUnit());
    for (const ChartRect& r : {m.graphRect(), m.listRect(), m.sliderRect(), m.splitterRect()})
        k.add(r);
    for (CursorId id : {kBlueCursor, kRedCursor, kHorzCursor}) {
        k.add(m.cursor(id).marker);
        k.add(m.cursor(id).line);
    }
    k.add(m.userStrings().size());
    for (const DescString3* s : m.userStrings()) {
        k.add(s->string());
        k.add(std::array<int32_t, 4>{s->posX(), s->posY(), s->align(), int32_t(s->color())});
    }
    if (const TrackCollection3* tracks = m.collection()) {
        k.add(tracks->count());
        k.add(tracks->selectedIndex());
        for (int32_t i = 0; i < tracks->count(); ++i)
            addTrack(k, *tracks->at(i));
        for (const Track3* t : tracks->drawOrder())
            k.add(t);
    }
    return std::move(k.bytes());
}

} // namespace

ChartPaintResult ChartRender::paint(Canvas& target, ChartModel& model, const ChartPaint& paint, ChartFrameCache& cache)
{
    ChartPaint offscreen = paint;
    offscreen.offscreen = true;
    std::vector<unsigned char> key = frameKey(target, model, offscreen);
    const int w = paint.area.width(), h = paint.area.height();
    const bool hit = cache.m_frame && key == cache.m_key;
    if (!hit) {
        // A new bitmap each time, as an uncached paint starts from.
        cache.m_key.clear();
        cache.m_frame = target.createOffscreen(w, h);
        if (!cache.m_frame)
            return ChartRender::paint(target, model, offscreen);
        ChartPaint inBitmap = offscreen;
        inBitmap.area = {0, 0, w, h};
        cache.m_result = Painter(*cache.m_frame, model, inBitmap).run();
        // Painting moves the zero markers' rectangles: the key is what the frame now shows.
        cache.m_key = frameKey(target, model, offscreen);
    }
    target.save();
    if (!paint.printing && !paint.slider.isEmpty())
        target.excludeClipRect(paint.slider);
    target.copyFrom(*cache.m_frame, paint.area.left, paint.area.top);
    target.restore();
    ChartPaintResult result = cache.m_result;
    result.fromCache = hit;
    return result;
}

ChartPaintResult ChartRender::paint(Canvas& target, ChartModel& model, const ChartPaint& paint)
{
    target.save();
    if (!paint.printing && !paint.slider.isEmpty())
        target.excludeClipRect(paint.slider);
    ChartPaintResult result;
    if (paint.offscreen) {
        std::unique_ptr<Canvas> bitmap = target.createOffscreen(paint.area.width(), paint.area.height());
        ChartPaint inBitmap = paint;
        inBitmap.area = {0, 0, paint.area.width(), paint.area.height()};
        result = Painter(*bitmap, model, inBitmap).run();
        target.copyFrom(*bitmap, paint.area.left, paint.area.top);
    } else {
        result = Painter(target, model, paint).run();
    }
    target.restore();
    return result;
}

} // namespace kym
