// The chart wrappers against the real chart module: every DISPID and argument type the
// wrappers use is pinned against the chart's own member tables, and the wrappers drive a
// chart hosted in a Qt widget.
#include "graphic/ZuGraphCtrl.h"
#include "graphic/ZuGraphIds.h"

#include "platform/qt/QtUiServices.h"
#include "tests/harness/QtHarness.h"

#include <QAbstractSlider>
#include <QSlider>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace kym {
namespace {

using namespace zugraph;

// One member as the wrappers call it. For an indexed property the index comes first, so putting
// UserStringColor is VT_I4 for the index and then VT_UI4 for the colour.
struct Pin {
    const char* name;
    DISPID id;
    MemberKind kind;
    std::vector<VARTYPE> params; // call order; a put's value last
};

constexpr MemberKind kGet = MemberKind::PropertyGet;
constexpr MemberKind kPut = MemberKind::PropertyPut;
constexpr MemberKind kCall = MemberKind::Method;
// Marks a real that the chart fills in, as in MapPixelToTime. It equals plain VT_R8, so the
// comparison sees the base type and does not check that the argument goes by reference.
constexpr VARTYPE kOutR8 = VT_R8;

// What the wrappers send: each member with the argument types they pass.
const std::vector<Pin> kGraphPins = {
    {"Grid", kGrid, kPut, {VT_I4}}, {"ViewList", kViewList, kPut, {VT_I4}}, {"Tracks", kTracks, kGet, {}},
    {"SplitTracks", kSplitTracks, kPut, {VT_I4}}, {"MeasureBar", kMeasureBar, kPut, {VT_I4}},
    {"ViewTimePosBar", kViewTimePosBar, kPut, {VT_I4}}, {"AddTrack", kAddTrack, kCall, {VT_BSTR}},
    {"DragDropEnable", kDragDropEnable, kPut, {VT_I4}}, {"Update", kUpdate, kCall, {}},
    {"RemoveSelectedTracks", kRemoveSelectedTracks, kCall, {}}, {"RemoveAllTracks", kRemoveAllTracks, kCall, {}},
    {"Track", kTrack, kGet, {VT_VARIANT}}, {"SelectedTrack", kSelectedTrack, kGet, {}},
    {"ViewAcquisitions", kViewAcquisitions, kPut, {VT_I4}}, {"TimeDiv", kTimeDiv, kPut, {VT_R8}},
    {"Reset", kReset, kCall, {}}, {"RemoveTrack", kRemoveTrack, kCall, {VT_I4}}, {"TracksNo", kTracksNo, kGet, {}},
    {"GraphRange", kGraphRange, kGet, {}}, {"BackColor", kBackColor, kPut, {VT_UI4}},
    {"MaxTracksNum", kMaxTracksNum, kPut, {VT_I2}}, {"GridColor", kGridColor, kPut, {VT_UI4}},
    {"GraphColor", kGraphColor, kPut, {VT_UI4}}, {"Autoscale", kAutoscale, kPut, {VT_I4}},
    {"ViewTrackMarkers", kViewTrackMarkers, kPut, {VT_I4}},
    {"AddUserString", kAddUserString, kCall, {VT_BSTR, VT_I4, VT_I4, VT_I2}},
    {"ViewUserString", kViewUserString, kPut, {VT_I4}}, {"UserStringColor", kUserStringColor, kPut, {VT_I4, VT_UI4}},
    {"UserStringText", kUserStringText, kPut, {VT_I4, VT_BSTR}}, {"UserStringPosX", kUserStringPosX, kPut, {VT_I4, VT_I4}},
    {"UserStringPosY", kUserStringPosY, kPut, {VT_I4, VT_I4}}, {"RemoveUserString", kRemoveUserString, kCall, {VT_I4}},
    {"RemoveAllUserString", kRemoveAllUserString, kCall, {}}, {"TMin", kTMin, kGet, {}}, {"TMax", kTMax, kGet, {}},
    {"DimBuffer", kDimBuffer, kPut, {VT_I4}}, {"PrintGraph", kPrintGraph, kCall, {}},
    {"UserStringsNum", kUserStringsNum, kGet, {}}, {"AutoArrange", kAutoArrange, kCall, {}},
    {"Load", kLoad, kCall, {VT_BSTR}}, {"Save", kSave, kCall, {VT_BSTR}}, {"TimeDiff", kTimeDiff, kGet, {}},
    {"TriggerBar", kTriggerBar, kPut, {VT_I4}}, {"TriggerPos", kTriggerPos, kPut, {VT_R4}},
    {"XScale", kXScale, kPut, {VT_R4}}, {"ViewRange", kViewRange, kPut, {VT_R8}},
    {"GraphHDim", kGraphHDim, kGet, {}}, {"GraphVDim", kGraphVDim, kGet, {}},
    {"StartViewIndex", kStartViewIndex, kPut, {VT_I4}}, {"UpdateBarPosIndex", kUpdateBarPosIndex, kCall, {VT_I4}},
    {"UpdateBarPosTime", kUpdateBarPosTime, kCall, {VT_R8}}, {"MapPixelToTime", kMapPixelToTime, kCall, {VT_I4, kOutR8}},
    {"FirstFreeColor", kFirstFreeColor, kGet, {VT_I4}},
};

// A property pinned as a put is looked up only as a put; the getters of many of these are
// exercised by the tests further down, which read back what they set.
const std::vector<Pin> kTrackPins = {
    {"Name", kTrackName, kPut, {VT_BSTR}}, {"Um", kTrackUm, kPut, {VT_BSTR}}, {"Min", kTrackMin, kPut, {VT_R8}},
    {"Max", kTrackMax, kPut, {VT_R8}}, {"Offset", kTrackOffset, kPut, {VT_R8}}, {"Color", kTrackColor, kPut, {VT_UI4}},
    {"DimBuffer", kTrackDimBuffer, kPut, {VT_I4}}, {"Reset", kTrackReset, kCall, {}},
    {"AddSamples", kTrackAddSamples, kCall, {VT_I4, VT_R8, VT_R8}}, {"SamplesNum", kTrackSamplesNum, kGet, {}},
    {"Scale", kTrackScale, kPut, {VT_R8}}, {"SetRange", kTrackSetRange, kCall, {VT_R8, VT_R8}},
    {"UserData", kTrackUserData, kPut, {VT_VARIANT}}, {"GetSamples", kTrackGetSamples, kCall, {VT_I4, VT_I4, VT_R8, VT_R8}},
    {"GraphControl", kTrackGraphControl, kGet, {}}, {"MaxValue", kTrackMaxValue, kGet, {}},
    {"MinValue", kTrackMinValue, kGet, {}}, {"SampleFromTime", kTrackSampleFromTime, kGet, {VT_R8}},
    {"DigitalView", kTrackDigitalView, kPut, {VT_I4}}, {"Note", kTrackNote, kPut, {VT_BSTR}},
    {"Show", kTrackShow, kPut, {VT_I4}}, {"TotalTime", kTrackTotalTime, kGet, {}},
};

// Tracks can be added and removed through the collection as well as through the chart, under
// separate DISPIDs, so both tables need their own pins.
const std::vector<Pin> kCollectionPins = {
    {"Count", kCollectionCount, kGet, {}}, {"Item", kCollectionItem, kGet, {VT_I4}},
    {"AddTrack", kCollectionAddTrack, kCall, {VT_BSTR}}, {"Remove", kCollectionRemove, kCall, {VT_I4}},
    {"RemoveAll", kCollectionRemoveAll, kCall, {}},
};

// Events are pinned as methods, under the chart's names. The container's methods are named
// differently in places: DropText arrives as AddTrack, RectSelection as SelectionRect and
// RButtonUp as GraphRightClick.
const std::vector<Pin> kEventPins = {
    {"KeyDown", kEvKeyDown, kCall, {VT_I4}}, {"DropText", kEvDropText, kCall, {VT_BSTR}},
    {"ListContextMenu", kEvListContextMenu, kCall, {VT_I4, VT_I4}},
    {"GraphContextMenu", kEvGraphContextMenu, kCall, {VT_I4, VT_I4}},
    {"TimeRefChange", kEvTimeRefChange, kCall, {VT_I4}}, {"ListDblClick", kEvListDblClick, kCall, {VT_I4, VT_I4}},
    {"MoveZeroTrack", kEvMoveZeroTrack, kCall, {VT_I4}},
    {"MoveMeasureValueBar", kEvMoveMeasureValueBar, kCall, {VT_I4, VT_R8}},
    {"TrackListSelection", kEvTrackListSelection, kCall, {VT_DISPATCH}},
    {"MoveMeasureHorzBar", kEvMoveMeasureHorzBar, kCall, {VT_BSTR, VT_R8}},
    {"RectSelection", kEvRectSelection, kCall, {VT_I4, VT_I4, VT_I4, VT_I4}},
    {"RButtonUp", kEvRButtonUp, kCall, {VT_I4, VT_I4}}, {"MouseMove", kEvMouseMove, kCall, {VT_I4, VT_I4}},
};

// Every pin matches a member of the table by name, DISPID, kind and parameter types
// (by-reference and array arguments are accepted where the chart takes VARIANT or reals).
void expectPinned(const MemberTable& table, const std::vector<Pin>& pins)
{
    for (const Pin& pin : pins) {
        SCOPED_TRACE(pin.name);
        const MemberEntry* byName = table.findName(std::string_view(pin.name));
        // A fatal assertion leaves only this function: the remaining pins of the table go
        // unchecked, while the calling test carries on with its next table.
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName->dispid, pin.id);
        // The second lookup goes the way a call does, by DISPID and kind. The kind matters because
        // a get and a put can share one DISPID with different parameters, the put having the value
        // in addition.
        const MemberEntry* e = table.find(pin.id, pin.kind);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, pin.name);
        // The counts must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(e->params.size(), pin.params.size());
        for (std::size_t i = 0; i < pin.params.size(); ++i)
            EXPECT_EQ(e->params[i].vt, pin.params[i]) << "parameter " << i;
    }
}

