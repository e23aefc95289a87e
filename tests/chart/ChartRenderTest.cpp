// Geometry of the chart's drawing on the recording canvas: ticks, zero markers, gaps,
// steps, the trigger mark, cursors and user strings.
#include "ChartPaintFixture.h"

#include "chart/ChartAxes.h"
#include "chart/ChartBitmaps.h"

#include <algorithm>
#include <array>

namespace kym {
namespace {

using test::countColour;
using test::PaintedChart;
using test::Sample;

// Keeps the LineTo calls made with a pen of the given colour, in the order they were drawn. Grid,
// ticks and curves share one call list, so the tests pass a track's colour to get that track's
// segments alone. Several of them index the result and rely on the drawing order. A curve runs
// from the newest sample back to the oldest, so element 0 is its rightmost segment.
std::vector<CanvasCall> lines(const RecordingCanvas& c, COLORREF penColour)
{
    std::vector<CanvasCall> out;
    for (const CanvasCall& call : c.calls(CanvasOp::LineTo))
        if (call.pen.color == penColour)
            out.push_back(call);
    return out;
}

// Compares every pixel, so a mark that is shifted by one pixel, clipped or drawn over fails as
// surely as the wrong picture. (x, y) is where the top left corner of the bitmap should be.
bool bitmapAt(const RasterCanvas& c, int x, int y, const Bitmap& bmp)
{
    for (int j = 0; j < bmp.height(); ++j)
        for (int i = 0; i < bmp.width(); ++i)
            if (c.pixel(x + i, y + j) != bmp.pixel(i, j))
                return false;
    return true;
}

TEST(ChartRender, WindowPaintGoesThroughOneBitmapCopiedOnceAndKeepsOutOfTheSlider)
{
    PaintedChart c(600, 400);
    c.model.putViewTimePosBar(1);
    auto canvas = c.paint(ChartRender::windowPaint(c.model));
    auto made = canvas->calls(CanvasOp::CreateOffscreen);
    // Exactly one bitmap, as large as the window, and one copy to its origin: a second copy would
    // show the window half painted in between.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].size, (Size{600, 400}));
    auto copies = canvas->calls(CanvasOp::CopyFrom);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].to, (Point{0, 0}));
    auto excluded = canvas->calls(CanvasOp::ExcludeClipRect);
    ASSERT_EQ(excluded.size(), 1u);
    const ChartRect& s = c.model.sliderRect();
    EXPECT_EQ(excluded[0].rect, (Rect{s.left, s.top, s.right, s.bottom}));
    // Nothing but the copy reaches the window itself.
    for (const CanvasCall& call : canvas->calls()) {
        // Surface 0 is the window. Only state, clipping, the creation of the bitmap and the copy
        // may name it, so any line or fill drawn straight to the window fails here and is printed
        // by describe().
        if (call.surface == 0) {
            EXPECT_TRUE(call.op == CanvasOp::Save || call.op == CanvasOp::Restore || call.op == CanvasOp::ExcludeClipRect ||
                        call.op == CanvasOp::CreateOffscreen || call.op == CanvasOp::CopyFrom)
                << describe(call);
        }
    }
}

TEST(ChartRender, BottomEdgeCarriesTenTicksPerDivisionEveryFifthLong)
{
    PaintedChart c(1060, 400); // graph 1000 pixels wide: 100 per division
    ASSERT_EQ(c.model.pixelsPerHDiv(), 100.0);
    auto canvas = c.paintDirect();
    const int B = c.g().bottom;
    std::vector<std::pair<int, int>> ticks; // x, length
    // A tick is told from the grid by its shape: vertical, starting on the graph's bottom edge and
    // going down out of it.
    for (const CanvasCall& l : canvas->calls(CanvasOp::LineTo))
        if (l.from.y == B && l.to.x == l.from.x && l.to.y > B)
            ticks.push_back({l.from.x, l.to.y - B});
    // Ten divisions of ten ticks make 100, and one more closes the scale at the right edge.
    ASSERT_EQ(ticks.size(), 101u);
    for (int j = 0; j < 100; ++j) {
        // 100 pixels per division and ten ticks give a step of 10 pixels from the left edge at 30,
        // so tick 7 is at x 100. Ticks 0, 5, 10 and so on are 5 pixels long, the others 2.
        EXPECT_EQ(ticks[size_t(j)].first, 30 + 10 * j) << j;
        EXPECT_EQ(ticks[size_t(j)].second, j % 5 == 0 ? 5 : 2) << j;
    }
    // The graph covers x 30 up to but not including 1030. The closing tick therefore stands on the
    // last column, 1029, and not at 1030 where the step of 10 would put it.
    EXPECT_EQ(ticks.back(), (std::pair<int, int>{1029, 5}));
}

