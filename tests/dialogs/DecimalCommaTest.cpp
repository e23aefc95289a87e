// The dialogs' texts under a decimal-comma locale: formatted and read with a point.
#include "dialogs/DlgPPOscSign.h"
#include "dialogs/DlgPPTriggerProp.h"
#include "dialogs/TracksDialog.h"

#include "tests/dialogs/DialogsTestSupport.h"

namespace kym {
namespace {

using DialogsDecimalComma = test::DecimalCommaLocale;

TEST_F(DialogsDecimalComma, SignalPageTexts)
{
    test::DialogDefs defs;
    auto acq = defs.NewAcquisition();
    CDlgPPOscSign page(acq.get());
    page.OnInitDialog();
    EXPECT_EQ(page.SampleTimeText(), "0.25");
    EXPECT_EQ(page.MinTimeLabel(), "Min time: 0.25 ms");
    // Rates count quarter milliseconds from zero: 1.5 / 0.25 - 1 = 5. Read with the locale's
    // comma, the text would stop at 1 and give rate 3.
    page.OnSampleTimeChanged("1.5");
    EXPECT_EQ(acq->Setup().rate, 5) << "1.5 read with its point";
    EXPECT_EQ(page.EffectiveLabel(), "Effective: 1.50 ms");
    page.OnSampleTimeChanged("20000");
    // The time is held to its maximum, 65536 steps of 0.25 ms.
    EXPECT_EQ(page.SampleTimeText(), "16384.00");
    page.OnSampleTimeChanged("0.25");
    page.OnDurationChanged("1,5");
    // The text is read as 1 ms, which is 4 samples of 0.25 ms; 1.5 ms would have been 6.
    EXPECT_EQ(acq->Setup().samples, 4) << "a comma ends the number";
    EXPECT_EQ(page.DurationLabel(), "of 2048.00 ms ( 4 of 8192 samples )");
}

TEST_F(DialogsDecimalComma, TriggerAndTracksTexts)
{
    test::DialogDefs defs;
    auto acq = defs.NewAcquisition();
    acq->SetTriggerSignal(defs.level);
    acq->Setup().trgLevel = 1.25f;
    acq->Setup().trgOffset = 10;
    CDlgPPTriggerProp trigger(acq.get(), false);
    trigger.OnInitDialog();
    // The stored level 1.25 is shown times the signal's scale of 2, and the offset of 10 samples
    // as 10 * 0.25 ms.
    EXPECT_EQ(trigger.LevelText(), "2.5");
    EXPECT_EQ(trigger.DelayText(), "2.50");
    EXPECT_EQ(trigger.EffectiveDelayLabel(), "Effective: 2.50 ms");

    test::FakeChart chart;
    chart.s.tracks = {test::MakeTrack("Speed", 0, 10, -2, 8)};
    chart.s.measureBar = 1;
    chart.s.timeDiff = 0.5;
    TracksDialog dlg(&chart, nullptr, "Speed");
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.DivText(), "1.000");
    dlg.OnDivChanged("3");
    // Ten divisions of 3 make a range of 30, from -9 to 21.
    EXPECT_EQ(dlg.MinText(), "-9.000");
    EXPECT_EQ(dlg.MaxText(), "21.000");
    dlg.OnCenterTrack();
    // Centring puts zero in the middle: the largest magnitude in the data, 8, plus a tenth gives
    // 8.8 on both sides, and 17.6 / 10 is 1.76 per division.
    EXPECT_EQ(dlg.MinText(), "-8.800");
    EXPECT_EQ(dlg.MaxText(), "8.800");
    EXPECT_EQ(dlg.DivText(), "1.760");
    dlg.OnApply();
    EXPECT_DOUBLE_EQ(chart.s.tracks[0].max, 8.8);
    EXPECT_EQ(chart.s.userStrings[1], "Time/div : 10.00 ms");
    EXPECT_EQ(chart.s.userStrings[2], "Time diff: 0.50 ms");
}

} // namespace
} // namespace kym
