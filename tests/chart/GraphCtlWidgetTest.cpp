// The chart's window under the mouse and the keyboard: the real libZuGraph3.so hosted in a
// 600 x 400 container on the offscreen platform, driven through QTest, with the events its
// sinks receive. The graph is (30, 10, 570, 285).
#include "chart/ZuGraph3Lib.h"
#include "tests/chart/EventRecorder.h"

#include "platform/qt/HostedControl.h"
#include "platform/registry/ClassRegistry.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSlider>
#include <QTest>
#include <QTreeView>
#include <QWidget>

namespace kym {
namespace {

// Drives the hosted control with simulated input and checks what reaches its event sink. SetUp
// creates and hosts the control, then looks up its widget and track list, which the tests use as
// raw pointers owned by the host. A test usually adds tracks first and only then creates its
// EventRecorder, so events from the preparation are not in the recording. After the input it
// compares the recorded DISPIDs and arguments, and often reads the same state back through the
// interface.
struct ChartWindow : ::testing::Test {
    ComPtr<IZuGraphCtl3> ctl = createInstance<IZuGraphCtl3>("ZuGraph3.ZuGraphCtl3");
    std::unique_ptr<HostedControl> hosted;
    QWidget* w = nullptr;
    QTreeView* list = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(ctl);
        std::string error;
        hosted = HostedControl::host(ctl.get(), 600, 400, &error);
        ASSERT_TRUE(hosted) << error;
        hosted->pump(20);
        w = hosted->controlWidget();
        ASSERT_NE(w, nullptr);
        list = w->findChild<QTreeView*>("TrackList");
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override { hosted.reset(); }

    // Tracks "T1".."Tn", each with samples 0..10 at times 0..100.
    void addTracks(int n)
    {
        // The name has one digit, so n must not exceed 9. The lookup by k - 1 counts from the
        // start of the chart, so it finds the track just added when the chart was empty before.
        for (int k = 1; k <= n; ++k) {
            std::u16string name = u"T" + std::u16string(1, char16_t(u'0' + k));
            ASSERT_EQ(ctl->AddTrack(Bstr(name).get()), S_OK);
            ComPtr<ITrack3> t = track(k - 1);
            for (int i = 0; i <= 10; ++i) {
                double v = i, tm = 10.0 * i;
                t->AddSamples(1, &v, &tm);
            }
        }
        // The view range equals the time span of the samples, which the cursor tests rely on when
        // they expect a difference of 100.
        ctl->put_ViewRange(100.0);
        hosted->pump(20); // painted: the zero markers are placed
    }
    ComPtr<ITrack3> track(int index)
    {
        IDispatch* d = nullptr;
        EXPECT_EQ(ctl->get_Track(Variant(int32_t(index)), &d), S_OK);
        ComPtr<ITrack3> t = queryInterface<ITrack3>(d);
        // get_Track hands out a reference of its own; the returned ComPtr keeps the track through
        // the queried interface.
        if (d)
            d->Release();
        return t;
    }
    void drag(QWidget* target, QPoint from, QPoint to)
    {
        // There is a single move between press and release, so a test can expect one event per
        // drag.
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        QTest::mouseMove(target, to);
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
    }
    std::vector<int32_t> ints(const EventRecorder::Call& c)
    {
        // Reads lVal whatever the variant's type, so it suits only events whose arguments are
        // 32-bit integers.
        std::vector<int32_t> out;
        for (const Variant& v : c.args)
            out.push_back(v.lVal);
        return out;
    }
};

TEST_F(ChartWindow, DraggingTheBlueCursorReportsEachMove)
{
    addTracks(1);
    EventRecorder events(ctl.get());
    // The focus is put on the list first, so the check below shows that the press itself moves it
    // to the chart.
    list->setFocus();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(30, 5));
    EXPECT_TRUE(w->hasFocus());
    QTest::mouseMove(w, QPoint(200, 5));
    QTest::mouseMove(w, QPoint(-50, 5));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-50, 5));
    // Two moves give two events; neither the press nor the release adds one.
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{9, 9}));
    EXPECT_EQ(events.calls[0].args[0].lVal, 1);
    EXPECT_EQ(events.calls[0].args[1].dblVal, 0.0);
    // Back at the left edge: the two cursors span the view again.
    double diff = 0;
    ctl->get_TimeDiff(&diff);
    // The pointer ended at x -50, 80 pixels left of the graph, but the cursor stops at the edge,
    // so the difference is exactly the view range.
    EXPECT_EQ(diff, 100.0);
}