TEST(ChartRender, SideTicksEveryFifthOrEverySecondLongWhenDivisionsAreSmall)
{
    struct Row {
        const char* name;
        int height;
        int count;  // ticks on each side besides the one at the bottom
        int second; // y of the second tick
        int longEvery;
    };
    // The height of the graph is the window's less 40. At 400 that is 360 pixels, 36 per division:
    // five ticks each, 7.2 apart, put the second at 10 + 7 = 17. At 90 it is 50 pixels, 5 per
    // division: only two ticks fit, 2.5 apart, and the second is at 10 + 2 = 12. The fraction is
    // cut off, not rounded.
    const Row rows[] = {
        {"36 pixels per division: fifths", 400, 50, 17, 5},
        {"5 pixels per division: halves", 90, 20, 12, 2},
    };
    for (const Row& r : rows) {
        PaintedChart c(600, r.height);
        auto canvas = c.paintDirect();
        const int L = c.g().left, R = c.g().right, B = c.g().bottom;
        std::vector<CanvasCall> right, left;
        for (const CanvasCall& l : canvas->calls(CanvasOp::LineTo)) {
            // The tick on the graph's last row is left out of the count, because it does not
            // follow the spacing of the others. It is looked for by itself below.
            if (l.from.y != l.to.y || l.from.y == B - 1)
                continue;
            if (l.from.x == R && l.to.x > R)
                right.push_back(l);
            if (l.from.x == L && l.to.x < L)
                left.push_back(l);
        }
        ASSERT_EQ(right.size(), size_t(r.count)) << r.name;
        ASSERT_EQ(left.size(), size_t(r.count)) << r.name;
        EXPECT_EQ(right[1].from.y, r.second) << r.name;
        for (int j = 0; j < r.count; ++j) {
            int len = j % r.longEvery == 0 ? 5 : 3;
            // The two sides mirror each other: right ticks grow to larger x and left ticks to
            // smaller x, with the same length at the same index. A tick that starts a division is
            // 5 long, the others 3.
            EXPECT_EQ(right[size_t(j)].to.x - R, len) << r.name << " " << j;
            EXPECT_EQ(L - left[size_t(j)].to.x, len) << r.name << " " << j;
        }
        // The long tick at the bottom row of the graph reaches across the side margin.
        bool bottomTick = false;
        for (const CanvasCall& l : canvas->calls(CanvasOp::LineTo))
            bottomTick |= l.from == Point{R, B - 1} && l.to == Point{R + 5, B - 1};
        EXPECT_TRUE(bottomTick) << r.name;
    }
}

TEST(ChartRender, ZeroMarkerIsAnArrowInsideTheWindowAndATriangleOutside)
{
    struct Row {
        const char* name;
        double min, max;
        std::vector<Point> polygon;
        ChartRect hit;
    };
    // graphRect (30, 10, 570, 370): 360 pixels for a window of 10 value units.
    const Row rows[] = {
        {"inside", -1, 9, {{25, 334}, {20, 329}, {5, 329}, {5, 339}, {20, 339}, {25, 334}}, {5, 329, 25, 339}},
        {"below", 1, 11, {{5, 370}, {25, 370}, {15, 380}, {5, 370}}, {5, 370, 25, 380}},
        {"above", -11, -1, {{5, 10}, {25, 10}, {15, 0}, {5, 10}}, {5, 0, 25, 10}},
    };
    for (const Row& r : rows) {
        PaintedChart c;
        Track3& t = c.add({});
        t.setRange(r.min, r.max);
        t.putShow(0); // hidden tracks keep their marker
        auto canvas = c.paintDirect();
        auto polys = canvas->calls(CanvasOp::Polygon);
        ASSERT_EQ(polys.size(), 1u) << r.name;
        EXPECT_EQ(polys[0].points, r.polygon) << r.name;
        EXPECT_EQ(polys[0].brush, Brush::solid(t.color())) << r.name;
        EXPECT_EQ(polys[0].pen, Pen::solid(c.model.graphColor())) << r.name;
        // Painting also stores where the marker went, so the rectangle is valid only after a
        // paint. The mouse needs it to match what is on screen.
        EXPECT_EQ(t.zeroMarkRect(), r.hit) << r.name;
    }
}

