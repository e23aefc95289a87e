/*
 * Exercises a chart track by itself: its display window and extremes, its sample ring, and the
 * lookups by time. Samples go in through addSamples, which advances the write index and updates
 * the extremes; with autoscale on, the window is then fitted around them. Ring tests shrink the
 * buffer with putDimBuffer before adding, because that call throws away what the track already
 * holds. The last test attaches an owner to count which changes ask for a list refresh and which
 * ask for a repaint.
 */
#include "chart/Track3.h"

#include <gtest/gtest.h>

#include <vector>

namespace kym {
namespace {

// Adds samples one by one, each with its own time.
void addOneByOne(Track3& t, const std::vector<double>& values, const std::vector<double>& times)
{
    // One call per sample makes each one advance the ring by itself. The loop runs over values, so
    // times must be at least as long.
    for (size_t i = 0; i < values.size(); ++i)
        t.addSamples(1, &values[i], &times[i]);
}

// Counts the two callbacks separately, so a test can tell a change in the track list from a redraw
// of the graph.
struct CountingOwner : TrackOwner {
    int refreshes = 0;
    int repaints = 0;
    void refreshTrackRows() override { ++refreshes; }
    void repaint() override { ++repaints; }
};

TEST(Track3, NewTrackDefaults)
{
    Track3 t;
    EXPECT_EQ(t.samplesNum(), 0);
    EXPECT_EQ(t.min(), kUnset);
    EXPECT_EQ(t.max(), kUnset);
    EXPECT_EQ(t.minValue(), kUnset);
    EXPECT_EQ(t.maxValue(), kUnset);
    EXPECT_EQ(t.scale(), 1.0);
    EXPECT_EQ(t.name(), u"Track");
    EXPECT_EQ(t.um(), u"...");
    EXPECT_EQ(t.color(), 200u);
    EXPECT_EQ(t.dimBuffer(), 1000);
    // The span is 1 although no sample exists: it takes in slot 0, which can be read as zero on an
    // empty track.
    EXPECT_EQ(t.ringSpan(), 1);
    EXPECT_EQ(t.totalTime(), 0.0);
}

TEST(Track3, AutoscaleMargins)
{
    struct Row {
        const char* name;
        std::vector<double> values;
        double min, max, scale;
    };
    const Row rows[] = {
        {"single value gets the absolute margin", {5}, 4.95, 5.05, 0.1},
        {"span gets five percent", {0, 10}, -0.5, 10.5, 11},
        {"negative span", {-4, -2}, -4.1, -1.9, 2.2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Track3 t;
        // The times are all zero because the fit depends on the values alone.
        std::vector<double> times(r.values.size(), 0.0);
        t.addSamples(int32_t(r.values.size()), r.values.data(), times.data());
        EXPECT_NEAR(t.min(), r.min, 1e-12);
        EXPECT_NEAR(t.max(), r.max, 1e-12);
        EXPECT_NEAR(t.scale(), r.scale, 1e-12);
    }
}

// With autoscale off and a range set, the samples 3 and -7 lie outside the window but do not move
// it. They only widen minValue and maxValue.
TEST(Track3, FixedWindowOnlyWidensExtremes)
{
    Track3 t;
    t.setAutoFit(false);
    t.setRange(-1, 1);
    addOneByOne(t, {3, -7}, {0, 1});
    EXPECT_EQ(t.min(), -1);
    EXPECT_EQ(t.max(), 1);
    EXPECT_EQ(t.minValue(), -7);
    EXPECT_EQ(t.maxValue(), 3);
}

// Turning autoscale off without giving a range leaves the window unset, so the first samples still
// have to define it. It takes their exact extremes, 2 and 6; a five percent margin would have
// given 1.8 and 6.2.
TEST(Track3, UnsetWindowIsFittedWithoutMargin)
{
    Track3 t;
    t.setAutoFit(false);
    const double v[] = {2, 6}, tm[] = {0, 1};
    t.addSamples(2, v, tm);
    EXPECT_EQ(t.min(), 2);
    EXPECT_EQ(t.max(), 6);
    EXPECT_EQ(t.scale(), 4);
}

// Truncation differs from rounding down for negative times: -1.9 becomes -1, not -2. Times beyond
// the signed 32-bit range stop at its ends instead of overflowing.
TEST(Track3, TimesAreTruncatedTowardZero)
{
    Track3 t;
    addOneByOne(t, {1, 2, 3, 4}, {1.9, -1.9, 3e12, -3e12});
    EXPECT_EQ(t.timeAt(0), 1);
    EXPECT_EQ(t.timeAt(1), -1);
    EXPECT_EQ(t.timeAt(2), 2147483647.0);
    EXPECT_EQ(t.timeAt(3), -2147483648.0);
}

// The ring at its boundaries: exactly full, one more, wrap, read across the wrap.
TEST(Track3, RingBoundaries)
{
    Track3 t;
    t.putDimBuffer(3);
    addOneByOne(t, {10, 11, 12}, {1, 2, 3});
    // Three samples fill slots 0 to 2 exactly. The ring counts as wrapped only once slot 0 is
    // written again, so a full ring is not yet a wrapped one.
    EXPECT_EQ(t.writeIndex(), 2);
    EXPECT_FALSE(t.wrapped());
    EXPECT_EQ(t.samplesNum(), 3);
    EXPECT_EQ(t.totalTime(), 2);

    addOneByOne(t, {13}, {4});
    // 13 replaces 10 in slot 0, so the oldest sample is now in slot 1 with time 2. The total time
    // is the newest minus the oldest, here 4 - 2.
    EXPECT_EQ(t.writeIndex(), 0);
    EXPECT_TRUE(t.wrapped());
    EXPECT_EQ(t.samplesNum(), 3);
    EXPECT_EQ(t.valueAt(0), 13);
    EXPECT_EQ(t.totalTime(), 4 - 2);

    addOneByOne(t, {14}, {5});
    EXPECT_EQ(t.writeIndex(), 1);
    EXPECT_EQ(t.totalTime(), 5 - 3);

    addOneByOne(t, {15}, {6}); // newest at the last slot: the oldest is slot 0
    EXPECT_EQ(t.writeIndex(), 2);
    EXPECT_EQ(t.totalTime(), 6 - 4);

    double v[3] = {-1, -1, -1}, tm[3] = {-1, -1, -1};
    // The newest sample is in the last slot, so slot order and time order are the same here and
    // the times read 4, 5, 6.
    t.getSamples(3, 0, v, tm);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{13, 14, 15}));
    EXPECT_EQ(std::vector<double>(tm, tm + 3), (std::vector<double>{4, 5, 6}));
}

TEST(Track3, GetSamplesBounds)
{
    Track3 t;
    double v[4] = {9, 9, 9, 9}, tm[4] = {9, 9, 9, 9};
    t.getSamples(1, 0, v, tm); // the empty track's slot 0
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(tm[0], 0);

    addOneByOne(t, {1, 2, 3}, {10, 20, 30});
    // The nines mark entries that getSamples must leave alone. Three samples read from 1 yield two
    // values, so the last two nines stay.
    v[0] = v[1] = v[2] = v[3] = 9;
    t.getSamples(4, 1, v, nullptr); // only what the span holds
    EXPECT_EQ(std::vector<double>(v, v + 4), (std::vector<double>{2, 3, 9, 9}));
    t.getSamples(2, 3, v, tm); // from at the span: nothing
    t.getSamples(2, -5, v, nullptr); // negative from reads from 0
    EXPECT_EQ(v[0], 1);
    // A count of zero must not touch the null arrays. The 2 checked next comes from the read that
    // started at -5.
    t.getSamples(0, 0, nullptr, nullptr);
    EXPECT_EQ(v[1], 2);
}

// Setting the minimum rescans the extremes from slot 0, which reads as zero without samples, so
// they become 0 instead of staying unset. The maximum is still unset, and the scale is simply
// maximum minus minimum.
TEST(Track3, PutMinOnEmptyTrackRescansSlotZero)
{
    Track3 t;
    t.putMin(-3);
    EXPECT_EQ(t.minValue(), 0);
    EXPECT_EQ(t.maxValue(), 0);
    EXPECT_EQ(t.scale(), kUnset - -3.0);
}

TEST(Track3, PutDimBufferDiscardsSamples)
{
    Track3 t;
    addOneByOne(t, {1, 2}, {1, 2});
    t.putOffset(4);
    // Setting the size the buffer already has still empties the track and clears the offset. A
    // size of 0 is raised to 1, so there is always one slot.
    t.putDimBuffer(1000);
    EXPECT_EQ(t.samplesNum(), 0);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.valueAt(1), 0);
    EXPECT_EQ(t.minValue(), kUnset);
    EXPECT_EQ(t.offset(), 0);
    t.putDimBuffer(0);
    EXPECT_EQ(t.dimBuffer(), 1);
}

