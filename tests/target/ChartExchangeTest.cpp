// The manager's exchange with the real chart, created by class id and hosted in a widget:
// a finished run's samples as track points around the trigger, and the saved views.
#include "target/OscMng.h"

#include "graphic/ZuGraphCtrl.h"
#include "platform/qt/QtUiServices.h"
#include "tests/harness/QtHarness.h"

#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace kym {
namespace {

// Hosts a chart in a shown widget beside a manager whose acquisition "A" has three channels of 200
// samples. Each raw sample is its slot + 1000 × its channel, so a value read back tells where it
// came from: 1100 is slot 100 of channel 1. Only channel 0 is given a scale here, raw × 2 + 1.
class ChartExchange : public test::QtTest {
protected:
    void SetUp() override {
        parent = std::make_unique<QWidget>();
        parent->resize(640, 400);
        parent->show();
        ASSERT_EQ(ctrl.Create(qtWindow(parent.get()), Rect{0, 0, 640, 400}), S_OK);
        ASSERT_TRUE(mng.NewAcquisition("A"));
        OscSetup& s = setup();
        s.samples = 200;
        s.numCh = 3;
        // With minSampleTime 1000 this puts points (1 + 1) × 1000 = 2000 apart, the step the time
        // checks below count in.
        s.rate = 1;
        s.minSampleTime = 1000;
        // The last entry is stored as 65535, the 16-bit form of -1. A track whose user data is the
        // 32-bit number -1 has to find this channel all the same.
        const uint16_t scope[] = {13, 2, uint16_t(-1)};
        const int32_t type[] = {1, 4, 2};
        for (int c = 0; c < 3; ++c) {
            s.scope[c] = scope[c];
            s.chType[c] = type[c];
        }
        s.gain[0] = 2.0;
        s.offset[0] = 1.0;
        // Comes after the set-up is filled in and before the samples are written, because the loop
        // below fills whatever buffer size each channel has by then.
        mng.CurrentAcquisition()->RebuildChannels();
        for (int c = 0; c < 3; ++c) {
            std::vector<uint32_t>& raw = mng.CurrentAcquisition()->Channel(c)->samples;
            for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = uint32_t(i + 1000 * c);
        }
    }
    // The reverse of SetUp: the chart's window goes before the widget that hosts it.
    void TearDown() override {
        ctrl.DestroyWindow();
        parent.reset();
    }
    // Looked up anew on each call, so it follows the current acquisition after NewAcquisition.
    OscSetup& setup() { return mng.CurrentAcquisition()->Setup(); }
    CZuGraphCtl3& chart() { return ctrl.GetControl(); }
    // The user data carries the signal number by which FillTracks picks the channel; the name is
    // what the saved views go by. A missing track is reported with EXPECT, since the ASSERT macros
    // cannot be used in a function that returns a value.
    CTrack3 addTrack(const char* name, const Variant& userData) {
        chart().AddTrack(name);
        CTrack3 t = chart().GetTrack(name);
        EXPECT_TRUE(t) << name;
        // Room for 1000 points, well above the 200 a run delivers here.
        t.SetDimBuffer(1000);
        t.SetUserData(userData);
        return t;
    }
    // Returns the track's values and leaves their times in lastTimes, which the next call
    // overwrites, so check the times before reading another track. An empty track gives empty
    // vectors without asking the chart for samples.
    std::vector<double> values(CTrack3& t) {
        const int n = t.GetSamplesNum();
        const auto size = static_cast<std::size_t>(n);
        std::vector<double> data(size), time(size);
        if (n) t.GetSamples(0, data, time);
        lastTimes = time;
        return data;
    }