// Gives the member table an object reports through GetTypeInfo, or null when there is no object or
// the call fails, so callers assert on the result before using it.
const MemberTable* tableOf(IDispatch* d)
{
    const MemberTable* t = nullptr;
    return d && SUCCEEDED(d->GetTypeInfo(0, 0, &t)) ? t : nullptr;
}

// Each test gets a fresh chart hosted in a visible parent widget. The chart's widget is a child of
// that parent, which fixes the order of both setup and teardown.
class Graphic : public test::QtTest {
protected:
    void SetUp() override
    {
        parent = std::make_unique<QWidget>();
        parent->resize(640, 400);
        parent->show();
        ASSERT_EQ(chart.Create(qtWindow(parent.get()), Rect{0, 0, 640, 400}), S_OK);
    }
    void TearDown() override
    {
        // The chart goes before its parent, since a QWidget deletes its children when it is
        // destroyed. DestroyWindow must also bear a second call, because one test has already
        // destroyed the chart by the time it gets here.
        chart.DestroyWindow();
        parent.reset();
    }

    std::unique_ptr<QWidget> parent;
    CZuGraphCtrl chart;
};

TEST_F(Graphic, EveryDispidAndArgumentTypeMatchesTheChart)
{
    const MemberTable* graph = tableOf(chart->GetDispatch());
    ASSERT_NE(graph, nullptr);
    expectPinned(*graph, kGraphPins);
    // The pins prove only that the listed members exist; this checks the opposite, that nothing
    // answers to DISPID 15.
    EXPECT_FALSE(graph->has(15));

    // The track's table is reached through a live track object, so the chart needs one before the
    // track pins can be checked.
    chart->AddTrack("pin");
    CTrack3 track = chart->GetTrack(0);
    ASSERT_TRUE(track);
    ASSERT_NE(tableOf(track.GetDispatch()), nullptr);
    expectPinned(*tableOf(track.GetDispatch()), kTrackPins);
    CTrackCollection3 tracks = chart->GetTracks();
    ASSERT_TRUE(tracks);
    ASSERT_NE(tableOf(tracks.GetDispatch()), nullptr);
    expectPinned(*tableOf(tracks.GetDispatch()), kCollectionPins);

    // The events are not in the chart's own dispatch table; their table comes from the connection
    // point for the event interface.
    auto container = queryInterface<IConnectionPointContainer>(chart->GetDispatch());
    ASSERT_TRUE(container);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(IID_IZuGraphEvents, point.put()), S_OK);
    const MemberTable* events = nullptr;
    ASSERT_EQ(point->GetConnectionTable(&events), S_OK);
    expectPinned(*events, kEventPins);
}