TEST(ChartRender, TopmostMarkerIsTheSelectedTrackDrawnLast)
{
    PaintedChart c;
    Track3& a = c.add({});
    Track3& b = c.add({});
    // Equal ranges put both markers in the same place, so the drawing order alone decides which of
    // them is seen.
    a.setRange(-1, 9);
    b.setRange(-1, 9);
    c.model.collection()->select(1);
    auto canvas = c.paintDirect();
    auto polys = canvas->calls(CanvasOp::Polygon);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(polys[1].brush.color, b.color());
}

TEST(ChartRender, GapValueBreaksTheLineUntilTheNextSample)
{
    PaintedChart c;
    std::vector<Sample> s;
    for (int t = 0; t <= 9; ++t)
        s.push_back({double(t), t == 5 ? kGapValue : 1.0});
    Track3& t = c.add(s);
    // Plain lines between samples. With steps there would be vertical segments too, and the pixel
    // counts below would not hold.
    t.putDigitalView(0);
    t.setRange(0, 2);
    c.model.putViewRange(9);
    auto canvas = c.paintDirect();
    // The same arithmetic as the drawing: units per pixel first, then the division, then the cut
    // to a whole number. Another order could round differently and miss the row by one pixel.
    const int y = c.plot().bottom - int(1.0 / (2.0 / c.plot().height()));
    const int x6 = c.xOf(9, 6), x4 = c.xOf(9, 4);
    auto moves = canvas->calls(CanvasOp::MoveTo);
    bool resumed = false;
    // The curve is drawn from right to left, so after the gap at time 5 the pen has to be set down
    // again on sample 4. Without that move a line would run from 6 to 4 across the gap.
    for (const CanvasCall& m : moves)
        resumed |= m.to == Point{x4, y};
    EXPECT_TRUE(resumed) << canvas->dump();
    // The range takes in x6 itself. The line coming from sample 7 ends there, and LineTo leaves
    // its end point unpainted.
    EXPECT_EQ(countColour(*canvas, {x4 + 1, y, x6, y + 1}, t.color()), 0);
    EXPECT_EQ(countColour(*canvas, {x6 + 1, y, c.xOf(9, 9), y + 1}, t.color()), c.xOf(9, 9) - x6 - 1);
    // The oldest sample ends the line, and a line leaves out its end point.
    EXPECT_EQ(countColour(*canvas, {c.xOf(9, 0), y, x4 + 1, y + 1}, t.color()), x4 - c.xOf(9, 0));
}