    std::unique_ptr<QWidget> parent;
    CZuGraphCtrl ctrl;
    COscMng mng;
    std::vector<double> lastTimes;
};

TEST_F(ChartExchange, FillTracksGivesEachTrackItsChannelAroundTheTrigger) {
    setup().trgStartIdx = 100; // a window read before: slots 100 … 199, then 0 … 99
    setup().trgEndIdx = 99;
    // Armed first, so that the last check shows FillTracks itself ends the armed state.
    mng.SetArmed(true);
    CTrack3 a = addTrack("A", Variant(int32_t(13)));
    CTrack3 b = addTrack("B", Variant(int32_t(13)));
    // A 16-bit number on purpose: the match must not depend on the integer width the Variant
    // holds.
    CTrack3 c = addTrack("C", Variant(int16_t(2)));
    CTrack3 byAddress = addTrack("D", Variant(int32_t(-1)));
    // No channel has signal 77, and the next track has no number at all. Both must simply stay
    // empty.
    CTrack3 other = addTrack("E", Variant(int32_t(77)));
    CTrack3 none = addTrack("F", Variant());
    mng.FillTracks(&chart());

    for (CTrack3* t : {&a, &b}) {
        const std::vector<double> v = values(*t);
        ASSERT_EQ(v.size(), 200u) << "two tracks of one signal both get its points";
        // Point k comes from slot (100 + k) mod 200. Point 0 is raw 100, scaled to 201; point 100
        // wraps round to slot 0 and gives 1.
        EXPECT_EQ(v[0], 100 * 2.0 + 1.0);
        EXPECT_EQ(v[99], 199 * 2.0 + 1.0);
        EXPECT_EQ(v[100], 0 * 2.0 + 1.0);
        EXPECT_EQ(v[199], 99 * 2.0 + 1.0);
        EXPECT_EQ(lastTimes[1] - lastTimes[0], 2000.0) << "(rate + 1) × minSampleTime";
        EXPECT_EQ(lastTimes[199], 199 * 2000.0);
    }
    // Slot 100 of channel 1 holds 100 + 1000, and it arrives unchanged because this channel was
    // given no scale.
    EXPECT_EQ(values(c)[0], 1100.0);
    EXPECT_EQ(values(byAddress)[0], 2100.0) << "an address-defined signal's negative number";
    EXPECT_EQ(other.GetSamplesNum(), 0);
    EXPECT_EQ(none.GetSamplesNum(), 0);
    // The range covers 200 whole steps, 400000, one step more than the last point's time of
    // 398000.
    EXPECT_DOUBLE_EQ(chart().GetViewRange(), 200 * 2000.0);
    EXPECT_FALSE(mng.IsArmed());
}

TEST_F(ChartExchange, WithoutTriggerIndicesThePointsAreInBufferOrder) {
    CTrack3 a = addTrack("A", Variant(int32_t(13)));
    mng.FillTracks(&chart()); // no link: the window cannot be read
    const std::vector<double> v = values(a);
    ASSERT_EQ(v.size(), 200u);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[199], 199 * 2.0 + 1.0);
    // Neither a null chart nor a manager on which no acquisition was made may disturb the chart:
    // the track still has its 200 points afterwards.
    mng.FillTracks(nullptr);
    COscMng empty;
    empty.FillTracks(&chart());
    EXPECT_EQ(a.GetSamplesNum(), 200);
}

TEST_F(ChartExchange, TrackViewsAreStoredAndApplied) {
    // Zeroed, so the name is the only field that carries anything. The view is kept for the signal
    // of this name, which is why "Torque", never added, gets none below.
    SIGN_REC speed{};
    std::strcpy(speed.name, "Speed");
    ASSERT_TRUE(mng.CurrentAcquisition()->AddSignal(&speed));
    // ApplyTrackView returns false while this mark is set, as the last check shows, so it is
    // cleared first.
    mng.SetLoadingMark(false);
    CTrack3 t = addTrack("Speed", Variant(int32_t(13)));
    t.SetRange(-5.0, 25.0);
    t.SetDigitalView(1);
    t.SetShow(0);
    t.SetColor(0x00123456);
    mng.StoreTrackView(t);
    // Each setting is moved away from its stored value, so the checks below cannot pass on
    // leftovers.
    t.SetRange(0.0, 1.0);
    t.SetDigitalView(0);
    t.SetShow(1);
    t.SetColor(0);
    EXPECT_TRUE(mng.ApplyTrackView(t));
    EXPECT_EQ(t.GetMin(), -5.0);
    EXPECT_EQ(t.GetMax(), 25.0);
    EXPECT_EQ(t.GetDigitalView(), 1);
    EXPECT_EQ(t.GetShow(), 0);
    EXPECT_EQ(t.GetColor(), 0x00123456u);
    CTrack3 unknown = addTrack("Torque", Variant(int32_t(5)));
    EXPECT_FALSE(mng.ApplyTrackView(unknown));
    mng.SetLoadingMark(true);
    EXPECT_FALSE(mng.ApplyTrackView(t)) << "not handed out while loading";
}

