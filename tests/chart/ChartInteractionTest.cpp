// Cursors, zero-marker drags, the selection rectangle, dropped text and the track list,
// without a window: the control's logic on a 600 x 400 client (graph (30, 10, 570, 285)),
// with the events its sinks receive.
#include "chart/ZuGraphCtl3.h"
#include "tests/chart/EventRecorder.h"

#include "platform/sys/CNum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kym {
namespace {

// Drives the control through its parts, with no window. The references point into the object that
// ctl holds, and members are initialised in the order they are declared, so ctl must stay first.
struct Interaction : ::testing::Test {
    ComPtr<ZuGraphCtl3> ctl = makeObject<ZuGraphCtl3>();
    ChartModel& model = ctl->model();
    ChartInteraction& mouse = ctl->interaction();
    TrackList& list = ctl->trackList();

    void SetUp() override
    {
        ctl->windowCreated(nullptr);
        model.resize(600, 400);
    }
    IDispatch* disp() { return static_cast<IZuGraphCtl3*>(ctl.get()); }

    // A track of samples at times 0, 10, ..., 10 * (n - 1) with values value(k).
    Track3* addTrack(const char16_t* name, int n, double (*value)(int))
    {
        EXPECT_TRUE(model.addTrack(name));
        Track3* t = model.track(model.tracksNo() - 1);
        for (int k = 0; k < n; ++k) {
            double v = value(k), tm = 10.0 * k;
            t->addSamples(1, &v, &tm);
        }
        return t;
    }
    // Makes exactly one move between press and release, so tests that count events can expect the
    // reports of a single step.
    void drag(int x0, int y0, int x1, int y1)
    {
        mouse.leftButtonDown(x0, y0);
        mouse.mouseMove(x1, y1);
        mouse.leftButtonUp(x1, y1);
    }
};

// Samples are 10 time units apart, so on a track built with this the value is the time divided by
// 10. Many expected numbers below rest on that.
double ramp(int k) { return double(k); }

TEST_F(Interaction, CursorsStayInsideTheGraph)
{
    // The graph's right and bottom edges are exclusive: x runs from 30 to 569 and y from 10 to
    // 284, and a drag beyond ends on the nearest of these.
    struct Row {
        const char* name;
        CursorId id;
        int to;       // x for the vertical cursors, y for the horizontal one
        int expected; // line x or y after the drag
    } rows[] = {
        {"blue far left", kBlueCursor, -500, 30},
        {"blue far right", kBlueCursor, 5000, 569},
        {"blue inside", kBlueCursor, 200, 200},
        {"blue on the last column", kBlueCursor, 569, 569},
        {"red far left", kRedCursor, 0, 30},
        {"red inside", kRedCursor, 300, 300},
        {"horizontal above", kHorzCursor, -40, 10},
        {"horizontal below", kHorzCursor, 399, 284},
        {"horizontal inside", kHorzCursor, 100, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        model.resize(600, 400);
        const ChartRect& marker = model.cursor(r.id).marker;
        // The centre is worked out before the drag because marker refers to the model's own
        // rectangle, which moves along with the cursor. Reading it from the model also hits the
        // marker wherever an earlier row left it.
        int cx = (marker.left + marker.right) / 2, cy = (marker.top + marker.bottom) / 2;
        if (r.id == kHorzCursor)
            drag(cx, cy, cx, r.to);
        else
            drag(cx, cy, r.to, cy);
        const MeasureCursor& c = model.cursor(r.id);
        if (r.id == kHorzCursor) {
            EXPECT_EQ(c.line.top, r.expected);
            EXPECT_EQ(c.line.height(), 1);
            // A marker is nine pixels wide with its line in the middle, hence the offset of 4. The
            // lines stay one pixel inside the graph's edges: the horizontal one covers x from 31
            // to 568, and the vertical ones start at y 11.
            EXPECT_EQ(c.marker.top, r.expected - 4);
            EXPECT_EQ(c.line.left, 31);
            EXPECT_EQ(c.line.width(), 538);
        } else {
            EXPECT_EQ(c.line.left, r.expected);
            EXPECT_EQ(c.line.width(), 1);
            EXPECT_EQ(c.marker.left, r.expected - 4);
            EXPECT_EQ(c.marker.width(), 9);
            EXPECT_EQ(c.line.top, 11);
        }
        // Zero means that no cursor is held, so the release has ended the drag.
        EXPECT_EQ(mouse.draggedCursor(), 0);
    }
}

// The measurement columns over the view, then between the cursors, against closed forms
// of a ramp (value = time / 10) and a square of period 100.
TEST_F(Interaction, MeasurementColumnsFollowTheCursors)
{
    Track3* a = addTrack(u"A", 101, ramp); // times 0..1000
    a->putUm(u"rpm");
    addTrack(u"B", 101, [](int k) { return k % 10 < 5 ? -1.0 : 1.0; });
    // The range equals the whole time span, so with the cursors off the figures cover all 101
    // samples.
    model.putViewRange(1000.0);
    model.putMeasureBar(0);
    // Until the measurements are switched on their columns have no width and no text, and the
    // table reports the shorter column count.
    EXPECT_EQ(list.columnWidth(kColMeasMin), 0);
    EXPECT_EQ(list.cell(0, kColMeasMean), "");
    EXPECT_EQ(list.table().columns, kChartListColumns);

    model.putTimeUnit(u"ms");
    model.putViewMeasurements(1);
    EXPECT_GT(list.columnWidth(kColMeasMin), 0);
    EXPECT_EQ(list.table().columns, kListColumns);
    // One entry per measurement column. The null one, the RMS, is skipped in the loop and checked
    // below; the last is empty because a ramp never repeats and so has no frequency.
    const char* view[] = {"0", "100", "50", nullptr, "100", "0", "100", "100", ""};
    for (int c = kColMeasMin; c < kListColumns; ++c) {
        if (const char* want = view[c - kColMeasMin]) {
            EXPECT_EQ(list.cell(0, c), want) << TrackListTable::listHeaders()[size_t(c)];
        }
    }
    // The squares of 0 to 100 add up to 100 * 101 * 201 / 6 = 338350, and there are 101 samples.
    EXPECT_EQ(list.cell(0, kColMeasRms), cformat("%.6g", std::sqrt(338350.0 / 101)));
    // Rising edges every 100 time units of 1 ms: 10 Hz.
    EXPECT_EQ(list.cell(1, kColMeasFrequency), "10 Hz");
    EXPECT_EQ(list.cell(1, kColMeasMin), "-1");

    model.putMeasureBar(1);
    // The markers at rest begin four pixels left of their lines, at 30 - 4 = 26 and 569 - 4 = 565,
    // so the press lands on their first column. The cursor then goes to the mouse's own column,
    // with no offset kept from where it was grabbed.
    drag(26, 5, 200, 5);  // blue
    drag(565, 5, 400, 5); // red
    const double from = model.pixelToTime(200, a), to = model.pixelToTime(400, a);
    ASSERT_LT(from, to);
    EXPECT_EQ(list.cell(0, kColMeasMin), cformat("%.6g", from / 10));
    EXPECT_EQ(list.cell(0, kColMeasAtTo), cformat("%.6g", to / 10));
    // The mean of a ramp lies midway between its ends, (from + to) / 2, and the value is a tenth
    // of the time, which together make the division by 20.
    EXPECT_EQ(list.cell(0, kColMeasMean), cformat("%.6g", (from + to) / 20));
    EXPECT_EQ(list.cell(0, kColMeasDelta), cformat("%.6g", (to - from) / 10));

    model.putViewMeasurements(0);
    EXPECT_EQ(list.columnWidth(kColMeasMin), 0);
}

// The measurements file holds the figures the columns show, in the data CSV's conventions:
// over the view, then between moved cursors, for a ramp, a square under a name that must
// be quoted, and a track without samples; against closed forms.
TEST_F(Interaction, SaveMeasurementsWritesTheFiguresOfTheList)
{
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kym-meas-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Saves, reads the file back and splits it at \n alone. A \r before the line end would stay in
    // the string and fail the exact comparisons below.
    auto save = [&](const char* name) {
        const std::string path = (dir / name).string();
        Bstr file = Bstr::fromBytes(path);
        EXPECT_EQ(ctl->SaveMeasurements(file.get()), S_OK);
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line, '\n');)
            lines.push_back(line);
        return lines;
    };
    // Fed in step, as the oscilloscope feeds its tracks: stored times 0..1000, the ramp's
    // values 0..100, the square's period 100.
    for (const char16_t* name : {u"A", u"Speed, \"left\"", u"Empty"})
        EXPECT_TRUE(model.addTrack(name));
    Track3* a = model.track(0);
    a->putUm(u"rpm");
    for (int k = 0; k <= 100; ++k) {
        const double t = 10.0 * k, v = k, sq = k % 10 < 5 ? -1.0 : 1.0;
        a->addSamples(1, &v, &t);
        model.track(1)->addSamples(1, &sq, &t);
    }
    // The scale divides stored times: 1000 / 10 gives 100 ms. The file reports scaled times,
    // whereas the view range below is still set in stored units.
    model.putXScale(10.0f); // 0..100 ms, the square's period 10 ms
    model.putTimeUnit(u"ms");
    model.putViewRange(1000.0);
    model.putMeasureBar(0);