TEST(ChartRender, DigitalViewHoldsEachValueUntilTheNextSample)
{
    PaintedChart c;
    Track3& t = c.add({{0, 0}, {10, 5}, {20, 5}});
    t.setRange(-1, 9);
    c.model.putViewRange(20);
    auto canvas = c.paintDirect();
    const ChartRect p = c.plot();
    // The window is 10 units high and starts at -1, so a value v lies v + 1 units above the
    // bottom: 5 is six tenths of the height up, 0 is one tenth.
    auto yOf = [&](double v) { return p.bottom - int((v + 1) / (10.0 / p.height())); };
    const int x20 = c.xOf(20, 20), x10 = c.xOf(20, 10), x0 = c.xOf(20, 0);
    auto l = lines(*canvas, t.color());
    // Each interval takes two segments, drawn backwards: a vertical one at the newer sample's
    // time, from its value to the older value, then a horizontal one to the older sample's time.
    // Three samples have two intervals, hence four segments. The first vertical has no length,
    // since the values at 20 and 10 are both 5.
    ASSERT_EQ(l.size(), 4u) << canvas->dump();
    EXPECT_EQ(l[0].to, (Point{x20, yOf(5)})); // no step between equal values
    EXPECT_EQ(l[1].to, (Point{x10, yOf(5)}));
    EXPECT_EQ(l[2].from, (Point{x10, yOf(5)})); // the step at time 10
    EXPECT_EQ(l[2].to, (Point{x10, yOf(0)}));
    EXPECT_EQ(l[3].to, (Point{x0, yOf(0)}));
    // The horizontal starts on x10 and stops short of x0, which makes x10 - x0 pixels. The
    // vertical likewise paints the row of value 5 but not the row of value 0.
    EXPECT_EQ(countColour(*canvas, {x0 + 1, yOf(0), x10 + 1, yOf(0) + 1}, t.color()), x10 - x0);
    EXPECT_EQ(countColour(*canvas, {x10, yOf(5), x10 + 1, yOf(0)}, t.color()), yOf(0) - yOf(5));

    t.putDigitalView(0);
    auto straight = lines(*c.paintDirect(), t.color());
    // Without steps an interval is one sloping segment, so three samples give two.
    ASSERT_EQ(straight.size(), 2u);
    EXPECT_EQ(straight[1].from, (Point{x10, yOf(5)}));
    EXPECT_EQ(straight[1].to, (Point{x0, yOf(0)}));
}

TEST(ChartRender, RightEdgeShowsTheSampleTheViewIndexNamesThroughTheWrappedRing)
{
    struct Row {
        int startViewIndex;
        double newestShown; // the value, which is also the time, of the sample at the right edge
        size_t segments;    // back to the left edge, or to where the times run backwards
    };
    // A ring of 10 holding samples 0..14: slots hold 10..14 and 5..9, the newest in slot 4.
    // From slot 2 the walk goes on at slot 9; from slot 9 it stops at slot 4, which is newer.
    for (Row r : {Row{10, 14, 5}, Row{5, 9, 4}, Row{8, 12, 5}}) {
        PaintedChart c;
        Track3& t = c.add({});
        t.putDigitalView(0);
        c.setDimBuffer(10);
        for (int i = 0; i <= 14; ++i) {
            double v = i;
            t.addSamples(1, &v, &v);
        }
        t.setRange(0, 20);
        c.model.putViewRange(4.5);
        c.model.putStartViewIndex(r.startViewIndex);
        auto canvas = c.paintDirect();
        auto moves = canvas->calls(CanvasOp::MoveTo);
        // Grid and ticks move the pen too. The first move with the track's own colour is the start
        // of its curve.
        auto first = std::find_if(moves.begin(), moves.end(), [&](const CanvasCall& m) { return m.pen.color == t.color(); });
        ASSERT_NE(first, moves.end()) << r.startViewIndex;
        const ChartRect p = c.plot();
        EXPECT_EQ(first->to, (Point{p.right, p.bottom - int(r.newestShown / (20.0 / p.height()))})) << r.startViewIndex;
        // 4.5 time units span the width: the line to a fifth sample back is cut at the left edge.
        EXPECT_EQ(lines(*canvas, t.color()).size(), r.segments) << r.startViewIndex;
    }
}

