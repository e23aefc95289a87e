/*
 * Exercises the chart model's track list and its user strings without a window. Tracks are added
 * through the model, which gives each one a colour, the chart's autoscale setting and a ring
 * position, and are then looked up, selected or removed by index. Track operations need
 * createCollection first, while user strings work without it. Removal through the list goes by the
 * rows that an attached view reports as selected.
 */
#include "chart/ChartModel.h"
#include "chart/TrackCollection3.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

// Creates the collection before each test, since addTrack fails without one.
struct ChartFixture : ::testing::Test {
    ChartModel chart;
    void SetUp() override { chart.createCollection(); }
    // Returns the last track in the chart. addTrack also reports success when the limit refuses a
    // track, so at the limit this would return an existing one.
    Track3* add(const char16_t* name)
    {
        EXPECT_TRUE(chart.addTrack(name));
        return chart.track(chart.tracksNo() - 1);
    }
};

TEST_F(ChartFixture, LimitAndColourRotation)
{
    for (int i = 0; i < 8; ++i)
        add(u"T");
    EXPECT_TRUE(chart.addTrack(u"ninth")); // refused quietly
    EXPECT_EQ(chart.tracksNo(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(chart.track(i)->color(), kTrackColors[i]) << i;

    // Eight colours have been handed out, so the ninth track starts again at the first. The later
    // limit of 4 removes none of the nine tracks.
    chart.putMaxTracksNum(9);
    EXPECT_EQ(add(u"ninth")->color(), 0x0000FFFFu); // the colour index wrapped
    chart.putMaxTracksNum(4);
    EXPECT_TRUE(chart.addTrack(u"over"));
    EXPECT_EQ(chart.tracksNo(), 9); // a lowered limit refuses further tracks

    // The ninth track had moved the rotation on to the second colour. Removing all tracks starts
    // it over, so the next one gets the first colour again.
    ASSERT_TRUE(chart.removeAllTracks());
    EXPECT_EQ(add(u"again")->color(), 0x0000FFFFu);
}

TEST_F(ChartFixture, NewTrackFollowsChartAutoscale)
{
    chart.putAutoscale(0);
    EXPECT_FALSE(add(u"fixed")->autoFit());
    chart.putAutoscale(1);
    Track3* t = add(u"fit");
    EXPECT_TRUE(t->autoFit());
    EXPECT_EQ(t->min(), kUnset); // fitting an empty track leaves the window unset
    // Fitting leaves both bounds unset and their difference is 0, unlike the scale of 1 a track
    // has before it joins a chart.
    EXPECT_EQ(t->scale(), 0.0);
    EXPECT_EQ(t->owner() != nullptr, true);
}

TEST_F(ChartFixture, FirstFreeColor)
{
    OleColor c = 12345;
    EXPECT_TRUE(chart.firstFreeColor(c));
    EXPECT_EQ(c, 0x0000FFFFu);
    add(u"a");
    // The search goes by the colours the tracks have now. Recolouring the second track frees the
    // colour it was given, and that one is returned.
    add(u"b")->putColor(0x00FF00FF); // yellow and magenta in use
    EXPECT_TRUE(chart.firstFreeColor(c));
    EXPECT_EQ(c, 0x00FFFF00u);

    chart.removeAllTracks();
    for (int i = 0; i < 8; ++i)
        add(u"t");
    c = 12345;
    // With all eight colours in use the call fails and leaves the caller's variable as it was.
    EXPECT_FALSE(chart.firstFreeColor(c));
    EXPECT_EQ(c, 12345u);
}

TEST_F(ChartFixture, FindByNameIsExactAndFirstWins)
{
    Track3* a = add(u"Speed");
    add(u"Speed");
    add(u"Gr\u00fc\u00dfe");
    EXPECT_EQ(chart.findTrack(u"Speed"), a);
    EXPECT_EQ(chart.findTrack(u"speed"), nullptr);
    EXPECT_EQ(chart.findTrack(u"Gr\u00fc\u00dfe"), chart.track(2));
}

TEST_F(ChartFixture, NewTrackSharesRingIndexWithFirst)
{
    Track3* first = add(u"a");
    std::vector<double> v(42, 1.0);
    first->addSamples(42, v.data(), v.data());
    EXPECT_EQ(first->writeIndex(), 41);
    Track3* second = add(u"b");
    double one = 1;
    second->addSamples(1, &one, &one);
    // The first track's newest sample is in slot 41, so the new track starts writing at 42 to keep
    // the two rings in step. Its count of 43 includes the 42 slots before it that it never filled.
    EXPECT_EQ(second->writeIndex(), 42);
    EXPECT_EQ(second->samplesNum(), 43);

    chart.removeAllTracks();
    first = add(u"empty");
    second = add(u"also empty"); // both start at slot 0
    first->addSamples(1, &one, &one);
    second->addSamples(1, &one, &one);
    EXPECT_EQ(first->writeIndex(), 0);
    EXPECT_EQ(second->writeIndex(), 0);
}

TEST_F(ChartFixture, RemoveAndDrawOrder)
{
    Track3* a = add(u"a");
    Track3* b = add(u"b");
    Track3* c = add(u"c");
    TrackCollection3& coll = *chart.collection();
    EXPECT_EQ(coll.selectedIndex(), 0);
    // The selected track comes last, so it is drawn over the others, which keep their order.
    EXPECT_EQ(coll.drawOrder(), (std::vector<Track3*>{b, c, a}));
    coll.select(1);
    EXPECT_EQ(coll.drawOrder(), (std::vector<Track3*>{a, c, b}));

    // A caller's reference outlives the removal; the track is then detached.
    b->AddRef();
    EXPECT_FALSE(chart.removeTrack(3));
    EXPECT_TRUE(chart.removeTrack(1));
    EXPECT_EQ(coll.count(), 2);
    // Removal clears the owner, so the track can outlive the chart's interest in it, and putName
    // must cope without one.
    EXPECT_EQ(b->owner(), nullptr);
    b->putName(u"still valid");
    b->Release();
    EXPECT_EQ(coll.drawOrder().size(), 2u);
}

TEST_F(ChartFixture, RemoveSelectedTracksFollowsTheListRows)
{
    // Plays the track list: the test sets which rows are selected and records which rows the model
    // removes.
    struct Rows : ChartView {
        std::vector<int32_t> rows;
        std::vector<int32_t> removed;
        int repaints = 0;
        std::vector<int32_t> selectedRows() const override { return rows; }
        void removeTrackRow(int32_t r) override { removed.push_back(r); }
        void invalidate() override { ++repaints; }
    } view;
    chart.setView(&view);
    add(u"a");
    Track3* b = add(u"b");
    add(u"c");
    view.rows = {0, 2};
    view.repaints = 0;
    EXPECT_TRUE(chart.removeSelectedTracks());
    // Rows go from the highest down, so that removing one does not shift the index of those still
    // to be removed.
    EXPECT_EQ(view.removed, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(chart.tracksNo(), 1);
    EXPECT_EQ(chart.track(0), b);
    EXPECT_GT(view.repaints, 0);

    Track3* selected = nullptr;
    view.rows = {0};
    // Exactly one selected row yields its track. Several rows succeed with a null track, and a row
    // beyond the tracks fails.
    EXPECT_TRUE(chart.selectedTrack(selected));
    EXPECT_EQ(selected, b);
    view.rows = {0, 1};
    EXPECT_TRUE(chart.selectedTrack(selected));
    EXPECT_EQ(selected, nullptr);
    view.rows = {5};
    EXPECT_FALSE(chart.selectedTrack(selected));
    // The view is local and the chart belongs to the fixture, so it must be detached before it
    // goes out of scope.
    chart.setView(nullptr);
}

TEST(ChartWithoutCollection, TrackMembersFail)
{
    ChartModel chart;
    EXPECT_FALSE(chart.addTrack(u"a"));
    EXPECT_FALSE(chart.removeAllTracks());
    EXPECT_FALSE(chart.reset());
    EXPECT_EQ(chart.tracksNo(), 0);
}

// Strings are numbered from 1. Reading outside 1 to the count gives empty text, and writing or
// removing there does nothing. Removing string 1 moves the second one down to number 1.
TEST(UserStrings, OneBasedAccessAndRemoval)
{
    ChartModel chart;
    EXPECT_TRUE(chart.addUserString(u"first", 1, 2, 3));
    EXPECT_TRUE(chart.addUserString(u"second", 4, 5, 1));
    ASSERT_EQ(chart.userStringsNum(), 2);
    EXPECT_EQ(chart.userStringText(0), u"");
    EXPECT_EQ(chart.userStringText(3), u"");
    EXPECT_EQ(chart.userStringText(1), u"first");
    EXPECT_EQ(chart.userString(1)->align(), 3);
    for (int32_t n = 1; n <= 2; ++n)
        EXPECT_EQ(chart.userStringColor(n), 0u);
    chart.putUserStringColor(2, 0xFF);
    chart.putUserStringPosX(9, 7); // out of range: nothing
    EXPECT_EQ(chart.userStringColor(2), 0xFFu);
    EXPECT_EQ(chart.userStringPosX(2), 4);
    chart.removeUserString(1);
    EXPECT_EQ(chart.userStringText(1), u"second");
    chart.removeUserString(0);
    EXPECT_EQ(chart.userStringsNum(), 1);
    chart.removeAllUserStrings();
    EXPECT_EQ(chart.userStringsNum(), 0);
}

} // namespace
} // namespace kym
