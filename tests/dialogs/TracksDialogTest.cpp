// The tracks properties dialog on a chart stand-in: fields, the centre rules, Apply,
// Cancel, and what reaches the acquisition's signal views.
#include "dialogs/TracksDialog.h"

#include "target/OscMng.h"
#include "tests/dialogs/DialogsTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace kym {
namespace {

using test::FakeChart;
using test::MakeTrack;

TEST(NearestMultiple, HalfwayTakesTheUpperOne)
{
    // Upper means towards positive infinity, not away from zero: 4.5 lies halfway between 3 and 6
    // and gives 6, while -4.5 lies halfway between -6 and -3 and gives -3. A divisor of 0 hands
    // the value back unchanged, as the row 5, 0, 5 shows.
    struct Row {
        double c, d, expected;
    } rows[] = {
        {5, 3, 6}, {4, 3, 3}, {4.5, 3, 6}, {-4.5, 3, -3}, {-4, 3, -3}, {-5, 3, -6},
        {6, 3, 6}, {0, 2, 0}, {5, 0, 5}, {7, 2, 8}, {1.5, 1, 2},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(NearestMultiple(r.c, r.d), r.expected) << r.c << " / " << r.d;
}

class TracksModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last two numbers are the smallest and largest sample, apart from the displayed range
        // before them; centring Speed works from its 8, not from its range of 0 to 10.
        chart.s.tracks = {MakeTrack("Speed", 0, 10, -2, 8), MakeTrack("Torque", -1, 1, -0.5, 0.5)};
        chart.s.xScale = 2.0f;
        chart.s.timeDivStored = 5.0;
    }
    FakeChart chart;
};

TEST_F(TracksModel, OpeningReadsTheChart)
{
    chart.s.grid = 1;
    TracksDialog dlg(&chart, nullptr, "Torque");
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.Entries().size(), 2u);
    EXPECT_EQ(dlg.Entries()[0].props.name, "Speed");
    EXPECT_EQ(dlg.Selected(), 1) << "the track last selected in the chart";
    EXPECT_EQ(dlg.MinText(), "-1.000");
    EXPECT_EQ(dlg.MaxText(), "1.000");
    // A division is a tenth of the range: (1 - -1) / 10 = 0.2.
    EXPECT_EQ(dlg.DivText(), "0.200");
    EXPECT_TRUE(dlg.Show());
    EXPECT_FALSE(dlg.Digital());
    EXPECT_TRUE(dlg.Grid());
    EXPECT_FALSE(dlg.Points());
    // The field shows user units, the stored 5.0 divided by the XScale of 2, while TimeDivValue
    // keeps the stored figure.
    EXPECT_EQ(dlg.TimeDivText(), "2.500");
    EXPECT_DOUBLE_EQ(dlg.TimeDivValue(), 5.0);
    EXPECT_FALSE(dlg.ApplyEnabled());

    TracksDialog unknown(&chart, nullptr, "Nothing");
    unknown.OnInitDialog();
    EXPECT_EQ(unknown.Selected(), -1);
}