// Signal names as definitions files hold them: ASCII, UTF-8, and Windows-1252 from a file
// written on Windows ("é" as the one byte 0xE9). The chart keeps them as wide text.
struct NamedSignal {
    // Identifies the row in failure messages, since the name itself may hold bytes that are not
    // valid UTF-8.
    const char* label;
    const char* name;
    int32_t number;
};
// The row index doubles as the channel and track index in the tests. The last name is written as
// two literals because a \x escape takes in every hex digit that follows, and the first e of
// "elle" is one.
constexpr NamedSignal kNamedSignals[] = {
    {"ASCII", "Current", 4},
    {"UTF-8", "Couple mesur\xC3\xA9", 2},
    {"Windows-1252", "Vitesse r\xE9" "elle", 13},
};

// Stands in for the document and answers only the question of where the definitions file is.
class DefinitionsDoc : public COscDocIntf {
public:
    std::string path;
    std::string DefinitionsPath() const override { return path; }
};

// The exchange on a manager that has read those names from a definitions file.
class NamedSignalsExchange : public ChartExchange {
protected:
    void SetUp() override {
        ChartExchange::SetUp();
        // A writable array, because mkdtemp replaces the X's in place; dir is taken only once that
        // has succeeded.
        char tmpl[] = "/tmp/kym-names-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        doc.path = (dir / "drive.osc").string();
        // Binary mode writes the name bytes as they are. The stream closes when SetUp returns, so
        // the file is complete before a test opens it.
        std::ofstream defs(doc.path, std::ios::binary);
        defs << "VER\tdrn1\t1\t2\n";
        for (const NamedSignal& n : kNamedSignals)
            defs << "SIGN\t" << n.number << "\t1\t\"" << n.name << "\"\tu\tdescr\t1\t0\t1\t0\n";
        mng.SetDocument(&doc);
    }
    void TearDown() override {
        // doc belongs to this class and is destroyed before mng in the base class, so the manager
        // must let go of it here.
        mng.SetDocument(nullptr);
        // dir is still empty if the directory could not be made, and then there is nothing to
        // remove.
        if (!dir.empty()) std::filesystem::remove_all(dir);
        ChartExchange::TearDown();
    }

    std::filesystem::path dir;
    DefinitionsDoc doc;
};

