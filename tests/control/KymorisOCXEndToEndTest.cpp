// End to end: the control created by ProgID in a container, driven only through its
// dispatch interface, captures from kymoris-target-sim over a pseudo-terminal: started at
// once and armed on a trigger. The indicator and the progress dialog are watched as a user
// would see them, and the saved chart file holds the captured tracks.
// With KYM_CONTROL_ARTEFACTS naming a folder, a screenshot of the control after the
// armed capture is left there.
#include "control/KymorisOCXLib.h"
#include "control/KymorisOCXView.h"

#include "tests/harness/ScriptedUi.h"
#include "tests/harness/SimProcess.h"
#include "tests/harness/IsolatedHome.h"

#include "graphic/ZuGraphCtrl.h"
#include "settings/Settings.h"

#include "platform/qt/HostedControl.h"
#include "platform/qt/QtHost.h"
#include "platform/registry/ClassRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace kym {
namespace {

namespace fs = std::filesystem;

using namespace ocxdispid;

bool progressDialogShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Data acquisition in progress"))
                return true;
    }
    return false;
}

class ControlEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        dir = test::IsolateHome("kymocx-e2e");
        defs = (dir / "drive.osc").string();
        fs::copy_file(KYM_EXAMPLE_OSC, defs);

        where = kymtest::startSim(sim, {"--defs", defs, "--pty", "--speed", "0.05"});
        ASSERT_FALSE(where.empty()) << "the simulator did not get ready: " << sim.err();
        ASSERT_TRUE(WriteDevConfString("Vexo:0,1000#COM:" + where + ",115200,N,8,1"));

        ensureQtApplication();
        HRESULT hr = E_FAIL;
        ctl = createInstance<IDispatch>(kKymorisOCXProgId, &hr);
        ASSERT_EQ(hr, S_OK);
        std::string error;
        host = HostedControl::host(ctl.get(), 900, 520, &error);
        ASSERT_TRUE(host) << error;
        host->setTitle("KymorisOCX");
    }
    void TearDown() override
    {
        host.reset();
        ctl = nullptr;
        fs::remove_all(dir);
    }

    Variant call(DISPID id, std::initializer_list<Variant> args = {})
    {
        Variant v;
        EXPECT_EQ(callMethod(ctl.get(), id, args, &v), S_OK) << id;
        return v;
    }
    Variant get(DISPID id)
    {
        Variant v;
        EXPECT_EQ(getProperty(ctl.get(), id, v), S_OK) << id;
        return v;
    }
    void put(DISPID id, const Variant& value) { EXPECT_EQ(putProperty(ctl.get(), id, value), S_OK) << id; }

    // Runs the posted start or arm until the read-out has ended; what the user saw.
    struct Seen {
        std::vector<int> states; // indicator states, each change once
        bool reading = false;
        bool progress = false;
    };
    Seen run(DISPID command)
    {
        Seen seen;
        EXPECT_EQ(call(command).boolVal, VARIANT_TRUE);
        const bool ended = host->pumpUntil(
            [&] {
                const int state = get(kIndicatorState).lVal;
                if (seen.states.empty() || seen.states.back() != state)
                    seen.states.push_back(state);
                const bool running = get(kAcqRunning).boolVal != 0;
                seen.reading |= running;
                seen.progress |= running && progressDialogShown();
                return seen.reading && !running;
            },
            20000);
        EXPECT_TRUE(ended) << "the read-out did not end";
        return seen;
    }

    // The saved chart file loaded into a chart of its own: track name → samples.
    std::map<std::string, std::int32_t> savedTracks(const std::string& acqPath, std::string* values = nullptr)
    {
        EXPECT_EQ(call(kSaveAcquisition, {Variant(acqPath)}).boolVal, VARIANT_TRUE);
        std::map<std::string, std::int32_t> tracks;
        ComPtr<IDispatch> chart = createInstance<IDispatch>("ZuGraph3.ZuGraphCtl3");
        auto chartHost = HostedControl::host(chart.get(), 400, 300);
        EXPECT_TRUE(chartHost);
        CZuGraphCtl3 c(chart.get());
        const fs::path txt = fs::path(acqPath).replace_extension(".txt");
        EXPECT_TRUE(fs::exists(txt)) << txt;
        EXPECT_EQ(c.Load(txt.string()), S_OK) << txt;
        for (int i = 0; i < c.GetTracksNo(); ++i) {
            CTrack3 t = c.GetTrack(i);
            tracks[t.GetName()] = t.GetSamplesNum();
            if (values && t.GetName() == "Position") {
                double v[3] = {}, time[3] = {};
                t.GetSamples(0, v, time);
                *values = std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
            }
        }
        return tracks;
    }

    test::ScopedScriptedUi ui; // any box the run shows fails the test instead of waiting
    kymtest::ChildProcess sim;
    std::string where;
    fs::path dir;
    std::string defs;
    ComPtr<IDispatch> ctl;
    std::unique_ptr<HostedControl> host;
};