TEST_F(TracksModel, RangeAndDivisionEdits)
{
    TracksDialog dlg(&chart, nullptr);
    dlg.OnInitDialog();
    dlg.OnSelect(0);
    EXPECT_EQ(dlg.DivText(), "1.000") << "min 0, max 10";

    // The rows run in order on one dialog, each starting from the range the row before left. A
    // division of 3 spans five divisions each side of the centre 6, so -9 to 21; then 4 finds the
    // centre 6 halfway between 4 and 8, takes 8, and gives 8 - 20 = -12 to 28.
    struct Row {
        const char* name;
        const char* field; // "div", "min", "max", "center"
        const char* typed;
        const char* min;
        const char* max;
        const char* div;
    } rows[] = {
        {"v/div 3 moves the centre from 5 to 6", "div", "3", "-9.000", "21.000", "3"},
        {"halfway takes the upper multiple", "div", "4", "-12.000", "28.000", "4"},
        {"min typed", "min", "-2", "-2", "28.000", "3.000"},
        {"max typed", "max", "  8 V", "-2", "  8 V", "1.000"},
        {"centre track spans 1.1 times the largest sample", "center", "", "-8.800", "8.800", "1.760"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string f = r.field;
        if (f == "div")
            dlg.OnDivChanged(r.typed);
        else if (f == "min")
            dlg.OnMinChanged(r.typed);
        else if (f == "max")
            dlg.OnMaxChanged(r.typed);
        else
            dlg.OnCenterTrack();
        // The field being edited keeps its text as typed, so div stays 3 rather than 3.000, and
        // max keeps its blanks and unit though it is read as 8: (8 - -2) / 10 = 1.000.
        EXPECT_EQ(dlg.MinText(), r.min);
        EXPECT_EQ(dlg.MaxText(), r.max);
        EXPECT_EQ(dlg.DivText(), r.div);
    }
    EXPECT_DOUBLE_EQ(dlg.Entries()[0].props.min, -8.8);
    EXPECT_DOUBLE_EQ(dlg.Entries()[0].props.max, 8.8);
    EXPECT_TRUE(dlg.ApplyEnabled());
    EXPECT_DOUBLE_EQ(chart.s.tracks[0].min, 0) << "nothing reaches the chart before Apply";
}

TEST_F(TracksModel, CentreTrackOnAnEmptyTrackChangesNothing)
{
    // DBL_MAX in both limits marks a track without samples; 1.1 times it would overflow to
    // infinity, so centring must leave the range alone.
    chart.s.tracks[0].dataMin = chart.s.tracks[0].dataMax = DBL_MAX; // no samples yet
    TracksDialog dlg(&chart, nullptr);
    dlg.OnInitDialog();
    dlg.OnSelect(0);
    dlg.OnCenterTrack();
    EXPECT_EQ(dlg.MinText(), "0.000");
    EXPECT_DOUBLE_EQ(dlg.Entries()[0].props.max, 10);
}

TEST_F(TracksModel, ApplyWritesTracksChartAndSignalViews)
{
    COscMng mng;
    ASSERT_TRUE(mng.NewAcquisition("Acq"));
    AcquisitionRecord* acq = mng.CurrentAcquisition();
    // Only Speed has a signal of the same name in the acquisition, so the edits to Torque reach
    // the chart but no signal view.
    SIGN_REC speed = test::MakeSignal("Speed", 1);
    acq->AddSignal(&speed);

    chart.s.measureBar = 1;
    chart.s.timeDiff = 1.234;
    TracksDialog dlg(&chart, &mng);
    dlg.OnInitDialog();
    dlg.OnSelect(0);
    dlg.OnUnitChanged("rpm");
    dlg.OnDivChanged("3");
    dlg.OnColorChosen(RGB(255, 0, 0));
    dlg.OnDigitalChanged(true);
    dlg.OnShowChanged(false);
    // Changing the selection must keep the edits made to Speed, because Apply writes both tracks.
    dlg.OnSelect(1);
    dlg.OnMaxChanged("4");
    dlg.OnPointsChanged(true);
    dlg.OnMeasureBarsChanged(true);
    dlg.OnTimeDivChanged("0.5");
    dlg.OnApply();

    const ChartTrackProps& t0 = chart.s.tracks[0];
    EXPECT_EQ(t0.unit, "rpm");
    EXPECT_DOUBLE_EQ(t0.min, -9);
    EXPECT_DOUBLE_EQ(t0.max, 21);
    EXPECT_EQ(t0.color, RGB(255, 0, 0));
    EXPECT_EQ(t0.digital, 1);
    EXPECT_EQ(t0.show, 0);
    EXPECT_DOUBLE_EQ(chart.s.tracks[1].max, 4);
    EXPECT_EQ(chart.s.points, 1);
    EXPECT_EQ(chart.s.measureBar, 1);
    EXPECT_DOUBLE_EQ(chart.s.timeDivStored, 1.0) << "0.5 user units × XScale 2";
    EXPECT_EQ(chart.s.userStrings[1], "Time/div : 0.50 ms");
    EXPECT_EQ(chart.s.userStrings[2], "Time diff: 1.23 ms");
    EXPECT_EQ(chart.s.updates, 1);
    EXPECT_FALSE(dlg.ApplyEnabled());

    SignalView view;
    ASSERT_EQ(acq->SignalViews().size(), 1u);
    view = acq->SignalViews()[0];
    EXPECT_TRUE(view.valid);
    EXPECT_EQ(view.Name(), "Speed");
    EXPECT_DOUBLE_EQ(view.min, -9);
    EXPECT_DOUBLE_EQ(view.max, 21);
    EXPECT_EQ(view.color, RGB(255, 0, 0));
    EXPECT_EQ(view.digital, 1);
    EXPECT_EQ(view.show, 0);
}

TEST_F(TracksModel, CancelWithoutApplyLeavesTheChart)
{
    const FakeChart::State before = chart.s;
    {
        // The inner scope destroys the dialog before the comparison, so a write made on closing
        // would show up too.
        TracksDialog dlg(&chart, nullptr);
        dlg.OnInitDialog();
        dlg.OnSelect(0);
        dlg.OnDivChanged("3");
        dlg.OnGridChanged(true);
        dlg.OnTimeDivChanged("9");
    } // closed with Cancel
    EXPECT_TRUE(chart.s == before);
}

TEST(TracksModelEmpty, EmptyChartOnlySetsTheChartWideValues)
{
    FakeChart chart;
    chart.s.measureBar = 1;
    TracksDialog dlg(&chart, nullptr);
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.Entries().empty());
    // Index 0 names no track here, so the selection and the typed minimum have nothing to act on.
    dlg.OnSelect(0);
    dlg.OnMinChanged("5");
    dlg.OnGridChanged(true);
    dlg.OnApply();
    EXPECT_EQ(chart.s.grid, 1);
    // With no tracks Apply leaves the time texts empty, even though the measure bar is on.
    EXPECT_EQ(chart.s.userStrings[1], "");
    EXPECT_EQ(chart.s.userStrings[2], "");

    TracksDialog none(nullptr, nullptr);
    none.OnInitDialog();
    none.OnApply();
    EXPECT_TRUE(none.Entries().empty());
}

} // namespace
} // namespace kym
