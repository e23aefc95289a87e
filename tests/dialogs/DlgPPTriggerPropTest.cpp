// The Trigger page: transforms, level ranges, the trigger list, slope and delay.
#include "dialogs/DlgPPTriggerProp.h"

#include "tests/dialogs/DialogsTestSupport.h"
#include "tests/harness/ScriptedUi.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

using test::DialogDefs;

// The direct raw-to-engineering formula is value × scale + offset: 150 × 2 + 50 = 350. The way
// back is (150 - 50) / 2 = 50. The reverse flag swaps the two formulas, so the expected values
// trade places.
TEST(LevelTransforms, DirectAndReverseLinear)
{
    struct Row {
        double value, scale, offset;
        bool reverse;
        double toEng, toRaw;
    } rows[] = {
        {150, 2, 50, false, 350, 50},
        {150, 2, 50, true, 50, 350},
        {5, 0, 10, false, 15, -5}, // a scale of 0 counts as 1
        {5, 0, 10, true, -5, 15},
        {-3, 0.5, 0, false, -1.5, -6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << " s" << r.scale << " o" << r.offset << " rev" << r.reverse);
        EXPECT_DOUBLE_EQ(CDlgPPTriggerProp::RawToEngineering(r.value, r.scale, r.offset, r.reverse), r.toEng);
        EXPECT_DOUBLE_EQ(CDlgPPTriggerProp::EngineeringToRaw(r.value, r.scale, r.offset, r.reverse), r.toRaw);
    }
}