    std::vector<std::string> view = save("view.csv");
    ASSERT_EQ(view.size(), 4u);
    EXPECT_EQ(view[0], "name,unit,samples,from [ms],to [ms],min,max,mean,rms,peakToPeak,atFrom,atTo,delta,frequency [Hz]");
    // The last field, the frequency, is empty for a ramp, but its comma is still written, so each
    // row has the same number of fields.
    EXPECT_EQ(view[1], "A,rpm,101,0,100,0,100,50," + shortestDouble(std::sqrt(338350.0 / 101)) + ",100,0,100,100,");
    // The name contains a comma and quotes, so the field is quoted and the inner quotes are
    // doubled. Samples 0 to 99 hold as many -1 as 1, and sample 100 adds one more -1, so the sum
    // is -1 and the mean -1/101.
    const std::string square = "\"Speed, \"\"left\"\"\",...,101,0,100,-1,1," + shortestDouble(-1.0 / 101) + ",1,2,-1,-1,0,";
    ASSERT_EQ(view[2].substr(0, square.size()), square);
    // The frequency is compared within a tolerance, apart from the fixed text before it: a period
    // of 10 ms is 100 Hz.
    EXPECT_NEAR(catof(view[2].substr(square.size())), 100.0, 1e-9);
    // A track without samples still gets its row, with the count 0 and all figures after it empty.
    EXPECT_EQ(view[3], "Empty,...,0,,,,,,,,,,,");

