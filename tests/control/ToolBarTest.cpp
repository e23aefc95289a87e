// The toolbar's logic: the update rules of the command table, button states, tooltips and fly-by
// texts from the strings, the indicator's placement, states and drawing.
#include "control/KymorisOCXView.h"
#include "control/ScopeToolBar.h"

#include "settings/ControlStrings.h"

#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

// Gives each test the registered control strings, which the tooltip, fly-by and indicator texts
// are compared against. SetUp runs before each test, so within one process the registration is
// repeated and has to tolerate that.
class ToolBarTest : public testing::Test {
protected:
    void SetUp() override { RegisterControlStrings(); }
};

TEST_F(ToolBarTest, ButtonsComeInTheResourceOrderWithSeparators)
{
    // The list is flat, with an id of 0 standing for a separator. The 32 entries are therefore 26
    // buttons and 6 separators.
    const auto& b = CScopeToolBar::Buttons();
    EXPECT_EQ(b.size(), 32u); // the resource's 29 with Repeat, Stop and Show as reference
    EXPECT_EQ(std::count(b.begin(), b.end(), 0u), 6);
    EXPECT_EQ(b.front(), unsigned(ID_OPEN_DEF_FILE));
    // These positions count the separators too, so adding or removing an entry ahead of them
    // shifts the expected indices as well as the total.
    EXPECT_EQ(b[10], unsigned(ID_START_ACQ));
    EXPECT_EQ(b[12], unsigned(ID_REPEAT));
    EXPECT_EQ(b[13], unsigned(ID_STOP));
    EXPECT_EQ(b[14], unsigned(ID_SHOW_REFERENCE));
    EXPECT_EQ(b.back(), unsigned(ID_ACQ_PROPERTIES));
    CScopeToolBar bar;
    EXPECT_FALSE(bar.HasButton(ID_RELOAD_RUN)); // reached only through ReloadAcquisition
    EXPECT_TRUE(bar.HasButton(ID_USER_SETTINGS));
}

TEST_F(ToolBarTest, TooltipIsThePartAfterTheFirstNewline)
{
    // One string serves both texts: the part before the first newline is the fly-by text and the
    // part after it is the tooltip. For this id they are "Create a new acquisition" and "New acq
    // (Ctrl+N)".
    EXPECT_EQ(CScopeToolBar::TooltipText(ID_NEW_ACQ), "New acq (Ctrl+N)");
    EXPECT_EQ(CScopeToolBar::FlyByText(ID_NEW_ACQ), "Create a new acquisition");
    EXPECT_EQ(CScopeToolBar::TooltipText(ID_VZOOM_OUT), "V zoom out ( Ctrl -)");
    EXPECT_EQ(CScopeToolBar::TooltipText(ID_FILE_PRINT), "Print(Ctrl+P)");
    for (unsigned id : CScopeToolBar::Buttons()) {
        // Separators have id 0 and no text of their own, so they are skipped. A button whose
        // string lacks the newline part would show up here as an empty tooltip.
        if (id) {
            EXPECT_FALSE(CScopeToolBar::TooltipText(id).empty()) << id;
        }
    }
}

// One row of the rule table: a view state going in, the expected button state coming out.
struct RuleCase {
    const char* name;
    unsigned id;
    ViewCommandState state;
    bool enabled;
    // Three outcomes, not two: nullopt means the rule says nothing about the check mark, which
    // differs from an explicit false.
    std::optional<bool> checked;
};

// Base state with definitions and one current acquisition but no connection. Rules that need a
// connection stay disabled on it until a case adds one.
ViewCommandState loaded()
{
    ViewCommandState s;
    s.definitionsLoaded = true;
    s.acquisitionCount = 1;
    s.hasCurrentAcquisition = true;
    return s;
}