TEST(Track3, SetRangeUnsetSwitchesBackToAutoscale)
{
    Track3 t;
    t.setAutoFit(false);
    addOneByOne(t, {0, 10}, {0, 1});
    t.putOffset(3);
    t.setRange(-100, 100);
    EXPECT_FALSE(t.autoFit());
    EXPECT_EQ(t.scale(), 200);
    // One unset bound is enough to return to autoscale, and the other bound, 0, is then ignored.
    // The window is fitted to the stored samples 0 and 10 with their 0.5 margin, and the offset
    // goes back to 0.
    t.setRange(0, kUnset);
    EXPECT_TRUE(t.autoFit());
    EXPECT_DOUBLE_EQ(t.min(), -0.5);
    EXPECT_DOUBLE_EQ(t.max(), 10.5);
    EXPECT_EQ(t.offset(), 0);
}

TEST(Track3, SampleFromTime)
{
    Track3 t;
    addOneByOne(t, {1, 2, 2, 5}, {10, 20, 30, 40});
    struct Row {
        double time, expected;
    };
    const Row rows[] = {
        {5, 0},    // before the first sample
        {10, 1},   {14.9, 1}, {15, 2}, // the midpoint goes to the later sample
        {25, 2},   // equal neighbours
        {34, 2},   {35, 5},   {100, 5},
    };
    for (const Row& r : rows)
        EXPECT_EQ(t.sampleFromTime(r.time), r.expected) << "t=" << r.time;
}