    model.putMeasureBar(1);
    drag(26, 5, 200, 5);  // blue
    drag(565, 5, 400, 5); // red
    const double from = model.pixelToTime(200, a), to = model.pixelToTime(400, a);
    ASSERT_LT(from, to);
    std::vector<std::string> cursors = save("cursors.csv");
    ASSERT_EQ(cursors.size(), 4u);
    std::vector<std::string> fields;
    // Splitting at commas works for this row because the name "A" needs no quotes. getline gives
    // no field for the empty end of the row, so only a minimum count is checked.
    std::stringstream row(cursors[1]);
    for (std::string field; std::getline(row, field, ',');)
        fields.push_back(field);
    ASSERT_GE(fields.size(), 8u);
    // The ramp's value is its time in ms: its minimum is the first sample from the blue cursor on.
    const double first = std::ceil(from / 10), last = std::floor(to / 10);
    // Both end samples count, hence the + 1 on last - first.
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 8),
              (std::vector<std::string>{"A", "rpm", std::to_string(int(last - first) + 1), shortestDouble(from / 10),
                                        shortestDouble(to / 10), shortestDouble(first), shortestDouble(last),
                                        shortestDouble((first + last) / 2)}));

    // An empty name is refused as an argument, while a folder that does not exist is reported as a
    // failure to write.
    Bstr none(u"");
    EXPECT_EQ(ctl->SaveMeasurements(none.get()), E_INVALIDARG);
    Bstr nowhere = Bstr::fromBytes((dir / "no-such-folder" / "m.csv").string());
    EXPECT_EQ(ctl->SaveMeasurements(nowhere.get()), E_FAIL);
    std::filesystem::remove_all(dir);
}