TEST(ChartRender, TriggerMarkOverTheTriggerSampleOrAtTheEdgeItLiesBeyond)
{
    struct Row {
        const char* name;
        float pos;
        TriggerState state;
        int bitmap;
        int x; // of the mark's line
    };
    // Samples at 0, 10, ..., 100 over a view of 100: 538 pixels for 100 time units.
    const Row rows[] = {
        {"at a sample", 40.0f, TriggerState::InView, kBmpTriggerInView, 570 - int(60 / (100.0 / 538))},
        {"between samples", 45.0f, TriggerState::BeforeView, kBmpTriggerBefore, 30},
        {"before the first", -5.0f, TriggerState::BeforeView, kBmpTriggerBefore, 30},
        {"after the newest", 500.0f, TriggerState::AfterView, kBmpTriggerAfter, 570},
    };
    for (const Row& r : rows) {
        PaintedChart c;
        std::vector<Sample> s;
        for (int t = 0; t <= 100; t += 10)
            s.push_back({double(t), 4.0});
        c.add(s).setRange(0, 10);
        c.model.putViewRange(100);
        // The cursors are drawn with DrawBitmap as well. With them off, the trigger's picture is
        // the only one, which the check for an empty list at the end depends on.
        c.model.putMeasureBar(0);
        c.model.putTriggerPos(r.pos);
        auto canvas = c.paintDirect();
        EXPECT_EQ(c.lastResult.trigger, r.state) << r.name;
        EXPECT_TRUE(bitmapAt(*canvas, r.x - 6, c.g().top - 9, chartBitmap(r.bitmap))) << r.name;
        // The mark's line is broken: two yellow pixels from the top of the graph, then background.
        // The curve at value 4 of 10 runs far from the rows tested here.
        EXPECT_EQ(canvas->pixel(r.x, c.g().top), RGB(255, 255, 0)) << r.name;
        EXPECT_EQ(canvas->pixel(r.x, c.g().top + 1), RGB(255, 255, 0)) << r.name;
        EXPECT_EQ(canvas->pixel(r.x, c.g().top + 2), c.model.backColor()) << r.name;
        EXPECT_EQ(canvas->pixel(r.x, c.g().bottom - 1), c.model.backColor()) << r.name;

        c.model.putTriggerBar(0);
        EXPECT_TRUE(c.paintDirect()->calls(CanvasOp::DrawBitmap).empty()) << r.name;
    }
}

// Zoomed in, the first sample left of the view is still walked (it ends the line at the left
// edge); when it is the trigger sample the trigger lies before the view, and its mark must
// not be drawn out in the margin over the zero markers, or off the window.
TEST(ChartRender, TriggerSampleLeftOfTheViewIsBeforeTheView)
{
    struct Row {
        const char* name;
        int tracks;
        double viewRange;
        TriggerState state;
        int bitmap;
        int x;
    };
    // Samples at 0, 10, ..., 100 and the trigger at 70; 538 pixels of drawing area.
    const Row rows[] = {
        {"in view", 1, 100.0, TriggerState::InView, kBmpTriggerInView, 570 - int(30 / (100.0 / 538))},
        {"at the left edge", 1, 30.0, TriggerState::InView, kBmpTriggerInView, 570 - 538},
        {"just beyond the left edge", 1, 29.0, TriggerState::BeforeView, kBmpTriggerBefore, 30},
        {"far beyond the left edge", 1, 20.0, TriggerState::BeforeView, kBmpTriggerBefore, 30},
        {"two tracks, in view", 2, 100.0, TriggerState::InView, kBmpTriggerInView, 570 - int(30 / (100.0 / 538))},
        {"two tracks, just beyond the left edge", 2, 29.0, TriggerState::BeforeView, kBmpTriggerBefore, 30},
        {"two tracks, far beyond the left edge", 2, 20.0, TriggerState::BeforeView, kBmpTriggerBefore, 30},
    };
    for (const Row& r : rows) {
        PaintedChart c;
        std::vector<Sample> s;
        for (int t = 0; t <= 100; t += 10)
            s.push_back({double(t), 4.0});
        for (int k = 0; k < r.tracks; ++k) {
            Track3& t = c.add(s);
            t.setRange(0, 10);
            t.putColor(RGB(0, 0, 255)); // not the trigger line's yellow
        }
        c.model.putViewRange(r.viewRange);
        c.model.putMeasureBar(0);
        c.model.putTriggerPos(70.0f);
        auto canvas = c.paintDirect();
        EXPECT_EQ(c.lastResult.trigger, r.state) << r.name;
        EXPECT_TRUE(bitmapAt(*canvas, r.x - 6, c.g().top - 9, chartBitmap(r.bitmap))) << r.name;
        EXPECT_EQ(canvas->pixel(r.x, c.g().top), RGB(255, 255, 0)) << r.name;
        // Nothing yellow in the left margin, where the zero markers are.
        EXPECT_EQ(countColour(*canvas, {0, c.g().top, c.g().left, c.g().bottom}, RGB(255, 255, 0)), 0) << r.name;
    }
}