TEST_F(Graphic, CreateNeedsAParentAndHappensOnce)
{
    CZuGraphCtrl other;
    EXPECT_EQ(other.Create(WindowHandle{}, Rect{0, 0, 10, 10}), E_INVALIDARG);
    EXPECT_FALSE(other.GetControl());
    // A second Create on a live chart is refused and leaves the existing window in place, which
    // the next lines rely on.
    EXPECT_EQ(chart.Create(qtWindow(parent.get()), Rect{0, 0, 10, 10}), E_UNEXPECTED);
    EXPECT_TRUE(chart.IsCreated());
    auto* w = static_cast<QWidget*>(chart.GetWindow().native);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), parent.get());
    EXPECT_EQ(chart.MoveWindow(Rect{0, 25, 640, 400}), S_OK);
    // Rect holds edges, not a size: top 25 and bottom 400 make a height of 375.
    EXPECT_EQ(w->geometry(), QRect(0, 25, 640, 375));
    chart.DestroyWindow();
    EXPECT_FALSE(chart.IsCreated());
    EXPECT_FALSE(chart.GetControl());
    // After DestroyWindow the wrapper can still be called: it answers 0 and reports E_POINTER
    // instead of reaching for a control that is gone.
    EXPECT_EQ(chart->GetTracksNo(), 0);
    EXPECT_EQ(chart->LastResult(), E_POINTER);
}

