// The Signal page: signal lists, sample time ↔ divider, duration ↔ samples, the limits.
#include "dialogs/DlgPPOscSign.h"

#include "tests/dialogs/DialogsTestSupport.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

using test::DialogDefs;

// Keeps the list order, so comparisons also check sorting and channel order. The pointers must not
// be null.
std::vector<std::string> Names(const std::vector<const SIGN_REC*>& list)
{
    std::vector<std::string> names;
    for (const SIGN_REC* r : list)
        names.emplace_back(SignalName(*r));
    return names;
}

// With minT 2500 one step is 0.25 ms and the effective sample time is (divider + 1) steps. So 1 ms
// gives divider 3, and the largest divider gives 65536 × 0.25 = 16384 ms.
TEST(CaptureTiming, SampleTimeAndDurationBecomeDividerAndSamples)
{
    struct Row {
        const char* name;
        uint16_t dimBufferMax;
        int signalCount;
        double sampleTime, duration;
        // Samples come from the effective sample time, not the requested one: 100 ms at a
        // requested 0.1 ms gives 100 / 0.25 = 400.
        uint16_t rate, samples;
        float effective;
        // The buffer is split evenly and the remainder dropped: 8192 / 3 = 2730. No signals counts
        // as one.
        double maxSamples;
        // Set only at the upper limits. A sample time below the minimum or a negative duration is
        // corrected with both flags left false.
        bool rateClamped, durationClamped;
    } rows[] = {
        {"quarter ms is the minimum", 8192, 1, 0.25, 100, 0, 400, 0.25f, 8192, false, false},
        {"below the minimum stays at divider 0", 8192, 1, 0.1, 100, 0, 400, 0.25f, 8192, false, false},
        {"one ms", 8192, 2, 1.0, 1000, 3, 1000, 1.0f, 4096, false, false},
        {"longest sample time", 8192, 1, 20000, 1e9, 65535, 8192, 16384.0f, 8192, true, true},
        {"three signals share the buffer", 8192, 3, 0.25, 500, 0, 2000, 0.25f, 2730, false, false},
        {"duration above the maximum", 8192, 3, 0.25, 1000, 0, 2728, 0.25f, 2730, false, true},
        {"no signals use the whole buffer", 8192, 0, 0.25, 3000, 0, 8192, 0.25f, 8192, false, true},
        {"negative duration gives no samples", 8192, 1, 0.25, -5, 0, 0, 0.25f, 8192, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CaptureTiming t = ConvertCaptureTiming(2500, r.dimBufferMax, r.signalCount, r.sampleTime, r.duration);
        EXPECT_EQ(t.rate, r.rate);
        EXPECT_EQ(t.samples, r.samples);
        EXPECT_FLOAT_EQ(t.effective, r.effective);
        EXPECT_DOUBLE_EQ(t.maxSamples, r.maxSamples);
        EXPECT_EQ(t.rateClamped, r.rateClamped);
        EXPECT_EQ(t.durationClamped, r.durationClamped);
    }
    // The limit is 2730 × 0.25 = 682.5 ms, but a clamped duration is cut to whole milliseconds,
    // hence 682 / 0.25 = 2728 samples in the matching row.
    EXPECT_DOUBLE_EQ(ConvertCaptureTiming(2500, 8192, 3, 0.25, 1000).duration, 682.0);
    EXPECT_EQ(ConvertCaptureTiming(0, 8192, 1, 1, 1).samples, 0) << "a minT of 0 divides nothing";
}

// The page is given a raw pointer to the record, so acq must be declared before page: members are
// built in this order and destroyed in reverse. The page takes its values from the record in
// OnInitDialog, so a test can fill acq before that call.
class SignalPage : public ::testing::Test {
protected:
    DialogDefs defs;
    std::unique_ptr<AcquisitionRecord> acq = defs.NewAcquisition();
    CDlgPPOscSign page{acq.get()};
};

TEST_F(SignalPage, OpeningFormatsTheAcquisitionsValues)
{
    acq->AddSignal(defs.current);
    acq->Setup().samples = 1000;
    page.OnInitDialog();
    EXPECT_TRUE(page.Initialized());
    // Sorting ignores case: a plain byte comparison would put torque after Voltage.
    EXPECT_EQ(Names(page.Available()), (std::vector<std::string>{"Angle", "Speed", "torque", "Voltage"}));
    EXPECT_EQ(Names(page.Selected()), (std::vector<std::string>{"Current"}));
    EXPECT_EQ(page.MinTimeLabel(), "Min time: 0.25 ms");
    EXPECT_EQ(page.SampleTimeText(), "0.25");
    EXPECT_EQ(page.EffectiveLabel(), "Effective: 0.25 ms");
    EXPECT_EQ(page.DurationText(), "250.00");
    EXPECT_EQ(page.DurationLabel(), "of 2048.00 ms ( 1000 of 8192 samples )");
    // Opening also writes to the record: the longest duration, 8192 × 0.25 ms for one signal, is
    // stored while the sample count stays.
    EXPECT_DOUBLE_EQ(acq->Setup().maxDuration, 2048.0);
    EXPECT_EQ(acq->Setup().samples, 1000);
}

// A text is rewritten only when its value passes the upper limit: "0.1" stays as typed although
// 0.25 ms is in effect, but "20000" becomes "16384.00".
TEST_F(SignalPage, TypingSampleTimeAndDuration)
{
    page.OnInitDialog();
    struct Row {
        const char* name;
        const char* sampleTime;
        const char* duration;
        uint16_t rate;
        const char* sampleTimeAfter;
        const char* effective;
        const char* durationAfter;
        uint16_t samples;
    } rows[] = {
        {"0.25 ms at minT 2500", "0.25", "100", 0, "0.25", "Effective: 0.25 ms", "100", 400},
        {"0.1 ms cannot go below divider 0", "0.1", "100", 0, "0.1", "Effective: 0.25 ms", "100", 400},
        {"lenient reading", "  1.5ms", "300x", 5, "  1.5ms", "Effective: 1.50 ms", "300x", 200},
        {"nothing readable", "abc", "", 0, "abc", "Effective: 0.25 ms", "", 0},
        {"20000 ms is beyond the longest", "20000", "1e12", 65535, "16384.00", "Effective: 16384.00 ms",
         "134217728", 8192},
        {"duration above the maximum", "0.25", "5000", 0, "0.25", "Effective: 0.25 ms", "2048", 8192},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The sample time goes first because the duration is converted with it: "  1.5ms" reads as
        // 1.5, so "300x" gives 300 / 1.5 = 200 samples. Text without a number reads as 0.
        page.OnSampleTimeChanged(r.sampleTime);
        page.OnDurationChanged(r.duration);
        EXPECT_EQ(acq->Setup().rate, r.rate);
        EXPECT_EQ(page.SampleTimeText(), r.sampleTimeAfter);
        EXPECT_EQ(page.EffectiveLabel(), r.effective);
        EXPECT_EQ(page.DurationText(), r.durationAfter);
        EXPECT_EQ(acq->Setup().samples, r.samples);
    }
}

TEST_F(SignalPage, SelectedSignalsShareTheBuffer)
{
    page.OnInitDialog();
    page.OnDurationChanged("100");
    // Index 0 is a different signal each time, because an added signal leaves the available list.
    for (int i = 0; i < 3; ++i)
        page.OnAdd(0);
    EXPECT_EQ(Names(page.Selected()), (std::vector<std::string>{"Angle", "Current", "Speed"}));
    EXPECT_EQ(acq->SignalCount(), 3);
    EXPECT_EQ(acq->Signal(2), defs.speed) << "channel order is selection order";
    EXPECT_DOUBLE_EQ(page.MaxSamples(), 2730);
    EXPECT_EQ(page.DurationLabel(), "of 682.50 ms ( 400 of 2730 samples )");

    page.OnDurationChanged("1000");
    EXPECT_EQ(page.DurationText(), "682");
    EXPECT_EQ(acq->Setup().samples, 2728);
    EXPECT_EQ(page.DurationLabel(), "of 682.50 ms ( 2728 of 2730 samples )");

    EXPECT_TRUE(page.AddEnabled());
    page.OnAdd(0);
    EXPECT_FALSE(page.AddEnabled()) << "four signals is the limit";
    // Voltage is still available, so it is the limit of four that makes both calls do nothing.
    page.OnAdd(0);
    page.OnDblClickAvailable(0);
    EXPECT_EQ(page.Selected().size(), 4u);
    // Index 1 is Current. The channels behind it move up, which puts Speed on channel 1.
    page.OnRemove(1);
    EXPECT_TRUE(page.AddEnabled());
    EXPECT_EQ(Names(page.Available()), (std::vector<std::string>{"Current", "Voltage"})) << "back in sorted place";
    EXPECT_EQ(Names(page.Selected()), (std::vector<std::string>{"Angle", "Speed", "torque"}));
    EXPECT_EQ(acq->Signal(1), defs.speed);
    page.OnDblClickSelected(0);
    EXPECT_EQ(acq->SignalCount(), 2);
}

// Opening drops the record's signals when the definitions do not match. Speed then appears in
// neither list, which leaves 4 of the five signals available.
TEST_F(SignalPage, OtherDefinitionsEmptyTheSignalList)
{
    acq->AddSignal(defs.speed);
    acq->MatchDefinitionsName("C:\\defs\\other.osc");
    ASSERT_FALSE(acq->SameDefinitions());
    page.OnInitDialog();
    EXPECT_TRUE(page.Selected().empty());
    EXPECT_EQ(page.Available().size(), 4u) << "the acquisition's own signal stays out of the list";
    EXPECT_EQ(acq->SignalCount(), 0);
}

TEST_F(SignalPage, OkReadsTheTextsOnceMore)
{
    page.OnInitDialog();
    page.OnSampleTimeChanged("1");
    page.OnDurationChanged("50");
    // Clearing the record directly, with the texts untouched, proves that OnOK converts them
    // again.
    acq->Setup().rate = 0;
    acq->Setup().samples = 0;
    page.OnOK();
    EXPECT_EQ(acq->Setup().rate, 3);
    EXPECT_EQ(acq->Setup().samples, 50);
}

// The handlers called here must cope with a null record. A record that offers no signals has no
// content either, and its label stays empty.
TEST(SignalPageEmpty, WithoutAcquisitionOrSignals)
{
    CDlgPPOscSign none(nullptr);
    none.OnInitDialog();
    EXPECT_FALSE(none.HasContent());
    none.OnSampleTimeChanged("1");
    none.OnAdd(0);
    none.OnOK();

    AcquisitionRecord acq("drive.osc");
    CDlgPPOscSign page(&acq);
    page.OnInitDialog();
    EXPECT_FALSE(page.HasContent());
    EXPECT_EQ(page.MinTimeLabel(), "");
}

} // namespace
} // namespace kym