TEST(ChartRender, ZeroViewRangeDrawsMarkersButNoCurvesPointsOrTrigger)
{
    PaintedChart c;
    Track3& t = c.add({{0, 1}, {10, 2}, {20, 3}});
    // Points are switched on and cursors off, so the empty lists below are due to the zero range
    // alone. Any Ellipse would be a sample's point and any DrawBitmap the trigger's picture.
    c.model.putViewAcquisitions(1);
    c.model.putMeasureBar(0);
    c.model.putViewRange(0.0);
    auto canvas = c.paintDirect();
    EXPECT_TRUE(lines(*canvas, t.color()).empty());
    EXPECT_TRUE(canvas->calls(CanvasOp::Ellipse).empty());
    EXPECT_TRUE(canvas->calls(CanvasOp::DrawBitmap).empty());
    EXPECT_EQ(canvas->calls(CanvasOp::Polygon).size(), 1u);
    const ChartRect p = c.plot();
    EXPECT_EQ(countColour(*canvas, {p.left, p.top, p.right, p.bottom}, t.color()), 0);
}

TEST(ChartRender, HiddenTrackIsNotDrawnAndPointsFollowViewAcquisitions)
{
    PaintedChart c;
    Track3& t = c.add({{0, 1}, {50, 2}, {100, 3}});
    c.model.putViewRange(100);
    c.model.putViewAcquisitions(1);
    auto shown = c.paintDirect();
    auto circles = shown->calls(CanvasOp::Ellipse);
    ASSERT_EQ(circles.size(), 3u);
    const int x = c.xOf(100, 50);
    // The circle's box is 5 pixels wide with the sample on its middle column: from x - 2 up to but
    // not including x + 3.
    EXPECT_EQ(circles[1].rect.left, x - 2);
    EXPECT_EQ(circles[1].rect.right, x + 3);
    EXPECT_EQ(circles[1].rect.bottom - circles[1].rect.top, 5);
    EXPECT_EQ(circles[1].brush, Brush::solid(t.color()));

    t.putShow(0);
    auto hidden = c.paintDirect();
    EXPECT_TRUE(lines(*hidden, t.color()).empty());
    EXPECT_TRUE(hidden->calls(CanvasOp::Ellipse).empty());
    // Hiding a track takes away its curve and points but not its zero marker.
    EXPECT_EQ(hidden->calls(CanvasOp::Polygon).size(), 1u);
}

TEST(ChartRender, CursorsAreDrawnOnScreenWhileMeasureBarIsOnAndNeverPrinted)
{
    PaintedChart c;
    auto screen = c.paintDirect();
    auto bitmaps = screen->calls(CanvasOp::DrawBitmap);
    ASSERT_EQ(bitmaps.size(), 3u);
    const CursorId ids[] = {kBlueCursor, kRedCursor, kHorzCursor};
    const int pictures[] = {kBmpBlueCursor, kBmpRedCursor, kBmpHorzCursor};
    for (int i = 0; i < 3; ++i) {
        const MeasureCursor& m = c.model.cursor(ids[i]);
        // The pictures come in the order blue, red, horizontal, each at its marker's corner. Each
        // line is solid, so every pixel of its rectangle has the graph colour, and nothing drawn
        // later may cross it.
        EXPECT_EQ(bitmaps[size_t(i)].to, (Point{m.marker.left, m.marker.top}));
        EXPECT_TRUE(bitmapAt(*screen, m.marker.left, m.marker.top, chartBitmap(pictures[i])));
        EXPECT_EQ(countColour(*screen, {m.line.left, m.line.top, m.line.right, m.line.bottom}, c.model.graphColor()),
                  m.line.width() * m.line.height());
    }
    // A cursor the mouse moved is drawn where it is now.
    MeasureCursor& blue = c.model.cursor(kBlueCursor);
    // Marker and line are set directly, as they would be in the middle of a drag. Painting has to
    // take them as they are and not work them out again from the view.
    blue.marker = {196, 1, 205, 10};
    blue.line = {200, 11, 201, 369};
    EXPECT_EQ(c.paintDirect()->calls(CanvasOp::DrawBitmap)[0].to, (Point{196, 1}));

    ChartPaint printing;
    printing.offscreen = false;
    printing.printing = true;
    EXPECT_TRUE(c.paint(printing)->calls(CanvasOp::DrawBitmap).empty());
    c.model.putMeasureBar(0);
    EXPECT_TRUE(c.paintDirect()->calls(CanvasOp::DrawBitmap).empty());
}