TEST_F(Graphic, ChartPropertiesRoundTripWithTheirTypes)
{
    CZuGraphCtl3& c = chart.GetControl();
    c.SetBackColor(0);
    c.SetGraphColor(0xC0C0C0);
    c.SetDragDropEnable(0);
    c.SetMeasureBar(1);
    c.SetXScale(10000.0f);
    c.SetTimeDiv(2.5);
    c.SetMaxTracksNum(12);
    c.SetGrid(1);
    EXPECT_EQ(c.LastResult(), S_OK);
    EXPECT_EQ(c.GetBackColor(), 0u);
    EXPECT_EQ(c.GetGraphColor(), 0xC0C0C0u);
    EXPECT_EQ(c.GetMeasureBar(), 1);
    EXPECT_EQ(c.GetXScale(), 10000.0f);
    EXPECT_EQ(c.GetMaxTracksNum(), 12);
    EXPECT_EQ(c.GetGrid(), 1);
    c.SetViewRange(5000.0);
    // The view range is compared with the graph range rather than with the 5000 just set, so the
    // test fixes only that the two agree.
    EXPECT_EQ(c.GetViewRange(), c.GetGraphRange());
    EXPECT_EQ(c.GetTMin(), 0.0);

    // User strings are numbered from 1 in the order they were added, so this empty one is 1 and
    // "second" is 2.
    c.AddUserString("", 35, 12, 0);
    c.AddUserString("second", 35, 23, 0);
    EXPECT_EQ(c.GetUserStringsNum(), 2);
    c.SetUserStringColor(1, 0xFFFFFF);
    c.SetUserStringText(1, "Time/div : 1.00 ms");
    // Moving a string vertically must leave its horizontal position alone: string 2 keeps the 35
    // it was added with and gets 40 in place of 23.
    c.SetUserStringPosY(2, 40);
    EXPECT_EQ(c.GetUserStringColor(1), 0xFFFFFFu);
    EXPECT_EQ(c.GetUserStringText(1), "Time/div : 1.00 ms");
    EXPECT_EQ(c.GetUserStringPosX(2), 35);
    EXPECT_EQ(c.GetUserStringPosY(2), 40);
    c.RemoveUserString(1);
    EXPECT_EQ(c.GetUserStringsNum(), 1);
    c.RemoveAllUserString();
    EXPECT_EQ(c.GetUserStringsNum(), 0);
}