TEST_F(Interaction, VerticalCursorReportsEveryMoveAndFillsItsColumn)
{
    addTrack(u"A", 101, ramp); // times 0..1000, values 0..100
    EventRecorder events(disp());
    mouse.leftButtonDown(26, 5); // the blue marker
    EXPECT_EQ(mouse.draggedCursor(), kBlueCursor);
    mouse.mouseMove(300, 5);
    mouse.mouseMove(570, 5);
    mouse.leftButtonUp(570, 5);
    // One event for each of the two moves; neither the press nor the release adds one.
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{9, 9}));
    EXPECT_EQ(events.calls[1].args[0].lVal, 1);
    // The mouse is at 570, but the cursor stops at 569, where the red one rests. With both on one
    // column the reported number is 0.
    EXPECT_EQ(events.calls[1].args[1].vt, VT_R8);
    EXPECT_EQ(events.calls[1].args[1].dblVal, 0.0);
    // At the right edge the blue cursor shows the newest sample.
    EXPECT_EQ(list.cell(0, kColBlueCursor), "100.000");
}

TEST_F(Interaction, MarkersAreDeadWhileTheCursorsAreHidden)
{
    EventRecorder events(disp());
    model.putMeasureBar(0);
    EXPECT_EQ(list.columnWidth(kColBlueCursor), 0);
    // Both presses land where the markers would be if shown. Neither may move a cursor or raise an
    // event, so the lines keep their resting places at x 30 and y 284.
    drag(26, 5, 300, 5);
    drag(575, 280, 575, 100);
    EXPECT_TRUE(events.calls.empty());
    EXPECT_EQ(model.cursor(kBlueCursor).line.left, 30);
    EXPECT_EQ(model.cursor(kHorzCursor).line.top, 284);
    model.putMeasureBar(1);
    EXPECT_EQ(list.columnWidth(kColHorzCursor), 80);
}

TEST_F(Interaction, TimeDiffAtHomeIsTheViewRoundedToSamples)
{
    addTrack(u"A", 101, ramp);
    model.putViewRange(95.0);
    // Blue at the left edge: 1000 - 95 = 905 snaps to 910; red one pixel left of the right
    // edge snaps to 1000.
    EXPECT_DOUBLE_EQ(model.timeDiff(), 90.0);
    model.putXScale(2.0f);
    // The scale divides the difference: 90 / 2 = 45. The control's property has to give the same
    // number as the model.
    EXPECT_DOUBLE_EQ(model.timeDiff(), 45.0);
    double v = 0;
    EXPECT_EQ(ctl->get_TimeDiff(&v), S_OK);
    EXPECT_DOUBLE_EQ(v, 45.0);
}