TEST_F(ToolBarTest, UpdateRulesDecideEnabledAndChecked)
{
    // Takes the state by value, changes the copy and returns it, so a base such as connected can
    // be reused by many rows without one row affecting another.
    auto with = [](ViewCommandState s, auto change) {
        change(s);
        return s;
    };
    // Running but without definitions or acquisitions, which separates the effect of the run state
    // from that of the loaded data.
    const ViewCommandState busy = with(ViewCommandState{}, [](auto& s) { s.runState = 1; });
    // Meets the conditions for both Start and Arm: connected, signals present and a trigger set.
    // Rows then take away one condition at a time to show that it alone disables the button.
    const ViewCommandState connected = with(loaded(), [](auto& s) {
        s.connected = true;
        s.currentSignalCount = 2;
        s.currentHasTrigger = true;
    });
    // Run state 1 belongs to Start and 2 to Arm. The button that owns the state stays enabled and
    // checked while the other is disabled, so Start gives true/true at 1 and false/false at 2. The
    // limit of eight acquisitions is tested from both sides: 8 disables New, 7 still allows Load.
    // Repeat stays enabled while repeating even though that row is not connected, and Stop is
    // enabled between repeated runs although the run state is 0.
    const RuleCase cases[] = {
        {"open when idle", ID_OPEN_DEF_FILE, {}, true, std::nullopt},
        {"open while running", ID_OPEN_DEF_FILE, busy, false, std::nullopt},
        {"new without definitions", ID_NEW_ACQ, {}, false, std::nullopt},
        {"new with definitions", ID_NEW_ACQ, loaded(), true, std::nullopt},
        {"new at eight", ID_NEW_ACQ, with(loaded(), [](auto& s) { s.acquisitionCount = 8; }), false, std::nullopt},
        {"load at seven", ID_LOAD_ACQ, with(loaded(), [](auto& s) { s.acquisitionCount = 7; }), true, std::nullopt},
        {"save with definitions", ID_SAVE_ACQ, loaded(), true, std::nullopt},
        {"connect checked", ID_CONNECT, connected, true, true},
        {"connect unchecked", ID_CONNECT, loaded(), true, false},
        {"start disconnected", ID_START_ACQ, loaded(), false, false},
        {"start connected", ID_START_ACQ, connected, true, false},
        {"start without signals", ID_START_ACQ, with(connected, [](auto& s) { s.currentSignalCount = 0; }), false,
         false},
        {"start while starting", ID_START_ACQ, with(connected, [](auto& s) { s.runState = 1; }), true, true},
        {"start while armed", ID_START_ACQ, with(connected, [](auto& s) { s.runState = 2; }), false, false},
        {"arm without trigger", ID_ARM_TRIGGER, with(connected, [](auto& s) { s.currentHasTrigger = false; }), false,
         false},
        {"arm while armed", ID_ARM_TRIGGER, with(connected, [](auto& s) { s.runState = 2; }), true, true},
        {"arm while starting", ID_ARM_TRIGGER, with(connected, [](auto& s) { s.runState = 1; }), false, false},
        {"properties connected", ID_ACQ_PROPERTIES, connected, true, std::nullopt},
        {"properties disconnected", ID_ACQ_PROPERTIES, loaded(), false, std::nullopt},
        {"v zoom without selection", ID_VZOOM_IN, {}, false, std::nullopt},
        {"v zoom with selection", ID_VZOOM_OUT, with({}, [](auto& s) { s.trackSelected = true; }), true,
         std::nullopt},
        {"centre with selection", ID_CENTER_TRACK, with({}, [](auto& s) { s.trackSelected = true; }), true,
         std::nullopt},
        {"grid checked only at 1", ID_GRID, with({}, [](auto& s) { s.grid = 2; }), true, false},
        {"grid checked", ID_GRID, with({}, [](auto& s) { s.grid = 1; }), true, true},
        {"points checked", ID_ACQ_POINTS, with({}, [](auto& s) { s.viewAcquisitions = 1; }), true, true},
        {"bars checked", ID_MEASURE_BARS, with({}, [](auto& s) { s.measureBar = 1; }), true, true},
        {"view all without tracks", ID_VIEW_ALL, {}, false, std::nullopt},
        {"user settings with tracks", ID_USER_SETTINGS, with({}, [](auto& s) { s.trackCount = 1; }), true,
         std::nullopt},
        {"undo on empty stack", ID_UNDO_ZOOM, {}, false, std::nullopt},
        {"undo while running", ID_UNDO_ZOOM, with(busy, [](auto& s) { s.zoomStackEmpty = false; }), true,
         std::nullopt},
        {"repeat disconnected", ID_REPEAT, loaded(), false, false},
        {"repeat connected", ID_REPEAT, connected, true, false},
        {"repeat while repeating", ID_REPEAT, with(loaded(), [](auto& s) { s.repeating = true; }), true, true},
        {"stop when idle", ID_STOP, connected, false, std::nullopt},
        {"stop while armed", ID_STOP, with(connected, [](auto& s) { s.runState = 2; }), true, std::nullopt},
        {"stop between repeated runs", ID_STOP, with(connected, [](auto& s) { s.repeating = true; }), true,
         std::nullopt},
        {"reference without acquisition", ID_SHOW_REFERENCE, {}, false, false},
        {"reference of the current", ID_SHOW_REFERENCE, loaded(), true, false},
        {"reference while running", ID_SHOW_REFERENCE, with(loaded(), [](auto& s) { s.runState = 1; }), false, false},
        {"reference shown", ID_SHOW_REFERENCE, with(busy, [](auto& s) { s.referenceShown = true; }), true, true},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the entry and its rule are dereferenced below, hence the fatal assertion. It ends
        // the whole test, so later rows are not tried after a missing rule.
        const auto* command = CKymorisOCXView::FindCommand(c.id);
        ASSERT_TRUE(command && command->rule);
        const CommandUpdate u = command->rule(c.state);
        EXPECT_EQ(u.enabled, c.enabled);
        // Compares optionals, so a rule that answers "unchecked" where it should say nothing fails
        // here.
        EXPECT_EQ(u.checked, c.checked);
    }
    ASSERT_NE(CKymorisOCXView::FindCommand(ID_RELOAD_RUN), nullptr);
    EXPECT_EQ(CKymorisOCXView::FindCommand(ID_RELOAD_RUN)->rule, nullptr); // no rule: stays enabled
}