TEST_F(Graphic, TracksTakeSamplesAndSettingsAndTheChartFileKeepsThem)
{
    CZuGraphCtl3& c = chart.GetControl();
    bool found = false;
    EXPECT_EQ(c.GetFirstFreeColor(&found), 0x0000FFFFu);
    EXPECT_TRUE(found);
    c.AddTrack("Speed");
    c.AddTrack("Torque");
    EXPECT_EQ(c.GetTracksNo(), 2);
    EXPECT_EQ(c.GetTracks().GetCount(), 2);
    // The collection counts from 1, so item 2 is the second track and item 0 gives an empty
    // wrapper. The chart's own GetTrack counts from 0. Mixing the two picks the wrong track.
    EXPECT_EQ(c.GetTracks().GetItem(2).GetName(), "Torque");
    EXPECT_FALSE(c.GetTracks().GetItem(0));
    // GetTrack takes either an index or a name, both through the one Track member, whose parameter
    // is a VARIANT. An unknown name gives an empty wrapper and E_FAIL.
    EXPECT_FALSE(c.GetTrack("missing"));
    EXPECT_EQ(c.LastResult(), E_FAIL);

    CTrack3 speed = c.GetTrack("Speed");
    ASSERT_TRUE(speed);
    speed.SetUm("rpm");
    speed.SetNote("motor speed");
    speed.SetUserData(Variant(std::int32_t(7)));
    speed.SetDigitalView(0);
    speed.SetColor(0x0000FF00);
    // SetRange sets both limits in one call; they are read back through the separate Min and Max
    // properties.
    speed.SetRange(-10.0, 10.0);
    EXPECT_EQ(speed.GetUm(), "rpm");
    EXPECT_EQ(speed.GetNote(), "motor speed");
    EXPECT_EQ(speed.GetUserData().toInt32(), 7);
    EXPECT_EQ(speed.GetColor(), 0x0000FF00u);
    EXPECT_EQ(speed.GetMin(), -10.0);
    EXPECT_EQ(speed.GetMax(), 10.0);

    speed.SetDimBuffer(16);
    // The value comes first and the time second. AddSamples pairs its two lists by position and
    // appends after this sample, so the track ends up with four samples, starting with 1.5 at time
    // 0.
    speed.AddSample(1.5, 0.0);
    const std::vector<double> values = {2.5, -3.0, 4.25};
    const std::vector<double> times = {2500.0, 5000.0, 7500.0};
    speed.AddSamples(values, times);
    EXPECT_EQ(speed.LastResult(), S_OK);
    EXPECT_EQ(speed.GetSamplesNum(), 4);
    EXPECT_EQ(speed.GetMaxValue(), 4.25);
    EXPECT_EQ(speed.GetMinValue(), -3.0);
    // The vectors are sized beforehand because GetSamples fills the space it is given and does not
    // grow them.
    std::vector<double> v(4), t(4);
    speed.GetSamples(0, v, t);
    EXPECT_EQ(v, (std::vector<double>{1.5, 2.5, -3.0, 4.25}));
    EXPECT_EQ(t, (std::vector<double>{0.0, 2500.0, 5000.0, 7500.0}));
    double one = 0.0, when = 0.0;
    // Start index 2 with room for one element reads just the third sample, -3.0 at 5000.0; the
    // indexes count from 0.
    speed.GetSamples(2, std::span(&one, 1), std::span(&when, 1));
    EXPECT_EQ(one, -3.0);
    EXPECT_EQ(when, 5000.0);

    // The process id in the name keeps test programs running at the same time from overwriting
    // each other's file.
    const std::string file = testing::TempDir() + "graphic-" + std::to_string(::getpid()) + ".txt";
    ASSERT_EQ(c.Save(file), S_OK);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the file begins with this marker.
    EXPECT_EQ(text.str().rfind("ZU_OSC", 0), 0u) << text.str().substr(0, 40);

    // The chart is emptied first, so the tracks and samples found after Load can only have come
    // from the file.
    c.RemoveAllTracks();
    EXPECT_EQ(c.GetTracksNo(), 0);
    ASSERT_EQ(c.Load(file), S_OK);
    ASSERT_EQ(c.GetTracksNo(), 2);
    EXPECT_EQ(c.GetTrack(0).GetSamplesNum(), 4);
    // A failed load must leave the chart as it was: the removal below still finds both tracks and
    // brings the count from two to one.
    EXPECT_EQ(c.Load(file + ".missing"), E_FAIL);
    std::filesystem::remove(file);

    // Removing a track moves the later ones down, so Torque, which was at index 1, is then found
    // at 0.
    c.RemoveTrack(0);
    EXPECT_EQ(c.GetTracksNo(), 1);
    EXPECT_EQ(c.GetTrack(0).GetName(), "Torque");
}