TEST_F(NamedSignalsExchange, TrackViewsOfEveryNameEncodingSurviveSaveAndLoad) {
    ASSERT_TRUE(mng.OpenDefinitions(doc.path));
    ASSERT_TRUE(mng.NewAcquisition("run"));
    for (const NamedSignal& n : kNamedSignals) ASSERT_TRUE(mng.AddSignal(n.name)) << n.label;
    // The scopes become 4, 2 and 13, the same numbers the tracks carry as user data, so FillTracks
    // can pair them.
    for (int c = 0; c < 3; ++c) setup().scope[c] = uint16_t(kNamedSignals[c].number);
    mng.CurrentAcquisition()->RebuildChannels();

    // The tracks as the control shows an acquisition: one per signal, found by its name.
    auto showTracks = [&] {
        // Starting from new tracks drops the ranges and colours set earlier, so after loading they
        // can only come from the saved views.
        chart().RemoveAllTracks();
        std::vector<CTrack3> tracks;
        for (const NamedSignal& n : kNamedSignals) tracks.push_back(addTrack(n.name, Variant(n.number)));
        return tracks;
    };
    std::vector<CTrack3> tracks = showTracks();
    mng.FillTracks(&chart());
    mng.SetLoadingMark(false);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(tracks[i].GetSamplesNum(), 200) << kNamedSignals[i].label;
        // Every signal gets settings of its own, so a view stored under the wrong name shows up:
        // track 2 has the range -3 to 12 and colour 0x00102032.
        tracks[i].SetRange(-1.0 - double(i), 10.0 + double(i));
        tracks[i].SetDigitalView(int32_t(i % 2));
        tracks[i].SetShow(1);
        tracks[i].SetColor(OLE_COLOR(0x00102030 + i));
        mng.StoreTrackView(tracks[i]);
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SignalView stored;
        EXPECT_TRUE(mng.CurrentAcquisition()->GetSignalView(kNamedSignals[i].name, &stored))
            << kNamedSignals[i].label << ": the track's settings are kept under its signal's name";
    }

    const std::string acqPath = (dir / "run.acq").string();
    // A first save lists the signals; the views go under their indices from the second on.
    ASSERT_TRUE(mng.CurrentAcquisition()->Save(acqPath));
    ASSERT_TRUE(mng.CurrentAcquisition()->Save(acqPath));
    // Read in binary so that the names are compared byte for byte.
    std::ifstream in(acqPath, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (int i = 0; i < 3; ++i) {
        const std::string index = std::to_string(i);
        EXPECT_NE(saved.find("Signal" + index + "=" + kNamedSignals[i].name + "\n"), std::string::npos)
            << kNamedSignals[i].label << ": the name keeps the bytes of the definitions";
        // Colours are saved in decimal under the signal's index: 0x00102030 becomes
        // Color0=1056816. The newline in the searched text keeps a longer number from matching.
        EXPECT_NE(saved.find("Color" + index + "=" + std::to_string(0x00102030 + i) + "\n"), std::string::npos)
            << kNamedSignals[i].label << ": its settings are saved";
    }

    // Loading into a new acquisition shows that the views come from the file and not from "run".
    ASSERT_TRUE(mng.NewAcquisition("back"));
    ASSERT_EQ(mng.CurrentAcquisition()->Load(acqPath), kAcqLoaded);
    tracks = showTracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(kNamedSignals[i].label);
        ASSERT_TRUE(mng.ApplyTrackView(tracks[i]));
        EXPECT_EQ(tracks[i].GetMin(), -1.0 - double(i));
        EXPECT_EQ(tracks[i].GetMax(), 10.0 + double(i));
        EXPECT_EQ(tracks[i].GetDigitalView(), int32_t(i % 2));
        EXPECT_EQ(tracks[i].GetColor(), OLE_COLOR(0x00102030 + i));
    }
}

// A capture saved and loaded again shows the values it was captured with, whatever scale
// the set-up in use when loading has (here the default of a program just started).
TEST_F(NamedSignalsExchange, LoadedSamplesAreScaledAsTheyWereSaved) {
    ASSERT_TRUE(mng.OpenDefinitions(doc.path));
    ASSERT_TRUE(mng.NewAcquisition("run"));
    for (const NamedSignal& n : kNamedSignals) ASSERT_TRUE(mng.AddSignal(n.name)) << n.label;
    for (int c = 0; c < 3; ++c) setup().scope[c] = uint16_t(kNamedSignals[c].number);
    // Only channel 1 is scaled here. For channel 0 the test counts on the × 2 + 1 from SetUp still
    // holding after NewAcquisition.
    setup().gain[1] = 0.5;
    setup().offset[1] = -3.0;
    mng.CurrentAcquisition()->RebuildChannels();
    for (int c = 0; c < 3; ++c) {
        std::vector<uint32_t>& raw = mng.CurrentAcquisition()->Channel(c)->samples;
        for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = uint32_t(i + 10 * c);
    }
    const std::string acqPath = (dir / "run.acq").string();
    ASSERT_TRUE(mng.CurrentAcquisition()->Save(acqPath));

    ASSERT_TRUE(mng.NewAcquisition("back"));
    // Sets a different scale before loading. If the saved one were not restored, the first points
    // would be the raw 0, 10 and 20 instead of 1, 2 and 20.
    for (int c = 0; c < 3; ++c) {
        setup().gain[c] = 1.0;
        setup().offset[c] = 0.0;
    }
    ASSERT_EQ(mng.CurrentAcquisition()->Load(acqPath), kAcqLoaded);
    std::vector<CTrack3> tracks;
    for (const NamedSignal& n : kNamedSignals) tracks.push_back(addTrack(n.name, Variant(n.number)));
    // No trigger indices are set in this test, so point 0 is expected to be slot 0.
    mng.FillTracks(&chart());
    const double expected[] = {0 * 2.0 + 1.0, 10 * 0.5 - 3.0, 20.0}; // raw slot 0 × gain + offset
    for (std::size_t c = 0; c < tracks.size(); ++c) {
        SCOPED_TRACE(kNamedSignals[c].label);
        const std::vector<double> v = values(tracks[c]);
        ASSERT_EQ(v.size(), 200u);
        EXPECT_EQ(v[0], expected[c]);
    }
}