// Ties the two tables together: a button id without a command, without a rule or with two table
// entries fails.
TEST_F(ToolBarTest, EveryButtonHasOneCommandWithARule)
{
    for (unsigned id : CScopeToolBar::Buttons()) {
        if (id == 0)
            continue;
        SCOPED_TRACE(id);
        const auto* command = CKymorisOCXView::FindCommand(id);
        ASSERT_NE(command, nullptr);
        EXPECT_NE(command->rule, nullptr);
        // Counting is needed because a lookup that returns one entry cannot reveal a duplicate id.
        // The two iterators come from separate calls, so Commands() has to give the same container
        // each time.
        EXPECT_EQ(std::count_if(CKymorisOCXView::Commands().begin(), CKymorisOCXView::Commands().end(),
                                [id](const auto& c) { return c.id == id; }),
                  1);
    }
    // An id that is not in the table gives null rather than a default entry.
    EXPECT_EQ(CKymorisOCXView::FindCommand(33022), nullptr);
}

TEST_F(ToolBarTest, ButtonStateKeepsCheckedWhenARuleSaysNothingOfIt)
{
    CScopeToolBar bar;
    // The result tells whether the stored state changed: true for the first call, false for the
    // identical second one.
    EXPECT_TRUE(bar.SetButtonState(ID_GRID, {true, true}));
    EXPECT_FALSE(bar.SetButtonState(ID_GRID, {true, true}));
    // Enabled goes from true to false, so this counts as a change, while nullopt leaves the
    // earlier check mark in place. The stored state becomes {false, true}.
    EXPECT_TRUE(bar.SetButtonState(ID_GRID, {false, std::nullopt}));
    EXPECT_EQ(bar.GetButtonState(ID_GRID), (CScopeToolBar::ButtonState{false, true}));
    // The toolbar has no button for this id, so there is nothing to change and the result is
    // false.
    EXPECT_FALSE(bar.SetButtonState(ID_RELOAD_RUN, {false, std::nullopt}));
}

// The rectangle is 75 wide and 20 high, aligned to the right edge of the bar and 2 below its top.
// For a right edge of 600 the left is 600 - 75 = 525, and the vertical span is 2 to 22.
TEST_F(ToolBarTest, IndicatorSitsAtTheRightEndTwoPixelsDown)
{
    EXPECT_EQ(CScopeToolBar::IndicatorRect({0, 0, 600, 25}), (Rect{525, 2, 600, 22}));
    // The offset is taken from the bar's own top, not from 0: 3 + 2 = 5 and 5 + 20 = 25. The left
    // is 80 - 75 = 5.
    EXPECT_EQ(CScopeToolBar::IndicatorRect({0, 3, 80, 28}), (Rect{5, 5, 80, 25}));
}