TEST_F(ChartWindow, DraggingAZeroMarkerMovesItsTrack)
{
    addTracks(1);
    ComPtr<ITrack3> t = track(0);
    double min0 = 0, scale = 0;
    t->get_Min(&min0);
    // The scale is the height of the value window, here 11, so one pixel is 11 / 275 = 0.04. The
    // zero level is 0.5 / 0.04 = 12.5 pixels up, cut to 12, which gives y0 = 273.
    t->get_Scale(&scale);
    // The zero level of a window -0.5..10.5 over 275 pixels: 12 pixels above the bottom.
    int y0 = 285 - int(0.5 / (scale / 275.0));
    EventRecorder events(ctl.get());
    drag(w, QPoint(15, y0), QPoint(15, y0 + 50));
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{8}));
    EXPECT_EQ(events.calls[0].args[0].lVal, 0);
    double min = 0;
    t->get_Min(&min);
    // Dragging 50 pixels down raises the minimum by 50 * 0.04 = 2, from -0.5 to 1.5: the window
    // moves up in value so that the trace moves down.
    EXPECT_DOUBLE_EQ(min, 50.0 * (scale / 275.0) + min0);
}

TEST_F(ChartWindow, SelectionRectangleAndRightButton)
{
    EventRecorder events(ctl.get());
    drag(w, QPoint(100, 100), QPoint(700, 50));
    QTest::mouseClick(w, Qt::RightButton, {}, QPoint(50, 60));
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{12, 13, 5}));
    // The corners are relative to the graph's origin (30, 10) and sorted as left, top, right,
    // bottom. The start gives 70 and 90, the end gives 40 for y, and its x of 670 is limited to
    // the graph's width of 540.
    EXPECT_EQ(ints(events.calls[0]), (std::vector<int32_t>{70, 40, 540, 90}));
    // One right click gives two events: 13 with the position in the control, then 5 with the
    // position on the screen.
    EXPECT_EQ(ints(events.calls[1]), (std::vector<int32_t>{50, 60}));
    QPoint global = w->mapToGlobal(QPoint(50, 60));
    EXPECT_EQ(ints(events.calls[2]), (std::vector<int32_t>{global.x(), global.y()}));

    // Escape drops a selection in progress.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(w, QPoint(200, 200));
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(200, 200));
    // The release after Escape must not report a rectangle, so the count stays at the three calls
    // from above.
    EXPECT_EQ(events.calls.size(), 3u);
}

// Sends a drag of `text` over the chart and drops it; whether the drop was accepted.
bool dropText(QWidget* w, const QString& text)
{
    // Follows the order of a real drag: enter, move, drop. It stops at the first refusal, so false
    // can come from any of the three stages.
    QMimeData data;
    data.setText(text);
    QPoint at(200, 100);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(w, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &drop);
    // Both copy and move are offered, and the chart has to settle on copy; a move could make the
    // source delete its text.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

TEST_F(ChartWindow, DroppedTextIsHandedOnUntilTheChartIsFull)
{
    EXPECT_TRUE(w->acceptDrops());
    addTracks(3);
    EventRecorder events(ctl.get());
    // Three of four places are taken, so the first drop is accepted. The track added afterwards
    // fills the last place, and the second drop is refused without an event.
    ctl->put_MaxTracksNum(4);
    EXPECT_TRUE(dropText(w, "Speed"));
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{3}));
    EXPECT_EQ(Bstr(events.calls[0].args[0].bstrVal).toUtf8(), "Speed");

    addTracks(1);
    EXPECT_FALSE(dropText(w, "Torque"));
    EXPECT_EQ(events.calls.size(), 1u);

    ctl->put_DragDropEnable(0);
    EXPECT_FALSE(w->acceptDrops());
    ctl->put_DragDropEnable(1);
    EXPECT_TRUE(w->acceptDrops());
}