TEST_F(ChartExchange, ChartViewsAreReadStoredAndApplied) {
    // -1 means that no TimeDiv has been saved yet.
    EXPECT_EQ(COscMng().GetSavedTimeDiv(), -1.0);
    chart().SetGrid(1);
    chart().SetViewAcquisitions(1);
    chart().SetMeasureBar(2);
    chart().SetTriggerBar(1);
    chart().SetXScale(2.0f);
    chart().SetViewRange(5000.0);
    AcqViewState read;
    ASSERT_TRUE(mng.ReadChartView(chart(), read));
    EXPECT_TRUE(read.grid);
    EXPECT_TRUE(read.points);
    EXPECT_EQ(read.measureBar, 2);
    EXPECT_TRUE(read.triggerBar);
    // Compared with what the chart reports rather than with 5000, so the test does not depend on
    // the chart keeping that exact number.
    EXPECT_DOUBLE_EQ(read.viewRange, chart().GetViewRange());
    // The view's TimeDiv has the X scale of 2 multiplied in, so it is twice the chart's own.
    EXPECT_DOUBLE_EQ(read.timeDiv, chart().GetTimeDiv() * 2.0);

    mng.SetLoadingMark(false);
    mng.StoreChartView(chart());
    ASSERT_TRUE(mng.CurrentAcquisition()->View().valid);
    // Storing the chart view also updates the TimeDiv that the manager hands out.
    EXPECT_DOUBLE_EQ(mng.GetSavedTimeDiv(), read.timeDiv);
    // Switched off so that the values checked after ApplyChartView must come from the stored view.
    chart().SetGrid(0);
    chart().SetViewAcquisitions(0);
    chart().SetMeasureBar(0);
    chart().SetTriggerBar(0);
    ASSERT_TRUE(mng.ApplyChartView(chart()));
    EXPECT_EQ(chart().GetGrid(), 1);
    EXPECT_EQ(chart().GetViewAcquisitions(), 1);
    EXPECT_EQ(chart().GetMeasureBar(), 2);
    EXPECT_EQ(chart().GetTriggerBar(), 1);

    // A saved range of 0 keeps the chart's current one (the chart derives its range from
    // TimeDiv too, so the saved TimeDiv is 0 as well: the current one is kept).
    AcqViewState zero = mng.CurrentAcquisition()->View();
    zero.viewRange = 0.0;
    zero.timeDiv = 0.0;
    chart().SetXScale(1.0f);
    ASSERT_TRUE(mng.CurrentAcquisition()->StoreView(&zero));
    chart().SetViewRange(7000.0);
    // Read back after setting 7000, so that the check compares the chart with itself before and
    // after applying the zero view.
    const double current = chart().GetViewRange();
    ASSERT_TRUE(mng.ApplyChartView(chart()));
    EXPECT_DOUBLE_EQ(chart().GetViewRange(), current);

    mng.SetSavedTimeDiv(12.5);
    EXPECT_DOUBLE_EQ(mng.GetSavedTimeDiv(), 12.5);
    EXPECT_DOUBLE_EQ(mng.GetTriggerPosition(), 0.0) << "trgOffset 0";
    setup().trgOffset = -3;
    // The position is trgOffset × the 2000 between samples, so an offset of -3 gives -6000; the
    // sign is kept.
    EXPECT_DOUBLE_EQ(mng.GetTriggerPosition(), 2000.0 * -3);
}

} // namespace
} // namespace kym
