// The headless capture job on the in-process simulated drive, on the plain message loop (so
// also under ThreadSanitizer, with the memory reader's thread): each failure keeps its kind
// and the reason the tool prints; a capture saved and loaded again gives the same values.
#include "capture/CaptureJob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kym::capture {
namespace {

namespace fs = std::filesystem;

// Drives CaptureJob from opening definitions through connecting to a simulated drive, running
// captures, and saving and loading them. SettingsHome first points the settings at a private
// folder, so that the user's own configuration plays no part. Each Job bundles a report, a plain
// loop and the job under test, and the tests call Open(), Connect() and Run() in that order, since
// each step builds on the one before. Load() needs neither of the first two. After a failed call,
// Failure() holds the kind and the reason that the tests compare.
const std::string kSim = "Vexo:0,1000#SIM:";

// The control's settings in a folder of the test program's own, without the pause before
// each memory packet.
class SettingsHome : public ::testing::Environment {
public:
    // Runs once before the first test, so the environment is in place before any job is created.
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        m_dir = fs::temp_directory_path() / ("kymcapturejob-" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "config" / "kymoris");
        std::ofstream(m_dir / "config" / "kymoris" / "KymorisOCX.ini") << "[Settings]\nMemReadDelay=0\n";
        ::setenv("HOME", m_dir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        // With these unset, none of them can lead to a settings folder outside m_dir.
        for (const char* v : {"APPDATA", "HOMEDRIVE", "HOMEPATH"})
            ::unsetenv(v);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Static because the tests have no access to the environment object. It must build the same
    // path as m_dir in SetUp(), or files saved by the tests would land in a folder that does not
    // exist.
    static fs::path Dir() { return fs::temp_directory_path() / ("kymcapturejob-" + std::to_string(::getpid())); }

private:
    fs::path m_dir;
};

// The variable exists only to make the call happen during static initialization, before the tests
// run. Googletest takes ownership of the object and deletes it.
const auto* const g_home = ::testing::AddGlobalTestEnvironment(new SettingsHome);

class Lines : public JobReport {
public:
    void Say(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// The order of the members matters: job is initialized from report and *loop, so both must be
// declared before it. Destruction runs the other way round, and job goes first.
struct Job {
    Lines report;
    std::unique_ptr<CaptureLoop> loop = MakePlainLoop();
    CaptureJob job{report, *loop};
};

// A request without a trigger; tests that need one set arm, trigger and level themselves.
RunRequest Request(std::vector<std::string> signals, int samples = 50)
{
    RunRequest r;
    r.signals = std::move(signals);
    r.samples = samples;
    r.timeoutS = 10;
    return r;
}

TEST(CaptureJob, FailuresKeepTheirKindAndReason)
{
    // The order is used below: fails > kConnect means that both opening and connecting must
    // succeed.
    enum Step { kOpen, kConnect, kRun };
    struct Case {
        const char* name;
        std::string defs;
        std::string config;
        RunRequest request;
        Step fails;
        FailureKind kind;
        const char* reason;
    };
    RunRequest armedNever = Request({"Speed"});
    armedNever.arm = true;
    armedNever.trigger = "Speed";
    // A level the simulated Speed does not reach, with a short timeout so that the case ends after
    // 0.3 s instead of 10.
    armedNever.level = 1e6;
    armedNever.timeoutS = 0.3;
    RunRequest notATrigger = Request({"Speed"});
    notATrigger.arm = true;
    notATrigger.trigger = "RunTime";
    RunRequest tooShort = Request({"Speed"});
    // The count of 50 from Request() is cleared, which leaves the duration to set the length: 0.5
    // ms at 1.0 ms per sample is half a sample.
    tooShort.samples.reset();
    tooShort.sampleTimeMs = 1.0;
    tooShort.durationMs = 0.5;
    const std::string demo = DemoDefinitions();
    // The empty requests belong to cases that fail before Run(), so they are never used. The last
    // field is only a part of the expected reason.
    const Case cases[] = {
        {"missing definitions", (SettingsHome::Dir() / "missing.osc").string(), kSim, {}, kOpen,
         FailureKind::Definitions, "missing.osc"},
        {"no such port", demo, "Vexo:0,200#COM:/dev/kymoris-no-such-tty,38400,N,8,1", {}, kConnect,
         FailureKind::Link, "opening COM port"},
        {"nobody answers", demo, kSim + ",node=5", {}, kConnect, FailureKind::Link,
         "did not answer the version read"},
        {"unknown signal", demo, kSim, Request({"Speed", "Nonsense"}), kRun, FailureKind::Definitions,
         "\"Nonsense\" is not a signal"},
        {"trigger-only signal sampled", demo, kSim, Request({"DigIn1"}), kRun, FailureKind::Definitions,
         "\"DigIn1\" is not a signal"},
        {"a signal that cannot trigger", demo, kSim, notATrigger, kRun, FailureKind::Definitions, "that can trigger"},
        {"a duration below one sample time", demo, kSim, tooShort, kRun, FailureKind::Request, "sample"},
        {"a trigger that never comes", demo, kSim, armedNever, kRun, FailureKind::Timeout,
         "is still waiting for its trigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job j;
        const bool opened = j.job.Open(c.defs);
        ASSERT_EQ(opened, c.fails != kOpen);
        // Connect() is skipped when Open() failed, so that Failure() still describes the first
        // error.
        const bool connected = opened && j.job.Connect(c.config);
        ASSERT_EQ(connected, c.fails > kConnect);
        if (connected) {
            ASSERT_FALSE(j.job.Run(c.request));
        }
        EXPECT_EQ(j.job.Failure().kind, c.kind);
        EXPECT_NE(j.job.Failure().reason.find(c.reason), std::string::npos) << j.job.Failure().reason;
        if (c.kind == FailureKind::Timeout) {
            // Disarmed again, and the job goes on.
            EXPECT_EQ(j.job.ReadParameter("OSC_SCOPE_TRG_ARM"), 0.0);
            EXPECT_TRUE(j.job.Run(Request({"Speed"}, 10)));
        }
    }
}

TEST(CaptureJob, ParametersByNameAndAnErrorReply)
{
    Job j;
    ASSERT_TRUE(j.job.Open(DemoDefinitions()));
    // With this option the simulated drive still accepts the write to AccelTime, while the one to
    // SpeedKp below is refused.
    ASSERT_TRUE(j.job.Connect(kSim + ",error-ipa=1302"));
    // Found although MaxSpeed is written differently elsewhere: names match regardless of case.
    EXPECT_EQ(j.job.ReadParameter("maxspeed"), 3000.0);
    EXPECT_EQ(j.job.WriteParameter("AccelTime", 300.0), 300.0);
    EXPECT_EQ(j.job.ReadParameter("AccelTime"), 300.0);
    EXPECT_FALSE(j.job.WriteParameter("MaxSpeed", 6500.0));
    // An unacceptable value is a Request failure, kept apart from Refused, the drive's error
    // reply, and from Definitions, an unknown name.
    EXPECT_EQ(j.job.Failure().kind, FailureKind::Request);
    EXPECT_FALSE(j.job.WriteParameter("SpeedKp", 0.5));
    EXPECT_EQ(j.job.Failure().kind, FailureKind::Refused);
    EXPECT_FALSE(j.job.ReadParameter("NoSuchParameter"));
    EXPECT_EQ(j.job.Failure().kind, FailureKind::Definitions);
}

TEST(CaptureJob, ACaptureSavedAndLoadedAgainHasTheSameValues)
{
    const std::string acq = (SettingsHome::Dir() / "run.acq").string();
    // Declared outside the block so that the data outlives the first job. That job is gone before
    // the file is loaded, so the second one has nothing but the file to work from.
    std::optional<CaptureData> captured;
    {
        Job j;
        ASSERT_TRUE(j.job.Open(DemoDefinitions()));
        ASSERT_TRUE(j.job.Connect(kSim));
        RunRequest r = Request({"Speed", "Torque"}, 120);
        r.arm = true;
        r.trigger = "Speed";
        r.level = 0.0;
        r.delay = 20;
        ASSERT_TRUE(j.job.Run(r)) << j.job.Failure().reason;
        ASSERT_TRUE(j.job.Save(acq)) << j.job.Failure().reason;
        captured = j.job.Data();
        EXPECT_EQ(j.job.Generation(), 1u);
        // Asserted first because the next line dereferences the result.
        ASSERT_TRUE(j.job.LinkStats());
        EXPECT_GT(j.job.LinkStats()->requests, 0u);
    }
    ASSERT_TRUE(captured);
    ASSERT_EQ(captured->channels.size(), 2u);
    EXPECT_EQ(captured->channels[0].series.name, "Speed");
    EXPECT_EQ(captured->channels[0].series.unit, "rpm");
    ASSERT_EQ(captured->channels[0].series.values.size(), 120u);
    // With a delay of 20, time zero falls on the sample at index 20, the trigger point.
    EXPECT_EQ(captured->channels[0].series.timeMs[20], 0.0);
    Job loaded;
    ASSERT_TRUE(loaded.job.Load(acq)) << loaded.job.Failure().reason;
    const std::optional<CaptureData> back = loaded.job.Data();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->channels.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        // Compared exactly, without a tolerance: a rounding difference from saving or loading
        // would fail here.
        EXPECT_EQ(back->channels[c].series.values, captured->channels[c].series.values);
        EXPECT_EQ(back->channels[c].series.timeMs, captured->channels[c].series.timeMs);
    }
    EXPECT_FALSE(loaded.job.Load((SettingsHome::Dir() / "none.acq").string()));
    EXPECT_EQ(loaded.job.Failure().kind, FailureKind::File);
}

} // namespace
} // namespace kym::capture