// The limits of the type go through scale and offset: int16 with 0.5 and 10 gives -16374 to
// 16393.5. Unlike in the transforms, a scale of 0 is used as it is, so both limits equal the
// offset. Unsigned results are cut to whole numbers of a fixed width: 65535 × 2 = 131070 comes out
// as 65534.
TEST(LevelRange, PerTargetType)
{
    struct Row {
        const char* name;
        int32_t type;
        double scale, offset;
        bool checked;
        double min, max;
    } rows[] = {
        {"int16 unit", kTypeInt16, 1, 0, true, -32768, 32767},
        {"int16 scaled", kTypeInt16, 0.5, 10, true, -16374, 16393.5},
        {"int16 scale 0", kTypeInt16, 0, 10, true, 10, 10},
        {"int32 unit", kTypeInt32, 1, 0, true, -2147483648.0, 2147483647.0},
        {"uint16 unit", kTypeUInt16, 1, 0, true, 0, 65535},
        {"uint16 × 2 keeps the low 16 bits", kTypeUInt16, 2, 0, true, 0, 65534},
        {"uint16 × 0.5 with offset", kTypeUInt16, 0.5, 1, true, 1, 32768},
        {"uint32 × 2 keeps 32 bits", kTypeUInt32, 2, 0, true, 0, 4294967294.0},
        {"int8 scaled", kTypeInt8, 2, 0, true, -256, 254},
        {"uint8 × 1000 keeps the low 16 bits", kTypeUInt8, 1000, 0, true, 0, 255000 % 65536},
        {"float has no check", kTypeFloat, 1, 0, false, 0, 0},
        {"bit has no check", kTypeBit, 1, 0, false, 0, 0},
        {"type 11 has no check", 11, 1, 0, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SIGN_REC rec = test::MakeSignal("T", 1, kTrgTriggerOnly, r.type);
        rec.scale = r.scale;
        rec.offset = r.offset;
        LevelRange range;
        ASSERT_EQ(TriggerLevelRange(rec, &range), r.checked);
        // The limits count only when the function returns true; the zeros in the unchecked rows
        // are fillers.
        if (!r.checked)
            continue;
        EXPECT_DOUBLE_EQ(range.min, r.min);
        EXPECT_DOUBLE_EQ(range.max, r.max);
    }
}

// Each test builds its own pages, because the reverse flag is a constructor argument and some
// tests need the record filled first. The ui member supplies the message box answers and keeps
// what was shown.
class TriggerPage : public ::testing::Test {
protected:
    DialogDefs defs;
    std::unique_ptr<AcquisitionRecord> acq = defs.NewAcquisition();
    test::ScopedScriptedUi ui;
};

TEST_F(TriggerPage, OpeningShowsTheTriggerInEngineeringUnits)
{
    acq->SetTriggerSignal(defs.level);
    acq->Setup().trgLevel = 1000.0f;
    acq->Setup().trgSlope = 2;
    acq->Setup().trgOffset = 40;
    acq->Setup().rate = 3; // 1 ms per sample
    CDlgPPTriggerProp page(acq.get(), false);
    page.OnInitDialog();
    std::vector<std::string> available;
    for (const SIGN_REC* r : page.Available())
        available.emplace_back(SignalName(*r));
    EXPECT_EQ(available, (std::vector<std::string>{"Edge", "Speed"}));
    ASSERT_EQ(page.Chosen().size(), 1u);
    EXPECT_EQ(page.Chosen()[0], defs.level);
    EXPECT_FALSE(page.AddEnabled());
    EXPECT_TRUE(page.LevelEnabled());
    // The record holds the raw level and the page shows 1000 × 2. The reverse page below divides
    // instead and shows 500.
    EXPECT_EQ(page.LevelText(), "2000");
    // The selection is an index into kSlopeEntries, not the stored slope: a stored 2 is entry 1.
    EXPECT_EQ(page.SlopeSelection(), 1);
    EXPECT_STREQ(kSlopeEntries[page.SlopeSelection()].text, "Neg");
    EXPECT_EQ(page.DelayText(), "40.00");
    EXPECT_EQ(page.EffectiveDelayLabel(), "Effective: 40.00 ms");

    CDlgPPTriggerProp reverse(acq.get(), true);
    reverse.OnInitDialog();
    EXPECT_EQ(reverse.LevelText(), "500");
}

TEST_F(TriggerPage, BitTriggerDisablesTheLevel)
{
    CDlgPPTriggerProp page(acq.get(), false);
    page.OnInitDialog();
    EXPECT_TRUE(page.AddEnabled());
    // Deliberately above the int16 maximum, so that adding Speed later has something to clamp.
    page.SetLevelText("70000");
    page.OnAdd(0); // Edge
    EXPECT_EQ(acq->TriggerSignal(), defs.edge) << "the trigger signal changes at once";
    EXPECT_FALSE(page.LevelEnabled());
    EXPECT_FALSE(page.AddEnabled());
    EXPECT_EQ(page.LevelText(), "70000") << "a bit signal has no range";
    // Ignored, because the page holds one trigger signal at a time.
    page.OnDblClickAvailable(0);
    EXPECT_EQ(page.Chosen().size(), 1u);

    // Edge returns to the available list, which is then Edge, Level, Speed, so index 2 below is
    // Speed.
    page.OnDblClickChosen(0);
    EXPECT_FALSE(acq->HasTriggerSignal());
    EXPECT_TRUE(page.AddEnabled());
    page.OnAdd(2); // Speed, int16: the level is clamped without a message
    EXPECT_TRUE(page.LevelEnabled());
    EXPECT_EQ(page.LevelText(), "32767");
    EXPECT_TRUE(ui.ui.shown().empty());

    // Built before the trigger signal is set, so the disabled level must come from OnInitDialog.
    CDlgPPTriggerProp again(acq.get(), false);
    acq->SetTriggerSignal(defs.edge);
    again.OnInitDialog();
    EXPECT_FALSE(again.LevelEnabled());
}

// At 0.25 ms per sample, 100 samples limit the delay to 25 ms. A delay of 10.1 ms is 40.4 samples
// and is stored as 40. The text is rewritten only above the limit; a negative delay is stored as 0
// and stays as typed.
TEST_F(TriggerPage, DelayIsKeptWithinTheCapture)
{
    acq->Setup().samples = 100;
    CDlgPPTriggerProp page(acq.get(), false);
    page.OnInitDialog();
    struct Row {
        const char* typed;
        int32_t samples;
        const char* textAfter;
        const char* effective;
    } rows[] = {
        {"10", 40, "10", "Effective: 10.00 ms"},
        {"10.1", 40, "10.1", "Effective: 10.00 ms"},
        {"-3", 0, "-3", "Effective: 0.00 ms"},
        {"1000", 100, "25.00", "Effective: 25.00 ms"},
        {"1e30", 100, "25.00", "Effective: 25.00 ms"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        page.OnDelayChanged(r.typed);
        EXPECT_EQ(acq->Setup().trgOffset, r.samples);
        EXPECT_EQ(page.DelayText(), r.textAfter);
        EXPECT_EQ(page.EffectiveDelayLabel(), r.effective);
    }
    // 20 ms is 80 samples, which fits in 100 but not in 50. OnSetActive has to check again, since
    // the sample count can change while another page is in front; the delay drops to 50 × 0.25 =
    // 12.5 ms.
    page.OnDelayChanged("20");
    acq->Setup().samples = 50; // the Signal page shortened the capture
    page.OnSetActive();
    EXPECT_EQ(acq->Setup().trgOffset, 50);
    EXPECT_EQ(page.DelayText(), "12.50");
}

TEST_F(TriggerPage, OutOfRangeLevelAsksOnApply)
{
    acq->SetTriggerSignal(defs.speed);
    CDlgPPTriggerProp page(acq.get(), false);
    page.OnInitDialog();
    page.SetLevelText("40000");
    // Answering No makes OnApply fail and keeps the typed text. Yes, used further down, puts in
    // the nearest limit and lets OnApply succeed.
    ui.ui.answerMessageBox(IDNO, "Trigger level is out of range");
    EXPECT_FALSE(page.OnApply(ui.ui, {}));
    EXPECT_EQ(page.LevelText(), "40000");
    ASSERT_EQ(ui.ui.shown().size(), 1u);
    EXPECT_EQ(ui.ui.shown()[0].text, "Trigger level is out of range\n\nMin : -32768\nMax : 32767\n\nSet the correct value ?");
    EXPECT_EQ(ui.ui.shown()[0].flags, unsigned(MB_YESNO | MB_ICONEXCLAMATION));

    ui.ui.answerMessageBox(IDYES);
    page.SetLevelText("-40000");
    EXPECT_TRUE(page.OnApply(ui.ui, {}));
    EXPECT_EQ(page.LevelText(), "-32768");
    // Entry 1 is stored as slope 2 when OnOK runs.
    page.SetSlopeSelection(1);
    page.OnOK();
    EXPECT_FLOAT_EQ(acq->Setup().trgLevel, -32768.0f);
    EXPECT_EQ(acq->Setup().trgSlope, 2);

    page.SetLevelText("123");
    EXPECT_TRUE(page.OnApply(ui.ui, {})) << "in range: no question";
    // The shown boxes add up over the whole test, so a count still at 2 means the last OnApply
    // asked nothing.
    EXPECT_EQ(ui.ui.shown().size(), 2u);
}

TEST_F(TriggerPage, OkStoresTheLevelRaw)
{
    CDlgPPTriggerProp page(acq.get(), false);
    page.OnInitDialog();
    page.SetLevelText("7");
    page.OnOK();
    EXPECT_EQ(acq->Setup().trgLevel, 0.0f) << "without a trigger signal the level is 0";

    page.OnAdd(1); // Level: uint16 × 2
    // The blanks and the unit are skipped, and 300.5 / 2 is stored as the raw level 150.25.
    page.SetLevelText("  300.5 V");
    page.OnOK();
    EXPECT_FLOAT_EQ(acq->Setup().trgLevel, 150.25f);
    EXPECT_EQ(acq->TriggerSignal(), defs.level);

    // Without a record both conversions return 0 instead of passing the value through.
    CDlgPPTriggerProp none(nullptr, false);
    EXPECT_EQ(none.LevelToRaw(5), 0.0);
    EXPECT_EQ(none.LevelToEngineering(5), 0.0);
}

} // namespace
} // namespace kym