TEST_F(Interaction, HorizontalCursorReportsEveryRowFromTheLast)
{
    const char16_t* names[] = {u"A", u"B", u"C", u"D"};
    for (const char16_t* n : names)
        addTrack(n, 11, ramp);
    EventRecorder events(disp());
    mouse.leftButtonDown(575, 280); // the horizontal marker
    mouse.mouseMove(575, 147);
    mouse.leftButtonUp(575, 147);
    // A single move raises one event per track, from the last row to the first, so D comes before
    // A.
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{11, 11, 11, 11}));
    EXPECT_EQ(std::u16string(events.calls[0].args[0].bstrVal), u"D");
    EXPECT_EQ(std::u16string(events.calls[3].args[0].bstrVal), u"A");
    // Window -0.5..10.5 over 275 pixels: 137 pixels below the top is 10.5 - 137 * 11 / 275.
    Track3* a = model.track(0);
    // With a window of 11 over 275 pixels, one pixel is 0.04. The mouse is at 147 - 10 = 137
    // pixels below the top, which gives 10.5 - 5.48 = 5.02 when the offset is 0.
    double expected = a->max() - 137.0 * (a->scale() / 275.0) - a->offset();
    EXPECT_DOUBLE_EQ(events.calls[3].args[1].dblVal, expected);
    EXPECT_EQ(list.cell(0, kColHorzCursor), cformat("%.03f", expected));
}

TEST_F(Interaction, ZeroMarkerDragShiftsTheTopmostTrack)
{
    Track3* a = addTrack(u"A", 11, ramp);
    Track3* b = addTrack(u"B", 11, ramp);
    // Both markers at the same place; B is drawn last once its row is selected.
    a->setZeroMarkRect({5, 100, 25, 110});
    b->setZeroMarkRect({5, 100, 25, 110});
    // Selecting the row puts B last in the drawing order, so it lies on top where the markers
    // overlap. The press must take B and leave A alone.
    mouse.rowSelected(1);
    // Taken before the drag, since the expected minimum starts from the old one.
    double min0 = b->min(), scale = b->scale(), aMin = a->min();
    EventRecorder events(disp());
    mouse.leftButtonDown(15, 105);
    EXPECT_TRUE(mouse.zeroDragging());
    EXPECT_FALSE(mouse.selecting()); // the marker lies outside the graph
    mouse.mouseMove(15, 160);
    mouse.leftButtonUp(15, 160);
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{8}));
    EXPECT_EQ(events.calls[0].args[0].lVal, 0);
    // The mouse goes down 160 - 105 = 55 pixels of 0.04 each, so the minimum rises by 2.2, from
    // -0.5 to 1.7. The scale stays, which means that the whole window shifts and is not stretched.
    EXPECT_DOUBLE_EQ(b->min(), 55.0 * (scale / 275.0) + min0);
    EXPECT_DOUBLE_EQ(b->scale(), scale);
    EXPECT_EQ(a->min(), aMin);
    EXPECT_EQ(list.cell(1, kColMinDispl), cformat("%.03f", b->min()));
}

TEST_F(Interaction, SelectionIsReportedRelativeToTheGraph)
{
    // Expected corners are counted from the graph's corner at (30, 10), so x 100 becomes 70. They
    // are put in order whichever way the mouse went, and held within 540 by 275: x 700 stops at
    // 570 - 30 = 540. A click without movement is still reported, as a rectangle of no size.
    struct Row {
        const char* name;
        int x0, y0, x1, y1;
        int l, t, r, b;
    } rows[] = {
        {"inside", 100, 100, 200, 150, 70, 90, 170, 140},
        {"dragged up and left", 200, 150, 100, 100, 70, 90, 170, 140},
        {"out past the right edge", 100, 100, 700, 50, 70, 40, 540, 90},
        {"out past the left and bottom", 100, 100, -20, 390, 0, 90, 70, 275},
        {"a click", 40, 20, 40, 20, 10, 10, 10, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EventRecorder events(disp());
        drag(r.x0, r.y0, r.x1, r.y1);
        ASSERT_EQ(events.ids(), (std::vector<DISPID>{12}));
        const auto& a = events.calls[0].args;
        EXPECT_EQ((std::vector<int32_t>{a[0].lVal, a[1].lVal, a[2].lVal, a[3].lVal}),
                  (std::vector<int32_t>{r.l, r.t, r.r, r.b}));
        EXPECT_FALSE(mouse.selecting());
    }
}

TEST_F(Interaction, EscapeCancelsASelectionAndAPressOutsideStartsNone)
{
    EventRecorder events(disp());
    mouse.leftButtonDown(100, 100);
    mouse.mouseMove(150, 150);
    EXPECT_EQ(mouse.selectionRect(), (ChartRect{100, 100, 150, 150}));
    // keyDown returns true only when Escape had a selection to cancel; the same key returns false
    // at the end of the test. The release that follows must then report nothing.
    EXPECT_TRUE(mouse.keyDown(27));
    mouse.leftButtonUp(150, 150);
    drag(10, 390, 100, 100); // below the graph
    EXPECT_TRUE(events.calls.empty());
    EXPECT_FALSE(mouse.keyDown(27));
}

TEST_F(Interaction, RightButtonAndContextMenusAreReported)
{
    EventRecorder events(disp());
    mouse.rightButtonUp(12, -3);
    mouse.graphContextMenu(812, 603);
    mouse.listContextMenu(900, 700);
    mouse.listDblClick(20, 30);
    // The coordinates are passed on as they came, even when negative or beyond the 600 by 400
    // client.
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{13, 5, 4, 7}));
    EXPECT_EQ(events.calls[0].args[1].lVal, -3);
    EXPECT_EQ(events.calls[1].args[0].lVal, 812);
    EXPECT_EQ(events.calls[3].args[1].lVal, 30);
}