TEST(Track3, SampleFromTimeAfterWrap)
{
    Track3 t;
    t.putDimBuffer(4);
    addOneByOne(t, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}); // ring: 5 6 3 4
    // Slot 0 holds time 5, so older times are looked for in the slots after the newest one. 4.9 is
    // closer to 5 than to 4, but slot 3 has no right-hand neighbour to compare with and answers 4.
    // Time 2 is older than anything kept and gives 0.
    EXPECT_EQ(t.sampleFromTime(5.4), 5);
    EXPECT_EQ(t.sampleFromTime(3.6), 4);  // found in the second pass
    EXPECT_EQ(t.sampleFromTime(4.9), 4);  // the last slot pairs with itself
    EXPECT_EQ(t.sampleFromTime(2), 0);
}

// A time after the newest sample or before the oldest one gives -1. Between two samples the later
// one is returned, except after the search continues past slot 0: 45 lies between 40 in slot 3 and
// 50 in slot 4, and the answer is 3.
TEST(Track3, IndexOfTime)
{
    Track3 t;
    t.putDimBuffer(5);
    addOneByOne(t, {0, 0, 0}, {10, 20, 30});
    EXPECT_EQ(t.indexOfTime(31), -1);
    EXPECT_EQ(t.indexOfTime(30), 2);
    EXPECT_EQ(t.indexOfTime(20), 1);
    EXPECT_EQ(t.indexOfTime(15), 1); // the first sample after t
    EXPECT_EQ(t.indexOfTime(5), -1);

    addOneByOne(t, {0, 0, 0, 0}, {40, 50, 60, 70}); // ring: 60 70 30 40 50, newest at 1
    EXPECT_EQ(t.indexOfTime(65), 1);
    EXPECT_EQ(t.indexOfTime(60), 0);
    EXPECT_EQ(t.indexOfTime(45), 3); // the continued walk answers k itself
    EXPECT_EQ(t.indexOfTime(20), -1);
}

// Returns a time, not a value, and holds to the ends: 0 gives the first time, 10, and 99 the last,
// 30. A midpoint goes to the later sample, so 15 gives 20.
TEST(Track3, NearestSampleTime)
{
    Track3 t;
    addOneByOne(t, {0, 0, 0}, {10, 20, 30});
    struct Row {
        double time, expected;
    };
    const Row rows[] = {{0, 10}, {14, 10}, {15, 20}, {20, 20}, {26, 30}, {99, 30}};
    for (const Row& r : rows)
        EXPECT_EQ(t.nearestSampleTime(r.time), r.expected) << "t=" << r.time;
}

TEST(Track3, ListRefreshAndRepaintReachTheOwner)
{
    Track3 t;
    CountingOwner owner;
    t.putName(u"A"); // no owner yet
    t.setOwner(&owner);
    t.putName(u"B");
    t.putColor(1);
    t.putScale(1.0); // unchanged: no refresh
    EXPECT_EQ(owner.refreshes, 2);
    t.putShow(1);
    t.putShow(0);
    EXPECT_EQ(owner.repaints, 1);
    double v = 3, tm = 0;
    // The count is taken afresh because the name and colour changes already added to it. The first
    // sample sets the extremes and refreshes the list once; the second, equal one changes nothing
    // there.
    int before = owner.refreshes;
    t.addSamples(1, &v, &tm);
    t.addSamples(1, &v, &tm); // extremes unchanged
    EXPECT_EQ(owner.refreshes, before + 1);
}

} // namespace
} // namespace kym
