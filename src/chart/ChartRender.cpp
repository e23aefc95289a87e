#include "chart/ChartRender.h"

#include "chart/AnsiText.h"
#include "chart/ChartAxes.h"
#include "chart/ChartBitmaps.h"

#include "platform/sys/CNum.h"

#include <array>
#include <cmath>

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

class DecimatingSink final : public CurveSink {
public:
    DecimatingSink(Canvas& canvas, bool digital)
        : CurveSink(canvas, digital), m_onePixelPen(canvas.pen().width <= 1)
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
        if (m_count < int(m_raw.size()))
            m_raw[size_t(m_count)] = y;
        m_last = y;
        ++m_count;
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
        bool fullCovers = m_lo <= m_last && m_last <= m_hi;
        bool drawnCovers = lo <= m_last && m_last <= hi;
        if (lineEnds && m_onePixelPen && fullCovers && !drawnCovers && m_count > int(m_raw.size())) {
            m_canvas.moveTo(m_x, m_last);
            m_canvas.lineTo(m_x, m_last + 1);
            m_canvas.moveTo(m_x, m_last);
        }
        m_count = 0;
    }

    bool m_onePixelPen;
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
    void walk(Track3& track, const Rect& area, Sink& sink);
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
        DecimatingSink sink(m_c, digital);
        walk(t, area, sink);
    } else {
        EverySegmentSink sink(m_c, digital);
        walk(t, area, sink);
    }
}

template <class Sink>
void Painter::walk(Track3& t, const Rect& area, Sink& sink)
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
    for (int i = index;; --i) {
        if (i < 0) {
            if (!t.wrapped() || second)
                break;
            second = true;
            i = m_m.dimBuffer() - 1;
        }
        if (second && i <= t.writeIndex())
            break;
        const double v = t.valueAt(i);
        const double tm = t.timeAt(i);
        updateTrigger(tm);
        int dx = px((tEnd - tm) / timePerPixel);
        if (dx < prevDx)
            break;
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
    return {m_trigger, m_triggerDistance};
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