// Records which container method each event reached, with its arguments.
class RecordingEvents : public CZuGraphEventIntf {
public:
    void KeyDown(std::int32_t k) override { add("KeyDown", k); }
    // Text dropped on the chart arrives here: the DropText event asks the container to add a track
    // of that name.
    void AddTrack(const std::string& text) override { calls.push_back("AddTrack " + text); }
    void ListContextMenu(std::int32_t x, std::int32_t y) override { add("ListContextMenu", x, y); }
    void ContextMenu(std::int32_t x, std::int32_t y) override { add("ContextMenu", x, y); }
    void TimeRefChange(std::int32_t p) override { add("TimeRefChange", p); }
    void ListDblClick(std::int32_t x, std::int32_t y) override { add("ListDblClick", x, y); }
    void MoveZeroTrack(std::int32_t i) override { add("MoveZeroTrack", i); }
    // The value is recorded in whole tenths, 2.5 as 25, which avoids the trailing zeros
    // std::to_string writes for a double.
    void MoveMeasureValueBar(std::int32_t b, double v) override { add("MoveMeasureValueBar", b, int(v * 10)); }
    // Records only whether a track came with the event, 1 or 0, since a pointer's value would
    // differ from run to run.
    void TrackListSelection(IDispatch* t) override { add("TrackListSelection", t != nullptr); }
    void MoveMeasureHorzBar(const std::string& n, double v) override
    {
        calls.push_back("MoveMeasureHorzBar " + n + " " + std::to_string(int(v)));
    }
    void SelectionRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override
    {
        add("SelectionRect", l, t, r, b);
    }
    void GraphRightClick(std::int32_t x, std::int32_t y) override { add("GraphRightClick", x, y); }

    std::vector<std::string> calls;

private:
    template <class... A>
    void add(const char* name, A... a)
    {
        // The fold below appends the arguments from left to right, each after a blank, so 3 and 4
        // for ContextMenu become "ContextMenu 3 4". The order in the text is thus the order in
        // which the arguments arrived.
        std::string s = name;
        ((s += " " + std::to_string(a)), ...);
        calls.push_back(s);
    }
};

TEST_F(Graphic, ChartEventsReachTheContainerUntilItDisconnects)
{
    RecordingEvents events;
    ASSERT_EQ(chart.SetEventIntf(&events), S_OK);
    chart->SetDimBuffer(1000);
    chart->AddTrack("a");
    // The time slider is a child widget of the chart. Triggering a step on it sends the event
    // along the chart's real path, from the widget through the connection point to the container.
    auto* slider = static_cast<QWidget*>(chart.GetWindow().native)->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_FALSE(events.calls.empty());
    // The expected position is read from the chart, so the test does not depend on how far one
    // slider step goes.
    EXPECT_EQ(events.calls.back(), "TimeRefChange " + std::to_string(chart->GetStartViewIndex()));

    // A null receiver disconnects. It has to happen before the test ends, because events is a
    // local object and the chart lives on until TearDown.
    ASSERT_EQ(chart.SetEventIntf(nullptr), S_OK);
    const std::size_t before = events.calls.size();
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(events.calls.size(), before);
}

// The interface macro takes its members as a list macro; this empty one declares an interface that
// adds nothing to IDispatch.
#define KYM_NO_MEMBERS(X)
KYM_DISPATCH_INTERFACE(IEventSource, IDispatch, "{5B0E58A2-6F3C-4C1E-9D2A-1E7C3B9F0A11}", KYM_NO_MEMBERS);