TEST_F(ChartWindow, ListRowsSelectReportAndStay)
{
    // A track without samples shows the placeholder texts of its row.
    ctl->AddTrack(Bstr(u"Empty").get());
    hosted->pump(10);
    QAbstractItemModel* rows = list->model();
    EXPECT_EQ(rows->headerData(5, Qt::Horizontal).toString(), "v/div");
    EXPECT_EQ(rows->data(rows->index(0, 3)).toString(), "...");
    EXPECT_EQ(rows->data(rows->index(0, 5)).toString(), "0");
    // addTracks finds its tracks by position from 0, so the empty track has to go first.
    ctl->RemoveAllTracks();
    addTracks(4);
    ASSERT_EQ(rows->rowCount(), 4);

    EventRecorder events(ctl.get());
    QRect second = list->visualRect(rows->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{10}));
    ComPtr<ITrack3> t2 = track(1);
    // COM promises a stable pointer only for IUnknown, so identity is compared through that
    // interface on both sides.
    EXPECT_EQ(queryInterface<IUnknown>(events.calls[0].args[0].pdispVal).get(), queryInterface<IUnknown>(t2.get()).get());
    IDispatch* selected = nullptr;
    EXPECT_EQ(ctl->get_SelectedTrack(&selected), S_OK);
    EXPECT_EQ(queryInterface<IUnknown>(selected).get(), queryInterface<IUnknown>(t2.get()).get());
    selected->Release();

    QTest::keyClick(list, Qt::Key_Delete);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QPoint inList = list->viewport()->mapTo(list, second.center());
    std::vector<DISPID> ids = events.ids();
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[1], 2);
    // 46 is the Windows virtual-key code of Delete, not Qt's key value.
    EXPECT_EQ(events.calls[1].args[0].lVal, 46);
    // A double click also contains ordinary presses, which may report events of their own, so only
    // the last event is pinned.
    EXPECT_EQ(ids.back(), 7);
    // The row's rectangle is in viewport coordinates while the event counts from the list widget,
    // header included, hence the mapping above.
    EXPECT_EQ(ints(events.calls.back()), (std::vector<int32_t>{inList.x(), inList.y()}));
    int32_t n = 0;
    ctl->get_TracksNo(&n);
    EXPECT_EQ(n, 4); // Delete is only reported

    // The global position is chosen freely and is the one reported; the local one only places the
    // menu on the row.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, second.center(), QPoint(640, 480));
    QCoreApplication::sendEvent(list->viewport(), &menu);
    EXPECT_EQ(events.ids().back(), 4);
    EXPECT_EQ(ints(events.calls.back()), (std::vector<int32_t>{640, 480}));

    // Two rows selected: no single selected track; both go with RemoveSelectedTracks.
    QRect third = list->visualRect(rows->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, third.center());
    EXPECT_EQ(ctl->get_SelectedTrack(&selected), S_OK);
    // The variable still held the old pointer, so null shows that the call wrote it.
    EXPECT_EQ(selected, nullptr);
    EXPECT_EQ(ctl->RemoveSelectedTracks(), S_OK);
    ctl->get_TracksNo(&n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(rows->rowCount(), 2);
    // T2 and T3 were removed, so T4 moves up to row 1.
    EXPECT_EQ(rows->data(rows->index(1, 0)).toString(), "T4");
}

TEST_F(ChartWindow, SliderAndSplitter)
{
    addTracks(1);
    EventRecorder events(ctl.get());
    auto* slider = w->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    QTest::keyClick(slider, Qt::Key_Left);
    ASSERT_EQ(events.ids(), (std::vector<DISPID>{6}));
    // One key press is one step, and the event, StartViewIndex and the slider must all agree on
    // 999.
    EXPECT_EQ(events.calls[0].args[0].lVal, 999);
    int32_t start = 0;
    ctl->get_StartViewIndex(&start);
    EXPECT_EQ(start, 999);
    EXPECT_EQ(slider->value(), 999);

    // The splitter moves the list's top once the button is released.
    QWidget* splitter = w->findChild<QWidget*>("ZuResize");
    ASSERT_NE(splitter, nullptr);
    int32_t height = 0;
    ctl->get_GraphVDim(&height);
    EXPECT_EQ(height, 275);
    drag(splitter, QPoint(100, 1), QPoint(100, -29));
    hosted->pump(20);
    ctl->get_GraphVDim(&height);
    // The drag goes 30 pixels up, so the graph shrinks from 275 to 245. The list then reaches from
    // 290 to the container's bottom at 400.
    EXPECT_EQ(height, 245);
    EXPECT_EQ(list->geometry(), QRect(0, 290, 600, 110));
}

TEST_F(ChartWindow, CursorColumnsFollowMeasureBar)
{
    addTracks(1);
    EXPECT_GE(list->columnWidth(8), 80); // wider where its header needs it
    ctl->put_MeasureBar(0);
    for (int c : {8, 9, 10})
        EXPECT_EQ(list->columnWidth(c), 0) << c;
    EventRecorder events(ctl.get());
    drag(w, QPoint(30, 5), QPoint(200, 5)); // the blue marker is dead now
    // The same press at (30, 5) does report moves in DraggingTheBlueCursorReportsEachMove, where
    // the measure bar is left on.
    EXPECT_TRUE(events.calls.empty());
    ctl->put_MeasureBar(1);
    EXPECT_GE(list->columnWidth(10), 80);
    // 10 is the value of the track's last sample, at time 100, the right end of the view.
    EXPECT_EQ(list->model()->data(list->model()->index(0, 9)).toString(), "10.000");
}

} // namespace
} // namespace kym