TEST_F(ControlEndToEnd, StartAndArmedCapturesThroughTheDispatchInterface)
{
    ASSERT_EQ(call(kOpenDefFile, {Variant(defs), Variant(1)}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(kConnectDev, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(get(kConnected).boolVal, VARIANT_TRUE);
    for (const char* name : {"Speed", "Position", "Torque"})
        EXPECT_EQ(call(kAddSignal, {Variant(name)}).boolVal, VARIANT_TRUE) << name;
    put(kSamplesNum, Variant(100.0));
    // Adding signals changes the acquisition only; choosing it again shows its tracks.
    Variant current;
    ASSERT_EQ(getProperty(ctl.get(), kCurrentAcquisition, current), S_OK);
    put(kCurrentAcquisition, current);

    Seen start = run(kStartAcquisition);
    ASSERT_GE(start.states.size(), 3u);
    EXPECT_EQ(start.states[1], 0);     // from "Stop" to "Ready" as the run starts
    EXPECT_EQ(start.states[2], 1);     // "Triggered" while the drive records
    EXPECT_EQ(start.states.back(), 2); // "Stop" once read
    EXPECT_TRUE(start.progress) << "no progress dialog while the samples were read";
    EXPECT_FALSE(progressDialogShown());
    std::string first;
    const auto tracks = savedTracks((dir / "start.acq").string(), &first);
    EXPECT_EQ(tracks, (std::map<std::string, std::int32_t>{{"Position", 100}, {"Speed", 100}, {"Torque", 100}}));
    EXPECT_NE(first, "0.000000 0.000000 0.000000") << "the samples were not filled in";

    put(kTriggerSignal, Variant("SpeedRef"));
    put(kTriggerLevel, Variant(0.0));
    put(kTriggerSlope, Variant(std::int16_t(1)));
    put(kTriggerDelayTime, Variant(20.0));
    Seen armed = run(kArmTrigger);
    ASSERT_GE(armed.states.size(), 3u);
    EXPECT_EQ(armed.states[1], 0);
    EXPECT_EQ(armed.states[2], 1);
    EXPECT_EQ(armed.states.back(), 2);
    EXPECT_TRUE(armed.progress);
    EXPECT_EQ(savedTracks((dir / "armed.acq").string()).size(), 3u);

    Seen reread = run(kReloadAcquisition); // the target's last capture read again
    EXPECT_TRUE(reread.reading);
    EXPECT_EQ(reread.states.back(), 2);

    if (const char* art = std::getenv("KYM_CONTROL_ARTEFACTS")) {
        fs::create_directories(art);
        call(39);        // the measure bars, as a user looking at the capture turns them on
        host->pump(300); // and one toolbar refresh after the run
        std::string error;
        EXPECT_TRUE(host->screenshot((fs::path(art) / "control-capture.png").string(), &error)) << error;
    }
}

// Repeated captures, armed on the square wave of Position over the pseudo-terminal: each
// capture read out, shown and kept as an acquisition of its own until Stop; then a
// repetition stopped while the drive waits for its trigger ends within one poll and
// disarms the drive.
TEST_F(ControlEndToEnd, RepeatedCapturesKeepEachOneUntilStopAlsoWhileArmed)
{
    kymtest::ChildProcess fast; // drive time at real speed: the square wave crosses 0 often
    const fs::path log = dir / "requests.log";
    const std::string pty =
        kymtest::startSim(fast, {"--defs", defs, "--pty", "--speed", "1", "--free-running", "--log-requests", log.string()});
    ASSERT_FALSE(pty.empty()) << fast.err();
    ASSERT_TRUE(WriteDevConfString("Vexo:0,1000#COM:" + pty + ",115200,N,8,1"));
    ASSERT_EQ(call(kOpenDefFile, {Variant(defs), Variant(1)}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(kConnectDev, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    for (const char* name : {"Position", "Speed"})
        ASSERT_EQ(call(kAddSignal, {Variant(name)}).boolVal, VARIANT_TRUE) << name;
    put(kSamplesNum, Variant(100.0));
    put(kTriggerSignal, Variant("Position"));
    put(kTriggerLevel, Variant(0.0));
    put(kTriggerSlope, Variant(std::int16_t(1)));
    put(kTriggerDelayTime, Variant(20.0));
    Variant current;
    ASSERT_EQ(getProperty(ctl.get(), kCurrentAcquisition, current), S_OK);
    put(kCurrentAcquisition, current);
    put(kRepeatKeepsCaptures, Variant(true));
    EXPECT_EQ(get(kRepeatKeepsCaptures).boolVal, VARIANT_TRUE);

    constexpr int kCaptures = 3;
    EXPECT_EQ(call(kStartRepeat).boolVal, VARIANT_TRUE);
    ASSERT_TRUE(host->pumpUntil([&] { return get(kRepeatCount).lVal >= kCaptures; }, 30000))
        << "only " << get(kRepeatCount).lVal << " captures";
    EXPECT_EQ(get(kRepeating).boolVal, VARIANT_TRUE);
    EXPECT_EQ(call(kStopAcquisition).boolVal, VARIANT_TRUE);
    // A read-out in hand is finished and shown; nothing starts after it.
    ASSERT_TRUE(host->pumpUntil([&] { return get(kRepeating).boolVal == 0 && get(kAcqRunning).boolVal == 0; }, 5000));
    const int made = get(kRepeatCount).lVal;
    host->pump(500);
    EXPECT_EQ(get(kRepeatCount).lVal, made);
    EXPECT_EQ(get(kIndicatorState).lVal, 2);

    // Every capture is an acquisition of its own; each saves with samples of its own.
    // The one made for the capture Stop ended before it came has gone again.
    const int kept = get(kAcquisitionsNum).lVal;
    ASSERT_GE(kept, kCaptures);
    EXPECT_EQ(kept, made);
    std::set<std::string> speeds;
    for (int i = 0; i < kept; ++i) {
        Variant name;
        ASSERT_EQ(getProperty(ctl.get(), kAcquisitionName, name, {Variant(i)}), S_OK);
        put(kCurrentAcquisition, name);
        const std::string file = (dir / ("rep" + std::to_string(i) + ".acq")).string();
        ASSERT_EQ(call(kSaveAcquisition, {Variant(file)}).boolVal, VARIANT_TRUE) << file;
        ComPtr<IDispatch> chart = createInstance<IDispatch>("ZuGraph3.ZuGraphCtl3");
        auto chartHost = HostedControl::host(chart.get(), 400, 300);
        CZuGraphCtl3 c(chart.get());
        ASSERT_EQ(c.Load(fs::path(file).replace_extension(".txt").string()), S_OK) << i << " of " << kept;
        CTrack3 speed = c.GetTrack(std::string_view("Speed"));
        ASSERT_TRUE(speed);
        ASSERT_EQ(speed.GetSamplesNum(), 100);
        std::vector<double> v(100), t(100);
        speed.GetSamples(0, v, t);
        std::string text;
        for (double x : v)
            text += std::to_string(x) + " ";
        speeds.insert(text);
    }
    EXPECT_EQ(int(speeds.size()), kept) << "two captures hold the same samples";

    // Replacing: the captures go into the current acquisition, one after the other.
    put(kRepeatKeepsCaptures, Variant(false));
    Variant newest;
    ASSERT_EQ(getProperty(ctl.get(), kAcquisitionName, newest, {Variant(kept - 1)}), S_OK);
    put(kCurrentAcquisition, newest);
    EXPECT_EQ(call(kStartRepeat).boolVal, VARIANT_TRUE);
    ASSERT_TRUE(host->pumpUntil([&] { return get(kRepeatCount).lVal >= 2; }, 30000));
    EXPECT_EQ(get(kAcquisitionsNum).lVal, kept);
    // Choosing an acquisition ends the repetition, which would capture into it.
    put(kCurrentAcquisition, newest);
    EXPECT_EQ(get(kRepeating).boolVal, VARIANT_FALSE);
    ASSERT_TRUE(host->pumpUntil([&] { return get(kAcqRunning).boolVal == 0; }, 5000));

    // The trigger now never comes: Stop while the drive waits ends at the next poll and
    // writes 0 to the arm parameter.
    put(kCurrentAcquisition, newest);
    put(kTriggerLevel, Variant(1e9));
    EXPECT_EQ(call(kStartRepeat).boolVal, VARIANT_TRUE);
    ASSERT_TRUE(host->pumpUntil([&] { return get(kRepeating).boolVal != 0 && get(kIndicatorState).lVal == 0; }, 10000));
    host->pump(300); // armed and polled a few times
    EXPECT_EQ(get(kIndicatorState).lVal, 0);
    EXPECT_EQ(call(kStopAcquisition).boolVal, VARIANT_TRUE);
    EXPECT_TRUE(host->pumpUntil([&] { return get(kRepeating).boolVal == 0 && get(kIndicatorState).lVal == 2; },
                                int(CKymorisOCXView::kPollPeriodMs)))
        << "still repeating one poll after Stop";
    EXPECT_EQ(get(kRepeatCount).lVal, 0);
    EXPECT_EQ(get(kAcquisitionsNum).lVal, kept); // replacing: no acquisition was added
    host->pump(200);
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (line.rfind("WR 21095 ", 0) == 0)
            last = line;
    EXPECT_EQ(last, "WR 21095 0") << "the drive was left armed";
}

// The drive's end of the line goes while the samples are read: the run ends at once with
// the link's reason in a message box instead of repeating its packet for ever.
TEST_F(ControlEndToEnd, ALinkThatGoesDuringTheReadOutEndsTheRunWithItsReason)
{
    kymtest::ChildProcess fast; // records at once; 120 packets of 50 ms to read
    const std::string pty = kymtest::startSim(fast, {"--defs", defs, "--pty", "--speed", "50"});
    ASSERT_FALSE(pty.empty()) << fast.err();
    ASSERT_TRUE(WriteDevConfString("Vexo:0,1000#COM:" + pty + ",115200,N,8,1"));
    ASSERT_EQ(call(kOpenDefFile, {Variant(defs), Variant(1)}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(kConnectDev, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    for (const char* name : {"Speed", "Position", "Torque"})
        ASSERT_EQ(call(kAddSignal, {Variant(name)}).boolVal, VARIANT_TRUE) << name;
    put(kSamplesNum, Variant(2000.0));
    ASSERT_EQ(call(kStartAcquisition).boolVal, VARIANT_TRUE);
    ASSERT_TRUE(host->pumpUntil([&] { return get(kAcqRunning).boolVal != 0; }, 20000)) << "no read-out began";
    fast.stop();
    const auto lost = std::chrono::steady_clock::now();
    ASSERT_TRUE(host->pumpUntil([&] { return get(kAcqRunning).boolVal == 0; }, 20000)) << "the read-out went on";
    EXPECT_LT(std::chrono::steady_clock::now() - lost, std::chrono::seconds(2));
    const auto texts = ui.ui.shownTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Comunication error\nthe serial adapter " + pty + " is gone");
}

// The link goes while the run is watched, before any sample is read: the polls end with
// the link's reason instead of asking a link that has gone every 100 ms.
TEST_F(ControlEndToEnd, ALinkThatGoesWhileTheRunIsWatchedEndsItWithItsReason)
{
    ASSERT_EQ(call(kOpenDefFile, {Variant(defs), Variant(1)}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(kConnectDev, {Variant(1), Variant("")}).boolVal, VARIANT_TRUE);
    ASSERT_EQ(call(kAddSignal, {Variant("Speed")}).boolVal, VARIANT_TRUE);
    put(kSamplesNum, Variant(2000.0)); // seconds of recording at the simulator's slow speed
    ASSERT_EQ(call(kStartAcquisition).boolVal, VARIANT_TRUE);
    ASSERT_TRUE(host->pumpUntil([&] { return get(kIndicatorState).lVal == 1; }, 20000)) << "never \"Triggered\"";
    sim.stop();
    ASSERT_TRUE(host->pumpUntil([&] { return get(kIndicatorState).lVal == 2; }, 5000)) << "the polls went on";
    EXPECT_EQ(get(kAcqRunning).boolVal, VARIANT_FALSE);
    const auto texts = ui.ui.shownTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Comunication error\nthe serial adapter " + where + " is gone");
}

} // namespace
} // namespace kym