// A stand-in event source, to fire every event of the interface at the sink.
class EventSource final : public DispatchImpl<IEventSource>, public ConnectionPointContainerImpl {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<IEventSource>)
    ConnectionPoint point{*this, IID_IZuGraphEvents};

protected:
    // Offers the connection point container next to the dispatch interface. The cast is needed
    // because the container is a second base class, whose address can differ from that of the
    // object, and a void pointer would lose the adjustment. Any other id gets null from here.
    void* queryInterfaceExtra(const Guid& iid) override
    {
        return iid == IConnectionPointContainer::iid ? static_cast<IConnectionPointContainer*>(this) : nullptr;
    }
};

TEST(GraphicEvents, EachChartEventCallsItsContainerMethod)
{
    struct Row {
        DISPID id;
        std::vector<Variant> args;
        std::string expected; // empty: the container hears nothing
    };
    // Rows with several arguments use different values, so arguments passed on in the wrong order
    // would change the recorded text.
    const std::vector<Row> rows = {
        {kEvKeyDown, {Variant(std::int32_t(46))}, "KeyDown 46"},
        {kEvDropText, {Variant(u"Speed")}, "AddTrack Speed"},
        {kEvListContextMenu, {Variant(std::int32_t(1)), Variant(std::int32_t(2))}, "ListContextMenu 1 2"},
        {kEvGraphContextMenu, {Variant(std::int32_t(3)), Variant(std::int32_t(4))}, "ContextMenu 3 4"},
        {kEvTimeRefChange, {Variant(std::int32_t(9))}, "TimeRefChange 9"},
        {kEvListDblClick, {Variant(std::int32_t(5)), Variant(std::int32_t(6))}, "ListDblClick 5 6"},
        {kEvMoveZeroTrack, {Variant(std::int32_t(2))}, "MoveZeroTrack 2"},
        {kEvMoveMeasureValueBar, {Variant(std::int32_t(1)), Variant(2.5)}, "MoveMeasureValueBar 1 25"},
        {kEvMoveMeasureHorzBar, {Variant(u"Torque"), Variant(12.0)}, "MoveMeasureHorzBar Torque 12"},
        {kEvRectSelection,
         {Variant(std::int32_t(1)), Variant(std::int32_t(2)), Variant(std::int32_t(3)), Variant(std::int32_t(4))},
         "SelectionRect 1 2 3 4"},
        {kEvRButtonUp, {Variant(std::int32_t(7)), Variant(std::int32_t(8))}, "GraphRightClick 7 8"},
        {kEvMouseMove, {Variant(std::int32_t(7)), Variant(std::int32_t(8))}, ""},
    };
    ComPtr<EventSource> source = makeObject<EventSource>();
    RecordingEvents events;
    // Declared after events, so the sink is destroyed before the receiver it calls.
    CZuGraphEventSink sink;
    ASSERT_EQ(sink.Connect(source.get(), &events), S_OK);
    EXPECT_EQ(source->point.sinkCount(), 1u);
    for (const Row& row : rows) {
        // Clearing before each event ties what is recorded to this row, so an extra call fails the
        // comparison as surely as a missing one.
        events.calls.clear();
        source->point.fire(row.id, std::span(row.args));
        if (row.expected.empty())
            EXPECT_TRUE(events.calls.empty()) << row.id;
        else
            EXPECT_EQ(events.calls, std::vector<std::string>{row.expected}) << row.id;
    }
    // The selection event carries an object instead of plain values, so it is fired apart from the
    // table. A second source serves as the track, since the event needs only some IDispatch.
    ComPtr<EventSource> track = makeObject<EventSource>();
    events.calls.clear();
    source->point.fire(kEvTrackListSelection, {Variant(static_cast<IDispatch*>(track.get()))});
    EXPECT_EQ(events.calls, std::vector<std::string>{"TrackListSelection 1"});

    sink.Disconnect();
    EXPECT_EQ(source->point.sinkCount(), 0u);
    CZuGraphEventSink none;
    // The source here is a valid one, so E_POINTER comes from the missing receiver.
    EXPECT_EQ(none.Connect(track.get(), nullptr), E_POINTER);
}

} // namespace
} // namespace kym
