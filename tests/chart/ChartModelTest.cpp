/*
 * Checks the chart model's arithmetic and state without painting: layout, mapping between pixels,
 * times and ring indices, scrolling, splitting and resetting. Each test runs on a fresh fixture
 * whose set-up creates the track collection before tracks are added. Samples go in through the add
 * helper, settings through the model's put calls, and results are read back from the model's
 * getters. What the model reports outwards lands in a recording view, so a test can also tell
 * whether a change was announced. Start index, slider position and view range interact, so the
 * order of the puts within a test matters.
 */
#include "chart/ChartModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace kym {
namespace {

struct RecordingView : ChartView {
    std::vector<int32_t> timeRefs;
    int repaints = 0;
    int rowRewrites = 0;
    void invalidate() override { ++repaints; }
    void refreshTrackRows() override { ++rowRewrites; }
    void fireTimeRefChange(int32_t pos) override { timeRefs.push_back(pos); }
};

struct Chart : ::testing::Test {
    // Declared before the chart, which is given its address, so it is built first and destroyed
    // last.
    RecordingView view;
    ChartModel chart{&view};
    void SetUp() override { chart.createCollection(); }
    // Appends a track and feeds it one sample per call at t0, t0 + dt, t0 + 2 * dt and so on. The
    // new track is the last one, hence tracksNo() - 1. The chart owns the returned track; tests go
    // on using the pointer after adding further tracks.
    Track3* add(std::vector<double> values, double t0 = 0, double dt = 1)
    {
        EXPECT_TRUE(chart.addTrack(u"t"));
        Track3* t = chart.track(chart.tracksNo() - 1);
        for (size_t i = 0; i < values.size(); ++i) {
            double tm = t0 + dt * double(i);
            t->addSamples(1, &values[i], &tm);
        }
        return t;
    }
};

TEST_F(Chart, LayoutOfDefaultWindow)
{
    chart.resize(600, 400);
    // Right and bottom edges are exclusive. The bottom is 400 less 80 for the list and 35 for the
    // margin and slider; ten divisions each way make 540 / 10 = 54 and 275 / 10 = 27.5.
    EXPECT_EQ(chart.graphRect(), (ChartRect{30, 10, 570, 285}));
    EXPECT_EQ(chart.pixelsPerHDiv(), 54.0);
    EXPECT_EQ(chart.pixelsPerVDiv(), 27.5);
    EXPECT_EQ(chart.graphHDim(), 540);
    EXPECT_EQ(chart.graphVDim(), 275);
    EXPECT_EQ(chart.listRect(), (ChartRect{0, 320, 600, 400}));
    EXPECT_EQ(chart.sliderRect(), (ChartRect{70, 300, 530, 317}));
    EXPECT_EQ(chart.splitterRect(), (ChartRect{0, 317, 600, 320}));
    EXPECT_EQ(chart.cursor(kBlueCursor).marker, (ChartRect{26, 1, 35, 10}));
    EXPECT_EQ(chart.cursor(kBlueCursor).line, (ChartRect{30, 11, 31, 285}));
    // The last column inside the graph, since 570 is already outside.
    EXPECT_EQ(chart.cursor(kRedCursor).line.left, 569);
    EXPECT_EQ(chart.cursor(kHorzCursor).marker, (ChartRect{575, 280, 584, 289}));
    EXPECT_EQ(chart.cursor(kHorzCursor).line, (ChartRect{31, 284, 569, 285}));

    chart.putViewList(0);
    EXPECT_EQ(chart.graphRect().bottom, 365);
    EXPECT_EQ(chart.sliderRect(), (ChartRect{70, 380, 530, 400}));
    EXPECT_EQ(chart.splitterRect().top, 400);
    chart.putViewTimePosBar(0);
    // Without the slider the graph gains 5 pixels: 400 - 30 instead of 400 - 35.
    EXPECT_EQ(chart.graphRect().bottom, 370);
}

TEST_F(Chart, NarrowWindowGivesEmptyGraph)
{
    // Two side margins of 30 exceed the width of 50, so the size is clamped to zero instead of
    // going negative.
    chart.resize(50, 20);
    EXPECT_EQ(chart.graphHDim(), 0);
    EXPECT_EQ(chart.graphVDim(), 0);
    EXPECT_EQ(chart.graphRect().bottom, chart.marginTop());
    double t = -1;
    add({1, 2});
    EXPECT_TRUE(chart.mapPixelToTime(10, t)); // no division by the zero width
    EXPECT_EQ(chart.pixelToTime(10), chart.track(0)->timeAt(1));
}

TEST_F(Chart, PrintingScaleAndLayout)
{
    chart.setDrawScale(20, 20);
    chart.setPrinting(true);
    chart.layout(4000, 3600);
    EXPECT_EQ(chart.marginSide(), 100);
    // The margins grow by the scale (30 * 20 = 600, 10 * 20 = 200), and no room is kept for list
    // or slider: 3600 - 600 = 3000.
    EXPECT_EQ(chart.graphRect(), (ChartRect{600, 200, 3400, 3000}));
    chart.setPrinting(false);
    chart.setDrawScale(1, 1);
    EXPECT_EQ(chart.marginLabel(), 25);
}

TEST_F(Chart, TimeDivisionAndScale)
{
    chart.putXScale(2);
    // Ten divisions of 5 give a view range of 50. Reading back divides by the X scale, 50 / 10 / 2
    // = 2.5, and a scale of 0 counts as 1.
    chart.putTimeDiv(5);
    EXPECT_EQ(chart.viewRange(), 50);
    EXPECT_EQ(chart.timeDiv(), 2.5);
    chart.putXScale(0);
    EXPECT_EQ(chart.timeDiv(), 5);
    chart.putViewRange(1);
    // The page is a hundredth of the view range in whole steps, so a range of 1 gives 0 and 200
    // gives 2.
    EXPECT_EQ(chart.sliderPage(), 0);
    chart.putViewRange(200);
    EXPECT_EQ(chart.sliderPage(), 2);
    chart.putViewRange(0);
    EXPECT_EQ(chart.sliderPage(), 0);
}

TEST_F(Chart, NewestShownIndexWrapsThroughTheRing)
{
    Track3* t = add(std::vector<double>(50, 0.0), 100); // times 100..149
    EXPECT_EQ(chart.newestShownIndex(*t), 49);
    chart.putStartViewIndex(900);
    EXPECT_EQ(chart.newestShownIndex(*t), 949);
    chart.putStartViewIndex(960);
    // Start index plus 50 samples less one is 1009, past the ring of 1000, so it wraps to 9.
    EXPECT_EQ(chart.newestShownIndex(*t), 9);

    // Any put value is mapped without overflow: far before the ring stays before it.
    chart.putStartViewIndex(INT32_MIN);
    EXPECT_EQ(chart.newestShownIndex(*t), INT32_MIN + 49);
    EXPECT_EQ(chart.pixelToTime(0), 0);
    double mapped = -1;
    EXPECT_TRUE(chart.mapPixelToTime(0, mapped));
    EXPECT_EQ(mapped, 0);
    chart.putStartViewIndex(INT32_MAX);
    // The sum no longer fits in 32 bits before the capacity comes off, and the capacity is
    // subtracted once, not repeatedly.
    EXPECT_EQ(chart.newestShownIndex(*t), INT32_MAX - 1000 + 49);
}

TEST_F(Chart, TimeAndValueMappings)
{
    chart.resize(600, 400); // graph 540 wide
    add({});
    chart.putDimBuffer(5); // a full ring, as the caller sets it up
    Track3* t = chart.track(0);
    for (double i = 0; i < 5; ++i) {
        double v = 10 * i;
        t->addSamples(1, &v, &v);
    }
    chart.putViewRange(54);
    // 0.1 time units per pixel from the right edge, snapped to a sample time
    EXPECT_EQ(chart.pixelToTime(570), 40);
    // 140 pixels are 14 units, so 40 - 14 = 26 snaps to the nearer sample at 30; 160 pixels give
    // 24, which snaps to 20.
    EXPECT_EQ(chart.pixelToTime(570 - 140), 30);
    EXPECT_EQ(chart.pixelToTime(570 - 160), 20);
    double mapped = 0;
    // This pixel counts from the graph's left edge, unlike pixelToTime's window coordinate: 270 is
    // the middle of 540, giving 13.
    EXPECT_TRUE(chart.mapPixelToTime(270, mapped));
    EXPECT_DOUBLE_EQ(mapped, 40 - 0.5 * 54); // unsnapped; the right edge is StartViewIndex - 1
    EXPECT_FALSE(ChartModel().mapPixelToTime(1, mapped));

    t->setAutoFit(false);
    t->setRange(0, 273); // plot height 273: one unit per pixel
    ChartRect plot = chart.plotRect();
    EXPECT_EQ(chart.valueToPixel(*t, 0), plot.bottom);
    EXPECT_EQ(chart.valueToPixel(*t, 100), plot.bottom - 100);
    t->putOffset(10); // a positive offset moves the curve up
    EXPECT_EQ(chart.valueToPixel(*t, 0), plot.bottom - 10);
}

TEST_F(Chart, UpdateBarPos)
{
    add({1, 2, 3}, 100, 10);
    EXPECT_FALSE(chart.updateBarPosTime(200));
    // 115 lies between the samples at 110 and 120 and gives index 2; a time after the last sample
    // is refused.
    EXPECT_TRUE(chart.updateBarPosTime(115));
    EXPECT_EQ(chart.startViewIndex(), 2);
    EXPECT_EQ(chart.sliderPos(), 2);
    chart.updateBarPosIndex(7);
    EXPECT_EQ(chart.startViewIndex(), 7);
    EXPECT_TRUE(view.timeRefs.empty());
    chart.putStartViewIndex(3);
    EXPECT_EQ(chart.sliderPos(), 7); // a put only stores
}

TEST_F(Chart, ScrollCodes)
{
    chart.putViewRange(5000); // page 50
    struct Row {
        const char* name;
        ScrollCode code;
        int32_t start, thumb, expected;
    };
    const Row rows[] = {
        {"line up", ScrollCode::LineUp, 500, 0, 499},
        {"line down", ScrollCode::LineDown, 500, 0, 501},
        {"line down capped", ScrollCode::LineDown, 1000, 0, 1000},
        {"line up stops at 0", ScrollCode::LineUp, 0, 0, 0},
        {"page up", ScrollCode::PageUp, 500, 0, 450},
        {"page down", ScrollCode::PageDown, 980, 0, 1000},
        {"thumb", ScrollCode::ThumbTrack, 500, 123, 123},
        {"thumb position", ScrollCode::ThumbPosition, 500, 1500, 1000},
        {"top", ScrollCode::Top, 500, 0, 0},
        {"bottom", ScrollCode::Bottom, 5, 0, 1000},
        {"end scroll", ScrollCode::EndScroll, 321, 0, 321},
        {"other takes the slider", ScrollCode::Other, 321, 0, 77},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        chart.updateBarPosIndex(77);
        // Slider and start index are set apart on purpose, so the last row shows which of them an
        // unknown code takes.
        chart.putStartViewIndex(r.start);
        view.timeRefs.clear();
        chart.scroll(r.code, r.thumb);
        EXPECT_EQ(chart.startViewIndex(), r.expected);
        EXPECT_EQ(chart.sliderPos(), r.expected);
        // Exactly one notification per scroll, even when the position stays the same.
        EXPECT_EQ(view.timeRefs, (std::vector<int32_t>{r.expected}));
    }
}

TEST_F(Chart, SplitterChangesListHeight)
{
    chart.resize(600, 400);
    chart.splitterMoved(-20);
    EXPECT_EQ(chart.listHeight(), 100);
    EXPECT_EQ(chart.listRect().top, 300);
    EXPECT_EQ(chart.graphRect().bottom, 265);
}

// However far the splitter is dragged, it stays in the window where it can be grabbed again.
TEST_F(Chart, SplitterStaysInsideTheWindow)
{
    struct Row {
        int32_t dy;
        int32_t listHeight;
    };
    // The list starts at 80 high and dragging up enlarges it. Its limit is 397, the window's 400
    // less the splitter's 3; dragging down stops at 0.
    const Row rows[] = {{-20, 100}, {-317, 397}, {-1000, 397}, {80, 0}, {500, 0}};
    for (const Row& r : rows) {
        // A new model for each row, because splitter moves add up.
        ChartModel c;
        c.createCollection();
        c.resize(600, 400);
        c.splitterMoved(r.dy);
        EXPECT_EQ(c.listHeight(), r.listHeight) << r.dy;
        EXPECT_GE(c.splitterRect().top, 0) << r.dy;
        EXPECT_LE(c.splitterRect().bottom, 400) << r.dy;
    }
}

TEST_F(Chart, SplitPutsTracksInBands)
{
    Track3* a = add({0, 10});
    Track3* b = add({0, 10});
    Track3* c = add({0, 10});
    chart.split();
    EXPECT_EQ(chart.splitTracks(), 1);
    EXPECT_EQ(chart.autoscale(), 0);
    EXPECT_EQ(chart.divPerTrack(), 3);
    EXPECT_FALSE(a->autoFit());
    // span 11 each: track 0 on top, track 2 at the bottom
    EXPECT_DOUBLE_EQ(a->min(), 0 - 2 * 11.0);
    EXPECT_DOUBLE_EQ(a->max(), 10);
    EXPECT_DOUBLE_EQ(b->min(), -11);
    EXPECT_DOUBLE_EQ(b->max(), 21);
    EXPECT_DOUBLE_EQ(c->min(), 0);
    EXPECT_DOUBLE_EQ(c->max(), 32);

    double before = a->min();
    chart.split(); // Autoscale is 0 now: nothing happens
    EXPECT_EQ(a->min(), before);
}

TEST_F(Chart, AutoArrangeFitsAndShowsNewest)
{
    Track3* t = add({0, 10, 20}, 0, 25);
    // Switched off first, so the range and offset below are wrong on purpose and have to be
    // replaced.
    chart.putAutoscale(0);
    t->setRange(-100, 100);
    t->putOffset(3);
    chart.putStartViewIndex(10);
    view.timeRefs.clear();
    chart.autoArrange();
    // The whole recorded time, from 0 to 50.
    EXPECT_EQ(chart.viewRange(), 50);
    // The second pass refits the tracks, which no longer follow their data, without the
    // margin; only the chart's own flag is left on.
    EXPECT_EQ(t->min(), 0);
    EXPECT_EQ(t->max(), 20);
    EXPECT_EQ(t->offset(), 0);
    EXPECT_FALSE(t->autoFit());
    EXPECT_EQ(chart.autoscale(), 1);
    EXPECT_EQ(chart.startViewIndex(), 1000);
    EXPECT_TRUE(view.timeRefs.empty());
}

TEST_F(Chart, DimBufferResetsEveryTrack)
{
    Track3* t = add({1, 2, 3});
    chart.putStartViewIndex(3);
    // Resizing empties the rings and moves the start index and the slider's end to the new
    // capacity.
    chart.putDimBuffer(64);
    EXPECT_EQ(t->dimBuffer(), 64);
    EXPECT_EQ(t->samplesNum(), 0);
    EXPECT_EQ(chart.startViewIndex(), 64);
    EXPECT_EQ(chart.sliderMax(), 64);
    add({1}); // a new track keeps its own default capacity
    EXPECT_EQ(chart.track(1)->dimBuffer(), 1000);
}

TEST_F(Chart, ResetKeepsSettings)
{
    Track3* t = add({4, 5});
    t->putColor(7);
    ASSERT_TRUE(chart.reset());
    EXPECT_EQ(t->samplesNum(), 0);
    EXPECT_EQ(t->color(), 7u);
    EXPECT_EQ(chart.tMin(), 0);
    EXPECT_EQ(chart.tMax(), 0);
}

TEST_F(Chart, RepaintOnlyOnChange)
{
    view.repaints = 0;
    chart.putGrid(1);
    chart.putBackColor(0x00FFFFFF);
    // Both puts repeat the current value, so neither repaints.
    EXPECT_EQ(view.repaints, 0);
    chart.putGrid(0);
    chart.putTriggerBar(1); // repaints on every put
    EXPECT_EQ(view.repaints, 2);
}

TEST_F(Chart, TimeDiffOfHomeCursors)
{
    chart.resize(600, 400);
    add({0, 0, 0, 0, 0, 0}, 0, 20); // times 0..100
    chart.putViewRange(54);
    // The time difference is divided by the X scale: (100 - 40) / 2 = 30.
    chart.putXScale(2);
    // blue at x=30 is 540 px = 54 units left of the right edge: 46 snaps to 40; red at
    // 569 is 0.1 units left: snaps to 100.
    EXPECT_DOUBLE_EQ(chart.timeDiff(), 30);
}

} // namespace
} // namespace kym