TEST(ChartRender, SelectionOutlineWithTheGraphPen)
{
    PaintedChart c;
    ChartPaint p;
    p.offscreen = false;
    // The corners are given the wrong way round, as when the mouse is dragged up and to the left.
    // The outline must come out with left below right and top below bottom.
    p.selection = Rect{300, 200, 100, 50};
    auto canvas = c.paint(p);
    auto rects = canvas->calls(CanvasOp::Rectangle);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.back().rect, (Rect{100, 50, 300, 200}));
    // The null brush leaves the curves visible inside the outline. It is the last rectangle drawn,
    // so no other one covers its edges.
    EXPECT_EQ(rects.back().brush.style, BrushStyle::Null);
    EXPECT_EQ(rects.back().pen, Pen::solid(c.model.graphColor()));
}

TEST(ChartRender, UserStringsAnchorAtTheCornerTheirAlignmentNames)
{
    struct Row {
        int16_t align;
        bool list;
        Point at;
        unsigned flags;
    };
    // The offsets count from the corner that the alignment picks: 2 gives x = 600 - 10 = 590, and
    // 3 gives y = 400 - 20 = 380. The value 7 names no corner and falls back to the top left. With
    // the list shown, the bottom offset counts from 320 instead of 400, giving 300, so the text
    // stays above the list.
    const Row rows[] = {
        {1, false, {10, 20}, TA_LEFT | TA_TOP},     {2, false, {590, 20}, TA_RIGHT | TA_TOP},
        {3, false, {10, 380}, TA_LEFT | TA_BOTTOM}, {4, false, {590, 380}, TA_RIGHT | TA_BOTTOM},
        {7, false, {10, 20}, TA_LEFT | TA_TOP},     {3, true, {10, 300}, TA_LEFT | TA_BOTTOM},
    };
    for (const Row& r : rows) {
        PaintedChart c;
        c.model.addUserString(u"Ready", 10, 20, r.align);
        c.model.putUserStringColor(1, RGB(0, 192, 0));
        ChartPaint p;
        p.offscreen = false;
        p.listShown = r.list;
        auto texts = c.paint(p)->calls(CanvasOp::TextOut);
        ASSERT_EQ(texts.size(), 1u) << r.align;
        EXPECT_EQ(texts[0].text, "Ready");
        EXPECT_EQ(texts[0].to, r.at) << r.align;
        EXPECT_EQ(texts[0].textAlign, r.flags) << r.align;
        EXPECT_EQ(texts[0].textColor, RGB(0, 192, 0));
        EXPECT_EQ(texts[0].bkMode, BkMode::Transparent);
    }
    PaintedChart off;
    off.model.addUserString(u"Ready", 10, 20, 1);
    off.model.putViewUserString(0);
    EXPECT_TRUE(off.paintDirect()->calls(CanvasOp::TextOut).empty());
}

TEST(ChartRender, TimeLabelsShowTheViewsEdgesInUserUnits)
{
    PaintedChart c;
    c.add({{0, 1}, {500, 2}, {1000, 3}});
    c.model.putViewRange(400);
    c.model.putXScale(100.0f);
    auto texts = c.paintDirect()->calls(CanvasOp::DrawText);
    ASSERT_EQ(texts.size(), 2u);
    // The newest sample is at 1000 and the view spans 400, so the edges are 600 and 1000. Divided
    // by the scale of 100 they read 6 and 10.
    EXPECT_EQ(texts[0].text, "6");
    EXPECT_EQ(texts[1].text, "10");
    EXPECT_EQ(texts[0].rect, (Rect{-5, 375, 75, 395}));
    EXPECT_EQ(texts[1].rect, (Rect{525, 375, 605, 395}));
    EXPECT_EQ(texts[0].textColor, c.model.graphColor());

    // A view range that is not a multiple of ten in binary leaves no rounding noise.
    c.model.putXScale(1.0f);
    c.model.putViewRange(998);
    c.add({});
    Track3& t = *c.model.track(0);
    t.reset();
    // Values come before times: one sample of value 1 at time 998. The temporary arrays live until
    // the end of the full statement, so the pointers are valid during the call.
    t.addSamples(1, std::array<double, 1>{1.0}.data(), std::array<double, 1>{998.0}.data());
    texts = c.paintDirect()->calls(CanvasOp::DrawText);
    ASSERT_EQ(texts.size(), 2u);
    // The left edge is 998 - 998. It must read as a plain 0, not as a tiny remainder in exponent
    // form.
    EXPECT_EQ(texts[0].text, "0");
}