TEST_F(Interaction, TextDropsUntilTheChartIsFull)
{
    EventRecorder events(disp());
    model.putMaxTracksNum(2);
    EXPECT_EQ(mouse.dragEnter(false, false, false), DropEffect::None);
    EXPECT_EQ(mouse.dragOver(), DropEffect::None);
    EXPECT_EQ(mouse.dragEnter(true, false, false), DropEffect::Move);
    EXPECT_EQ(mouse.dragEnter(true, true, false), DropEffect::Copy);
    EXPECT_EQ(mouse.dragEnter(true, true, true), DropEffect::Link);
    // dragOver answers Copy although the last dragEnter said Link, so the effect shown while
    // moving does not follow the one on entry.
    EXPECT_EQ(mouse.dragOver(), DropEffect::Copy);
    // The drop only raises an event with the text and adds no track. Otherwise the two tracks
    // added below would not both fit under the limit of 2.
    EXPECT_EQ(mouse.drop(true, u"Speed"), DropEffect::Copy);
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{3}));
    EXPECT_EQ(std::u16string(events.calls[0].args[0].bstrVal), u"Speed");

    addTrack(u"A", 1, ramp);
    addTrack(u"B", 1, ramp);
    mouse.dragEnter(true, false, false);
    // With two tracks the chart is full: dragOver offers nothing, and a drop made all the same
    // raises no event.
    EXPECT_EQ(mouse.dragOver(), DropEffect::None);
    mouse.drop(true, u"Torque");
    EXPECT_EQ(events.calls.size(), 1u);
}

TEST_F(Interaction, ListTextsForNewAndSplitTracks)
{
    model.addTrack(u"Empty");
    EXPECT_EQ(list.cell(0, kColTrack), "Empty");
    // A track without samples has neither values nor a window to show, so these four cells hold
    // dots and not zeros.
    for (int c : {kColMinValue, kColMaxValue, kColMinDispl, kColMaxDispl})
        EXPECT_EQ(list.cell(0, c), "...") << c;
    EXPECT_EQ(list.cell(0, kColVDiv), "0");
    EXPECT_EQ(list.cell(0, kColUm), ""); // no unit: none shown
    EXPECT_EQ(list.cell(0, kColColor), "");
    model.removeAllTracks();

    for (const char16_t* n : {u"A", u"B", u"C", u"D"})
        addTrack(n, 11, ramp); // each window -0.5..10.5, Scale 11
    // The cell gives the window divided by ten divisions: 11 / 10 = 1.1.
    EXPECT_EQ(list.cell(0, kColVDiv), "1.1");
    EXPECT_EQ(list.cell(0, kColMinValue), "0.000");
    EXPECT_EQ(list.cell(3, kColMaxDispl), "10.500");
    model.split();
    EXPECT_EQ(model.divPerTrack(), 2.0);
    // Splitting widens each window to 43 over the ten divisions: 4.3 a division, as the
    // tracks dialog's (Max - Min) / 10 says.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(model.track(r)->max() - model.track(r)->min(), 43.0) << r;
        EXPECT_EQ(list.cell(r, kColVDiv), "4.3") << r;
    }
}

