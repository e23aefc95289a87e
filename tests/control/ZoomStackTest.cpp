// The zoom arithmetic: the 1-2-5 step over several decades and below 1, a track's range
// around its centre, the selection's vertical part and its inverse, the undo stack.
#include "control/ZoomStack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kym {
namespace {

struct StepCase {
    double r;
    double in;
    double out;
};

TEST(ZoomStep, FollowsTheTruncatedOneTwoFiveSequence)
{
    const StepCase cases[] = {
        // the worked examples
        {50, 20, 100},
        {30, 20, 50},
        {20, 10, 50},
        // one decade after another
        {1, 0.5, 2},
        {2, 1, 5},
        {5, 2, 10},
        {9.99, 2, 10},
        {10, 5, 20},
        {15, 5, 20},
        {100, 50, 200},
        {250, 100, 500},
        {700, 200, 1000},
        {1000, 500, 2000},
        {12345, 5000, 20000},
        {2e6, 1e6, 5e6},
        // below 1 the exponent truncates toward zero: 0.1 ... 1 keep p = 1, m = 0
        {0.5, 0.5, 2},
        {0.2, 0.5, 2},
        {0.99, 0.5, 2},
        {0.1, 0.05, 0.2},
        {0.05, 0.05, 0.2},
        {0.02, 0.05, 0.2},
        {0.002, 0.005, 0.02},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.r);
        EXPECT_DOUBLE_EQ(ZoomStep(c.r, true), c.in);
        EXPECT_DOUBLE_EQ(ZoomStep(c.r, false), c.out);
    }
}

TEST(ZoomStep, EmptyOrInvalidRangesGiveZero)
{
    for (double r : {0.0, -0.0, -5.0, std::nan("")}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(ZoomStep(r, true), 0.0);
        EXPECT_EQ(ZoomStep(r, false), 0.0);
    }
}

TEST(ZoomTrackRange, ResizesAroundTheCentreAndKeepsAnEmptyRange)
{
    EXPECT_EQ(ZoomTrackRange({-10, 40}, true), (ValueRange{5, 25}));   // 50 → 20 around 15
    EXPECT_EQ(ZoomTrackRange({-10, 40}, false), (ValueRange{-35, 65})); // 50 → 100
    EXPECT_EQ(ZoomTrackRange({3, 3}, true), (ValueRange{3, 3}));
    EXPECT_EQ(ZoomTrackRange({3, 3}, false), (ValueRange{3, 3}));
}

TEST(SelectTrackRange, TakesBothLimitsFromTheRangeBefore)
{
    // a selection from 25 % to 75 % of the height of a 0 ... 100 track
    EXPECT_EQ(SelectTrackRange({0, 100}, 0.75, 0.25), (ValueRange{25, 75}));
    const ValueRange zoomed = SelectTrackRange({-3, 17}, 0.9, 0.3);
    const ValueRange back = UnselectTrackRange(zoomed, 0.9, 0.3);
    EXPECT_NEAR(back.min, -3, 1e-12);
    EXPECT_NEAR(back.max, 17, 1e-12);
}

TEST(UnselectTrackRange, LeavesTheRangeWhenNoSelectionCouldLeadThere)
{
    EXPECT_EQ(UnselectTrackRange({2, 8}, 0.5, 0.5), (ValueRange{2, 8}));
    EXPECT_EQ(UnselectTrackRange({2, 8}, 0.0, 0.5), (ValueRange{2, 8}));
}

TEST(CentreTrackRange, MakesTheExtremesSymmetricWithAMargin)
{
    struct Case {
        double lo, hi, half; // half = 5u, u = (hi − lo) × 0.11 after symmetry
    } cases[] = {
        {2, 10, 11},   // both above 0: −10 ... 10
        {-10, -2, 11}, // both below 0: −10 ... 10
        {-4, 10, 11},  // hi wins
        {-10, 4, 11},  // lo wins
        {-5, 5, 5.5},  // equal
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi);
        const ValueRange r = CentreTrackRange(c.lo, c.hi);
        EXPECT_NEAR(r.max, c.half, 1e-12);
        EXPECT_NEAR(r.min, -c.half, 1e-12);
    }
}

TEST(ZoomUndoStack, PopsNewestFirstAndNothingWhenEmpty)
{
    ZoomUndoStack stack;
    EXPECT_FALSE(stack.pop());
    stack.push({1, 100.0, 1.0, 1.0, std::nullopt});
    stack.push({2, 50.0, -1.0, 1.0, std::string("Speed")});
    EXPECT_EQ(stack.size(), 2u);
    auto r = stack.pop();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->startIndex, 2);
    EXPECT_EQ(r->trackName, "Speed");
    r = stack.pop();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->viewRange, 100.0);
    EXPECT_FALSE(r->trackName);
    EXPECT_TRUE(stack.empty());
    EXPECT_FALSE(stack.pop());
}

} // namespace
} // namespace kym
