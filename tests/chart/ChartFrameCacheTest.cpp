// The window's last frame shown again: only while nothing it was drawn from has changed.
// After every kind of change a paint through the cache must give the pixels of a paint
// from scratch, and the change must show (so a cache that missed it would fail here).
#include "ChartPaintFixture.h"

#include <cmath>
#include <functional>

namespace kym {
namespace {

using test::PaintedChart;

// One thing that can make the last frame out of date. It gets the paint request as well as the
// model, since a selection or the cursor flag belongs to the request alone.
struct Change {
    const char* name;
    std::function<void(ChartModel&, ChartPaint&)> apply;
};

// Two tracks of a few hundred samples, a trigger in view, a user string, axes, legend, the
// list and the slider shown: every part of the drawing has something to show.
void fill(PaintedChart& c)
{
    c.model.putViewList(1);
    c.model.putViewTimePosBar(1);
    c.model.resize(640, 420);
    c.add({});
    c.add({});
    // Leaves room beyond the 400 samples fed below, so that the "sample added" change adds to them
    // and does not push one out.
    c.setDimBuffer(500);
    for (int k = 0; k < 2; ++k) {
        std::vector<double> t(400), v(400);
        // Times run from 0 to 3990. The tracks differ in frequency, 0.03 against 0.05 a sample,
        // and in height, 1 against 2, so hiding, removing or reordering one changes pixels. A step
        // of 1.5 at every 37th sample adds narrow peaks.
        for (int i = 0; i < 400; ++i) {
            t[size_t(i)] = i * 10.0;
            v[size_t(i)] = std::sin(i * (0.03 + 0.02 * k)) * (k + 1) + (i % 37 == 0 ? 1.5 : 0.0);
        }
        c.model.track(k)->addSamples(400, v.data(), t.data());
    }
    // Comes after the samples, because the tracks' value windows are worked out from them.
    c.model.autoArrange();
    c.model.putTriggerPos(2000.0f);
    c.model.addUserString(u"Ready", 60, 30, 1);
    c.model.putViewAxes(1);
    c.model.putViewLegend(1);
    c.model.putTimeUnit(u"us");
}

// Each call paints on a new canvas, so a frame shown again has to be copied there in full and
// cannot rely on pixels left from before. The canvas takes the client size at the time of the call
// and so follows a resize. The result goes to lastResult, which the next paint overwrites.
std::unique_ptr<RecordingCanvas> paintCached(PaintedChart& c, const ChartPaint& p, ChartFrameCache& cache)
{
    auto canvas = std::make_unique<RecordingCanvas>(c.model.clientWidth(), c.model.clientHeight());
    c.lastResult = ChartRender::paint(*canvas, c.model, p, cache);
    return canvas;
}

// Walks the size of the first canvas only, so callers make sure that both have the same size
// before they rely on the count.
int differingPixels(const RasterCanvas& a, const RasterCanvas& b)
{
    int n = 0;
    for (int y = 0; y < a.bitmap().height(); ++y)
        for (int x = 0; x < a.bitmap().width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

TEST(ChartFrameCache, EveryChangeThatShowsDrawsAgainAndAnUnchangedChartShowsTheLastFrame)
{
    // Each entry must alter at least one pixel, or the test fails with "does not show". A new
    // setting that affects the drawing needs a row here, with a value that differs from what fill
    // sets up.
    const Change changes[] = {
        {"view range", [](ChartModel& m, ChartPaint&) { m.putViewRange(m.viewRange() * 0.7); }},
        {"start view index", [](ChartModel& m, ChartPaint&) { m.putStartViewIndex(m.startViewIndex() - 50); }},
        {"slider position", [](ChartModel& m, ChartPaint&) { m.updateBarPosIndex(m.startViewIndex() + 30); }},
        {"time scale", [](ChartModel& m, ChartPaint&) { m.putXScale(4.0f); }},
        {"trigger position", [](ChartModel& m, ChartPaint&) { m.putTriggerPos(1500.0f); }},
        {"trigger bar", [](ChartModel& m, ChartPaint&) { m.putTriggerBar(0); }},
        {"back colour", [](ChartModel& m, ChartPaint&) { m.putBackColor(RGB(250, 250, 200)); }},
        {"grid colour", [](ChartModel& m, ChartPaint&) { m.putGridColor(RGB(0, 128, 255)); }},
        {"graph colour", [](ChartModel& m, ChartPaint&) { m.putGraphColor(RGB(90, 0, 0)); }},
        {"grid", [](ChartModel& m, ChartPaint&) { m.putGrid(0); }},
        {"zero markers", [](ChartModel& m, ChartPaint&) { m.putViewTrackMarkers(0); }},
        {"sample circles", [](ChartModel& m, ChartPaint&) { m.putViewAcquisitions(1); }},
        {"measuring cursors", [](ChartModel& m, ChartPaint&) { m.putMeasureBar(0); }},
        {"cursor moved", [](ChartModel& m, ChartPaint&) {
             // The rectangles are written through a reference, so no method of the model runs
             // after the edit. The cache has to notice the move all the same. Line and marker
             // shift together, as they do in a drag.
             MeasureCursor& c = m.cursor(kBlueCursor);
             c.line.left += 40;
             c.line.right += 40;
             c.marker.left += 40;
             c.marker.right += 40;
         }},
        {"value axes", [](ChartModel& m, ChartPaint&) { m.putViewAxes(0); }},
        {"legend", [](ChartModel& m, ChartPaint&) { m.putViewLegend(0); }},
        {"track name in the legend", [](ChartModel& m, ChartPaint&) { m.track(0)->putName(u"Speed of the drive"); }},
        {"time unit on the axis", [](ChartModel& m, ChartPaint&) { m.putTimeUnit(u"ms"); }},
        {"user string shown", [](ChartModel& m, ChartPaint&) { m.putViewUserString(0); }},
        {"user string added", [](ChartModel& m, ChartPaint&) { m.addUserString(u"Stop", 300, 40, 2); }},
        {"user string text", [](ChartModel& m, ChartPaint&) { m.putUserStringText(1, u"Triggered"); }},
        {"user string colour", [](ChartModel& m, ChartPaint&) { m.putUserStringColor(1, RGB(0, 160, 0)); }},
        {"user string moved", [](ChartModel& m, ChartPaint&) { m.putUserStringPosY(1, 80); }},
        {"sample added", [](ChartModel& m, ChartPaint&) {
             // The time is one step of 10 after the last sample, and 5.0 lies above the 3.5 that
             // this track can reach, so the new point stands out.
             double v = 5.0, t = 4000.0;
             m.track(1)->addSamples(1, &v, &t);
         }},
        {"track colour", [](ChartModel& m, ChartPaint&) { m.track(0)->putColor(RGB(0, 0, 255)); }},
        {"track min", [](ChartModel& m, ChartPaint&) { m.track(0)->putMin(-3.0); }},
        {"track max", [](ChartModel& m, ChartPaint&) { m.track(1)->putMax(9.0); }},
        {"track offset", [](ChartModel& m, ChartPaint&) { m.track(0)->putOffset(0.5); }},
        {"track scale", [](ChartModel& m, ChartPaint&) { m.track(1)->putScale(20.0); }},
        {"digital view", [](ChartModel& m, ChartPaint&) { m.track(0)->putDigitalView(0); }},
        {"track hidden", [](ChartModel& m, ChartPaint&) { m.track(1)->putShow(0); }},
        {"track reset", [](ChartModel& m, ChartPaint&) { m.track(0)->reset(); }},
        {"selected track (drawn last, its value scale)", [](ChartModel& m, ChartPaint&) { m.collection()->select(1); }},
        {"track removed", [](ChartModel& m, ChartPaint&) { m.removeTrack(0); }},
        {"all reset", [](ChartModel& m, ChartPaint&) { m.reset(); }},
        {"resized", [](ChartModel& m, ChartPaint&) { m.resize(600, 400); }},
        {"list hidden", [](ChartModel& m, ChartPaint&) { m.putViewList(0); }},
        {"selection dragged", [](ChartModel&, ChartPaint& p) { p.selection = Rect{100, 60, 220, 140}; }},
        {"no cursors asked", [](ChartModel&, ChartPaint& p) { p.cursors = false; }},
        {"every segment asked", [](ChartModel& m, ChartPaint& p) {
             p.decimate = false;
             m.track(0)->putColor(RGB(200, 0, 200)); // the same pixels either way: make it show
         }},
    };
    // A new chart and cache for each row keep one change from hiding or causing another's redraw.
    for (const Change& change : changes) {
        PaintedChart c;
        fill(c);
        ChartPaint p = ChartRender::windowPaint(c.model);
        ChartFrameCache cache;
        auto before = paintCached(c, p, cache);
        EXPECT_FALSE(c.lastResult.fromCache) << change.name;
        // With nothing touched in between, the second paint must come from the cache with the same
        // pixels. This shows that the cache works at all, without which the later checks for a
        // redraw would prove little.
        auto again = paintCached(c, p, cache);
        EXPECT_TRUE(c.lastResult.fromCache) << change.name;
        EXPECT_EQ(differingPixels(*before, *again), 0) << change.name;

        change.apply(c.model, p);
        // The request was made before the change, so its area may still have the old client size.
        p.area = {0, 0, c.model.clientWidth(), c.model.clientHeight()};
        // Only the slider is taken from a new request. Replacing all of p would undo the rows that
        // changed its selection, cursor or decimate fields.
        if (!p.slider.isEmpty() && c.model.viewTimePosBar() != 0)
            p.slider = ChartRender::windowPaint(c.model).slider;
        // The reference is painted without the cache. Its result is copied at once, because the
        // cached paint below writes to the same lastResult.
        auto fresh = c.paint(p);
        const ChartPaintResult freshResult = c.lastResult;
        auto cached = paintCached(c, p, cache);
        EXPECT_FALSE(c.lastResult.fromCache) << change.name;
        // The trigger figures are part of what a paint returns, so they have to match the scratch
        // paint just as the pixels do.
        EXPECT_EQ(c.lastResult.trigger, freshResult.trigger) << change.name;
        EXPECT_EQ(c.lastResult.triggerDistance, freshResult.triggerDistance) << change.name;
        ASSERT_EQ(fresh->bitmap().width(), cached->bitmap().width()) << change.name;
        EXPECT_EQ(differingPixels(*fresh, *cached), 0) << change.name;
        // After a resize the old frame cannot be compared pixel by pixel, and the different size
        // already shows the change.
        if (fresh->bitmap().width() == before->bitmap().width() && fresh->bitmap().height() == before->bitmap().height()) {
            EXPECT_GT(differingPixels(*fresh, *before), 0) << change.name << " does not show";
        }
    }
}

// The zero markers' rectangles are what the mouse drags by: a frame shown again must not
// leave them where another drawing (a printed page) put them.
TEST(ChartFrameCache, MarkersMovedByAnotherDrawingAreDrawnAgain)
{
    PaintedChart c;
    fill(c);
    ChartPaint p = ChartRender::windowPaint(c.model);
    ChartFrameCache cache;
    paintCached(c, p, cache);
    // Painting is what sets this rectangle. It is copied here so that the value survives being
    // overwritten on the next line.
    const ChartRect shown = c.model.track(0)->zeroMarkRect();
    // Stands for the other drawing: only the rectangle changes, and nothing that is visible in the
    // chart. The cache must still refuse its frame, since just a real paint puts the marker back
    // where the mouse expects it.
    c.model.track(0)->setZeroMarkRect({0, 0, 1, 1});
    paintCached(c, p, cache);
    EXPECT_FALSE(c.lastResult.fromCache);
    EXPECT_EQ(c.model.track(0)->zeroMarkRect(), shown);
}

} // namespace
} // namespace kym