// The axes and the legend, off by default, on: the selected track's values at the grid
// lines in its colour and unit, times at the divisions with the unit, one legend line per
// shown track.
TEST(ChartRender, AxesAndLegendWhenAskedFor)
{
    PaintedChart c;
    Track3& a = c.add({{0, 0}, {1000, 10}});
    a.putUm(u"rpm");
    Track3& b = c.add({{0, 5}, {1000, 6}});
    b.putName(u"Torque");
    c.model.putViewRange(1000);
    const int bareLeft = c.g().left;
    auto bare = c.paintDirect()->calls(CanvasOp::DrawText);
    EXPECT_EQ(bare.size(), 2u); // the two corner times only

    c.model.putXScale(10.0f);
    c.model.putTimeUnit(u"ms");
    c.model.putViewAxes(1);
    c.model.putViewLegend(1);
    EXPECT_EQ(c.g().left, bareLeft + 70);
    auto texts = c.paintDirect()->calls(CanvasOp::DrawText);
    auto find = [&](const std::string& t) {
        return std::find_if(texts.begin(), texts.end(), [&](const CanvasCall& d) { return d.text == t; });
    };
    // Track "t" is selected: its window is -0.5 .. 10.5 (5 % margins), a tenth of 11 a step;
    // the top value carries the unit.
    const char* values[] = {"-0.5", "0.6", "5", "9.4", "10.5 rpm"};
    for (const char* v : values) {
        auto it = find(v);
        ASSERT_NE(it, texts.end()) << v;
        EXPECT_EQ(it->textColor, a.color());
        EXPECT_LE(it->rect.right, c.g().left - 25);
    }
    // The bottom value sits on the bottom edge, the top one on the top edge.
    EXPECT_EQ((find("-0.5")->rect.top + find("-0.5")->rect.bottom) / 2, c.g().bottom);
    EXPECT_EQ((find("10.5 rpm")->rect.top + find("10.5 rpm")->rect.bottom) / 2, c.g().top);
    // 100 ms of view: every division fits its label, the last one carries the unit.
    for (const char* t : {"0", "10", "50", "90", "100 ms"})
        EXPECT_NE(find(t), texts.end()) << t;
    EXPECT_EQ(find("100"), texts.end());
    // The legend: list order, unit in brackets where the track has one.
    auto legendA = find("t [rpm]"), legendB = find("Torque");
    ASSERT_NE(legendA, texts.end());
    ASSERT_NE(legendB, texts.end());
    EXPECT_LT(legendA->rect.top, legendB->rect.top);
    EXPECT_EQ(legendB->textColor, b.color());
    EXPECT_GT(legendA->rect.left, c.g().left + c.g().width() / 2);

    // A hidden track leaves the legend; a view of a second or more is labelled in s.
    b.putShow(0);
    c.model.putViewRange(20000);
    texts = c.paintDirect()->calls(CanvasOp::DrawText);
    EXPECT_EQ(find("Torque"), texts.end());
    EXPECT_NE(find("0.1 s"), texts.end()); // the newest sample at 100 ms on the right edge
    EXPECT_NE(find("-1.9"), texts.end());

    // A zero range (the oscilloscope control's before a capture): one label, not eleven.
    c.model.putViewRange(0);
    texts = c.paintDirect()->calls(CanvasOp::DrawText);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const CanvasCall& d) { return d.text.find("ms") != std::string::npos; }), 1);
}

TEST(ChartRender, AxisNumbersFollowTheirStep)
{
    struct Row {
        double v, step;
        const char* text;
    } rows[] = {
        {24.975, 24.975, "24.98"}, {50.0, 25.0, "50"}, {-1.13687e-13, 10.0, "0"}, {0.125, 0.0125, "0.125"},
        {1500.0, 330.0, "1500"}, {1.0, 0.0, "1"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(axisNumber(r.v, r.step), r.text) << r.v;
}

} // namespace
} // namespace kym
