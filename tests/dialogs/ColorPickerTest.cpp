// The colour picker: swatch ages, custom colours, the popup's placement and the button's
// drawing.
#include "dialogs/ColorPicker.h"

#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/ScriptedUiServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kym {
namespace {

// The swatch table is one object shared by the whole process, so it is reset before and after each
// test; otherwise a colour or age changed by one test would alter the next one's expectations.
class ColorPickerTest : public ::testing::Test {
protected:
    void SetUp() override { ColorTable::Shared().Reset(); }
    void TearDown() override { ColorTable::Shared().Reset(); }

    // Ages rank the swatches from 1, the latest chosen, to kSwatchCount, the oldest. As many
    // distinct values as swatches, with these two ends, means no age is missing or doubled.
    void ExpectAgesArePermutation()
    {
        std::set<int> ages;
        for (int k = 0; k < kSwatchCount; ++k)
            ages.insert(table.Age(k));
        EXPECT_EQ(ages.size(), std::size_t(kSwatchCount));
        EXPECT_EQ(*ages.begin(), 1);
        EXPECT_EQ(*ages.rbegin(), kSwatchCount);
    }

    ColorTable& table = ColorTable::Shared();
    ScriptedUiServices ui;
};

TEST_F(ColorPickerTest, CustomColoursReplaceTheOldestSwatches)
{
    // Answers are queued ahead and used in order, one for each colour dialog that opens.
    ui.answerColor(RGB(1, 2, 3));
    ui.answerColor(RGB(4, 5, 6));
    ColorPopupModel first;
    ASSERT_TRUE(first.ChooseOther(ui, {}));
    // Swatch 5111 is index 10, the oldest at age 20, so it takes the new colour and drops to age
    // 1. The other nineteen each grow one older.
    EXPECT_EQ(kSwatchFirstId + first.ChosenIndex(), 5111);
    EXPECT_EQ(table.Color(first.ChosenIndex()), RGB(1, 2, 3));
    EXPECT_EQ(table.Age(first.ChosenIndex()), 1);
    EXPECT_EQ(table.Age(5110 - kSwatchFirstId), 20) << "its age 19 has become 20";

    ColorPopupModel second;
    ASSERT_TRUE(second.ChooseOther(ui, {}));
    // The table outlives the first popup model, so the swatch that has just reached age 20 is the
    // next to be replaced.
    EXPECT_EQ(kSwatchFirstId + second.ChosenIndex(), 5110);
    EXPECT_EQ(table.Color(second.ChosenIndex()), RGB(4, 5, 6));
    EXPECT_EQ(table.Color(5111 - kSwatchFirstId), RGB(1, 2, 3));
    ExpectAgesArePermutation();

    ASSERT_EQ(ui.shown().size(), 2u);
    EXPECT_EQ(ui.shown()[0].kind, UiKind::Color);
    EXPECT_EQ(ui.shown()[0].color, RGB(0, 0, 0)) << "black as initial colour";
    EXPECT_EQ(ui.shown()[0].flags, 1u) << "fully expanded";
}

TEST_F(ColorPickerTest, OtherWithAColourOfTheTableSelectsItsSwatch)
{
    // Pure red is already swatch 5114, so that swatch is chosen and made youngest, and the oldest
    // one keeps its colour.
    ui.answerColor(RGB(255, 0, 0));
    ColorPopupModel popup;
    ASSERT_TRUE(popup.ChooseOther(ui, {}));
    EXPECT_EQ(kSwatchFirstId + popup.ChosenIndex(), 5114);
    EXPECT_EQ(table.Color(5111 - kSwatchFirstId), RGB(255, 251, 240)) << "nothing replaced";
    EXPECT_EQ(table.Age(popup.ChosenIndex()), 1);
    EXPECT_EQ(table.Age(0), 2) << "black was the youngest";
    ExpectAgesArePermutation();

    // An empty answer stands for a cancelled dialog: ChooseOther returns false and no swatch is
    // chosen.
    ui.answerColor(std::nullopt);
    ColorPopupModel cancelled;
    EXPECT_FALSE(cancelled.ChooseOther(ui, {}));
    EXPECT_EQ(cancelled.ChosenIndex(), -1);
}

TEST_F(ColorPickerTest, ChoosingASwatchAgesTheYoungerOnes)
{
    ColorPopupModel popup;
    popup.ChooseSwatch(19); // white, age 2
    EXPECT_EQ(popup.ChosenIndex(), 19);
    EXPECT_EQ(table.Age(19), 1);
    EXPECT_EQ(table.Age(0), 2);
    // White moved from age 2 to 1, so just the swatch younger than it, black, was pushed back. Age
    // 4 lies beyond that gap.
    EXPECT_EQ(table.Age(18), 4) << "older swatches keep their age";
    popup.ChooseSwatch(10); // the oldest
    // Choosing the swatch of age 20 pushes back all the others, so index 9 goes from 19 to 20.
    EXPECT_EQ(table.Age(9), 20);
    ExpectAgesArePermutation();
}

TEST(ColorPopupPlacement, NearTheScreensEdges)
{
    const Size popup{80, 120}, screen{1024, 768};
    struct Row {
        const char* name;
        Rect button;
        Point expected;
    } rows[] = {
        {"below the button", {100, 100, 140, 122}, {100, 122}},
        {"near the bottom it opens above", {100, 700, 140, 722}, {100, 580}},
        {"near the right edge it moves left", {1000, 100, 1040, 122}, {944, 122}},
        {"bottom right corner", {990, 700, 1020, 722}, {944, 580}},
    };
    // The popup hangs from the button's bottom left corner if it fits. At the bottom 722 + 120
    // passes 768, so its top becomes 700 - 120 = 580; at the right 1000 + 80 passes 1024, so its
    // left becomes 1024 - 80 = 944. The two corrections are independent, as the corner row shows.
    for (const Row& r : rows)
        EXPECT_EQ(PlaceColorPopup(r.button, popup, screen), r.expected) << r.name;
}

TEST(ColorPopupLayout, SwatchesInRowsOfFour)
{
    EXPECT_EQ(SwatchRectDlu(0), (Rect{1, 1, 12, 11}));
    EXPECT_EQ(SwatchRectDlu(5), (Rect{13, 12, 24, 22}));
    // Index 19 is column 3 of row 4: columns lie 12 units apart, so its left is 1 + 3 * 12 = 37.
    EXPECT_EQ(SwatchRectDlu(19), (Rect{37, 48, 48, 58}));
    // Dialog units scale by a quarter of the base width and an eighth of the base height, rounded:
    // 1 * 6 / 4 = 1.5 gives 2, 60 * 13 / 8 = 97.5 gives 98, and 71 * 13 / 8 = 115.375 gives 115.
    EXPECT_EQ(DluToPixels({1, 60, 48, 71}, 6, 13), (Rect{2, 98, 72, 115}));
}

TEST(ColorButtonDrawing, SwatchArrowAndDisabledLook)
{
    const Rect item{0, 0, 60, 22};
    RecordingCanvas enabled(60, 22);
    DrawColorButton(enabled, item, RGB(10, 20, 30), {});
    auto rects = enabled.calls(CanvasOp::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect, (Rect{5, 4, 45, 18}));
    EXPECT_EQ(rects[0].brush.color, RGB(10, 20, 30));
    EXPECT_EQ(enabled.pixel(20, 10), RGB(10, 20, 30));
    EXPECT_EQ(enabled.pixel(5, 4), RGB(0, 0, 0)) << "outlined with the arrow's pen";
    // The arrow is five pixels wide at row 10 and narrows to its tip at (54, 12).
    for (int x = 52; x <= 56; ++x)
        EXPECT_EQ(enabled.pixel(x, 10), RGB(0, 0, 0)) << x;
    EXPECT_EQ(enabled.pixel(54, 12), RGB(0, 0, 0));
    EXPECT_EQ(enabled.pixel(59, 21), RGB(0, 0, 0)) << "raised edge";
    EXPECT_EQ(enabled.pixel(50, 8), RGB(255, 255, 255)) << "separator";
    EXPECT_EQ(enabled.pixel(49, 8), RGB(128, 128, 128));

    RecordingCanvas disabled(60, 22);
    DrawColorButton(disabled, item, RGB(10, 20, 30), {false, true, false});
    EXPECT_TRUE(disabled.calls(CanvasOp::Rectangle).empty()) << "no swatch";
    EXPECT_EQ(disabled.pixel(52, 10), RGB(128, 128, 128));
    // A disabled arrow is grey with a white edge along its right slant, which these three pixels
    // follow down to the tip.
    EXPECT_EQ(disabled.pixel(56, 10), RGB(255, 255, 255));
    EXPECT_EQ(disabled.pixel(55, 11), RGB(255, 255, 255));
    EXPECT_EQ(disabled.pixel(54, 12), RGB(255, 255, 255));

    RecordingCanvas pressed(60, 22);
    DrawColorButton(pressed, item, RGB(10, 20, 30), {true, false, true});
    rects = pressed.calls(CanvasOp::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect, (Rect{6, 5, 46, 19})) << "shifted one pixel right and down";
    EXPECT_EQ(pressed.pixel(0, 5), RGB(128, 128, 128)) << "sunken edge";
    EXPECT_EQ(pressed.pixel(4, 4), RGB(0, 0, 0)) << "focus dots";
    // The focus rectangle is dotted, so the pixel beside a dot stays free.
    EXPECT_NE(pressed.pixel(5, 4), RGB(0, 0, 0));
}

} // namespace
} // namespace kym