TEST_F(ToolBarTest, IndicatorStatesAndOutOfRangeSelectsReady)
{
    // Separates the state passed in from the one shown, because 5 and -1 lie outside 0 to 4 and
    // both fall back to 0. Colours are COLORREF values in the order blue, green, red, so 0xC00000
    // is blue and 0x0000C0 is red.
    struct Case {
        int state;
        int shown;
        const char* label;
        COLORREF back;
        COLORREF text;
    } cases[] = {
        {0, 0, "Ready", 0x00C000, 0xFFFFFF},   {1, 1, "Triggered", 0xC00000, 0xFFFFFF},
        {2, 2, "Stop", 0x0000C0, 0xFFFFFF},    {3, 3, "Error", 0x0000C0, 0x00FFFF},
        {4, 4, "Disable", 0xC0C0C0, 0x000000}, {5, 0, "Ready", 0x00C000, 0xFFFFFF},
        {-1, 0, "Ready", 0x00C000, 0xFFFFFF},
    };
    CScopeToolBar bar;
    EXPECT_EQ(bar.Indicator().GetState(), 2); // starts at "Stop"
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        bar.SetIndicator(c.state, 7);
        EXPECT_EQ(bar.Indicator().GetState(), c.shown);
        EXPECT_EQ(bar.Indicator().GetLabel(), c.label);
        EXPECT_EQ(bar.Indicator().GetBackColor(), c.back);
        EXPECT_EQ(bar.Indicator().GetTextColor(), c.text);
        // The value is kept apart from the state, so it is stored even when the state itself was
        // replaced by Ready.
        EXPECT_EQ(bar.Indicator().GetValue(), 7);
        // Its tooltip says what the state means, beginning with the label.
        EXPECT_EQ(bar.Indicator().GetTooltip().rfind(std::string(c.label) + ": ", 0), 0u) << bar.Indicator().GetTooltip();
    }
    bar.SetIndicator(0, 0);
    EXPECT_EQ(bar.Indicator().GetTooltip(), "Ready: armed, waiting for the trigger");
    // A note does not replace the explanation of the state. It follows it on a second line of the
    // tooltip.
    bar.Indicator().SetNote("Repeating until Stop: 2 captures so far");
    EXPECT_EQ(bar.Indicator().GetTooltip(), "Ready: armed, waiting for the trigger\nRepeating until Stop: 2 captures so far");
}

TEST_F(ToolBarTest, IndicatorPaintsTheFieldFrameAndCentredBoldLabel)
{
    CStateIndicator ind;
    ind.SetState(CStateIndicator::Triggered, 0);
    RecordingCanvas canvas(CStateIndicator::kWidth, CStateIndicator::kHeight);
    ind.Paint(canvas);
    // The field starts at x = 5, so x = 2 lies in the margin to its left, which keeps the button
    // face colour.
    EXPECT_EQ(canvas.pixel(2, 10), sysColor(SysColor::BtnFace));
    EXPECT_EQ(canvas.pixel(40, 3), COLORREF(0xC00000));
    EXPECT_EQ(canvas.pixel(5, 5), sysColor(SysColor::BtnShadow)); // the frame is on the field only
    // The right edge of the rectangle is exclusive, so with right = 75 the highlight column is x =
    // 74.
    EXPECT_EQ(canvas.pixel(74, 5), sysColor(SysColor::BtnHighlight));
    EXPECT_EQ(canvas.pixel(4, 19), sysColor(SysColor::BtnFace));
    const auto frames = canvas.calls(CanvasOp::Draw3dRect);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].rect, (Rect{5, 0, 75, 20}));
    EXPECT_EQ(frames[0].color, sysColor(SysColor::BtnShadow));
    EXPECT_EQ(frames[0].color2, sysColor(SysColor::BtnHighlight));
    const auto texts = canvas.calls(CanvasOp::DrawText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Triggered");
    // The text area starts 2 to the right of the frame, at 7 instead of 5, while the other three
    // edges match the field.
    EXPECT_EQ(texts[0].rect, (Rect{7, 0, 75, 20}));
    EXPECT_EQ(texts[0].font.weight, 700);
    EXPECT_EQ(texts[0].textColor, COLORREF(0xFFFFFF));
    EXPECT_EQ(texts[0].bkMode, BkMode::Transparent);

    ind.SetStyle(0); // without the field bit the whole indicator is button face
    // A fresh canvas, so that pixels from the first painting cannot stand in for ones the second
    // leaves out.
    RecordingCanvas plain(CStateIndicator::kWidth, CStateIndicator::kHeight);
    ind.Paint(plain);
    EXPECT_EQ(plain.pixel(40, 3), sysColor(SysColor::BtnFace));
}

} // namespace
} // namespace kym