TEST_F(Interaction, ArrangedTracksShowTheirWindows)
{
    addTrack(u"A", 11, ramp);
    addTrack(u"B", 11, ramp);
    model.autoArrange();
    for (int r = 0; r < 2; ++r) {
        // The values run from 0 to 10, and the window leaves half a unit free on either side.
        EXPECT_EQ(list.cell(r, kColMinDispl), "-0.500") << r;
        EXPECT_EQ(list.cell(r, kColMaxDispl), "10.500") << r;
    }
}

TEST_F(Interaction, SelectedRowsAreTheSelectedTracks)
{
    Track3* a = addTrack(u"A", 1, ramp);
    Track3* b = addTrack(u"B", 1, ramp);
    addTrack(u"C", 1, ramp);
    EventRecorder events(disp());
    mouse.rowSelected(1);
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{10}));
    // The casts go through ITrack3 because a COM object can have several IDispatch bases at
    // different addresses; both sides have to name the same one.
    EXPECT_EQ(events.calls[0].args[0].pdispVal, static_cast<IDispatch*>(static_cast<ITrack3*>(b)));
    EXPECT_EQ(model.collection()->drawOrder().back(), b);

    IDispatch* selected = nullptr;
    EXPECT_EQ(ctl->get_SelectedTrack(&selected), S_OK);
    EXPECT_EQ(selected, static_cast<IDispatch*>(static_cast<ITrack3*>(b)));
    // The property hands out a reference that the caller must release.
    selected->Release();

    // Delete is only reported; the chart removes nothing itself.
    mouse.listKeyDown(46);
    // Key 45 raises nothing, so the list of events grows by the one for 46 only.
    mouse.listKeyDown(45);
    EXPECT_EQ(events.ids(), (std::vector<DISPID>{10, 2}));
    EXPECT_EQ(events.calls[1].args[0].lVal, 46);
    EXPECT_EQ(model.tracksNo(), 3);

    // Now two rows are selected. The property then succeeds with a null pointer, so a caller must
    // test the pointer and not just the result. Removing the selected tracks takes both.
    list.setSelected(0, true);
    EXPECT_EQ(ctl->get_SelectedTrack(&selected), S_OK);
    EXPECT_EQ(selected, nullptr);
    EXPECT_EQ(ctl->RemoveSelectedTracks(), S_OK);
    ASSERT_EQ(model.tracksNo(), 1);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.cell(0, kColTrack), "C");
    EXPECT_TRUE(list.selectedRows().empty());
    (void)a;
}

TEST_F(Interaction, RowsFollowTracksRemovedBehindTheListsBack)
{
    addTrack(u"A", 3, ramp);
    addTrack(u"B", 3, ramp);
    // A caller removes a track through the collection, then changes the other one.
    ASSERT_EQ(model.collection()->Remove(0), S_OK);
    Track3* b = model.track(0);
    // Changing the remaining track is what brings the rows up to date. Row 0 must then stand for B
    // and not for the track that went.
    b->putName(u"B2");
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.track(0), b);
    EXPECT_EQ(list.cell(0, kColTrack), "B2");
    // A cursor drag skips a row whose track went; the next view change rebuilds the rows.
    model.collection()->Remove(0);
    // The row is still there but its track is not. The drag must leave the cell empty and must not
    // reach through the row to the removed track.
    drag(30, 5, 200, 5);
    EXPECT_EQ(list.cell(0, kColBlueCursor), "");
    EXPECT_EQ(ctl->put_ViewRange(50.0), S_OK);
    EXPECT_EQ(list.rowCount(), 0);
}

} // namespace
} // namespace kym
