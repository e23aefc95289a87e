// kymoris-capture end to end: against kymoris-target-sim on a pseudo-terminal and on TCP,
// and on the built-in "SIM:" drive; bad command lines, dead links and a link that dies
// during the run.
#include "tests/tools/target-sim/SimProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using kymtest::ChildProcess;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int countLines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) /
              ("kymcapture-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "config" / "kymoris");
        // The tool's settings and the link's store stay inside the test's folder.
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("HOME", dir.c_str(), 1);
        ::unsetenv("APPDATA");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs kymoris-capture with `args`; its exit status.
    int capture(std::vector<std::string> args, int timeoutMs = 30000)
    {
        args.insert(args.begin(), KYM_CAPTURE);
        ChildProcess p;
        EXPECT_TRUE(p.start(args));
        const int rc = p.wait(timeoutMs);
        out = p.out();
        err = p.err();
        return rc;
    }

    std::vector<std::string> basic(const std::string& config, const std::string& name)
    {
        return {"--defs", KYM_DEMO_DRIVE, "--config", config, "--signals", "Speed,Torque", "--samples", "200",
                "--timeout", "5", "--save", (dir / (name + ".acq")).string()};
    }

    fs::path dir;
    std::string out;
    std::string err;
};

TEST_F(Capture, OverAPseudoTerminalSavesTheAcquisitionItsDataAndTheChart)
{
    ChildProcess sim;
    const std::string pty = kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--pty"});
    ASSERT_FALSE(pty.empty());
    std::vector<std::string> args = basic("Vexo:0,1000#COM:" + pty + ",115200,N,8,1", "pty");
    args.insert(args.end(), {"--chart", (dir / "pty.txt").string()});
    ASSERT_EQ(capture(args), 0) << err;
    EXPECT_NE(out.find("saved " + (dir / "pty.acq").string() + ": 2 channels x 200 samples"), std::string::npos) << out;
    const std::string acq = readFile(dir / "pty.acq");
    EXPECT_NE(acq.find("SamplesNum=200"), std::string::npos) << acq;
    EXPECT_NE(acq.find("Signal0=Speed"), std::string::npos) << acq;
    EXPECT_TRUE(fs::exists(dir / "pty.osd"));
    const std::string chart = readFile(dir / "pty.txt");
    ASSERT_EQ(chart.rfind("ZU_OSC\t10\t2", 0), 0u) << chart.substr(0, 80);
    EXPECT_NE(chart.find("Speed\trpm"), std::string::npos);
    EXPECT_EQ(countLines(chart), 4 + 200) << "signature, header and two name lines, then one line a sample";
    // Stderr is no terminal here: no progress bar, no state lines.
    EXPECT_EQ(err.find("reading ["), std::string::npos) << err;
}

TEST_F(Capture, OverTcpAnArmedRunWaitsForItsTrigger)
{
    ChildProcess sim;
    const std::string where = kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--tcp", "0", "--speed", "4"});
    ASSERT_FALSE(where.empty());
    std::vector<std::string> args = basic("Vexo:0,1000#TCP:" + where, "tcp");
    args.insert(args.end(), {"--arm", "--trigger", "Speed", "--level", "10", "--slope", "falling", "--delay", "50"});
    ASSERT_EQ(capture(args), 0) << err;
    const std::string acq = readFile(dir / "tcp.acq");
    EXPECT_NE(acq.find("TriggerSignal=Speed"), std::string::npos) << acq;
    EXPECT_NE(acq.find("TriggerSlope=2"), std::string::npos) << acq;
    EXPECT_NE(acq.find("TriggerDelayTime=50"), std::string::npos) << acq;
    // 10 rpm at 0.1 rpm a count.
    EXPECT_NE(acq.find("TriggerLevel=100.000000"), std::string::npos) << acq;
}

TEST_F(Capture, OnTheBuiltInDemoDriveWithTracingOn)
{
    std::ofstream(dir / "config" / "kymoris" / "KymorisOcx.ini") << "[Trace]\nTracemask=3\nTracesize=500\n";
    ASSERT_EQ(capture(basic("Vexo:0,1000#SIM:", "sim")), 0) << err;
    EXPECT_TRUE(fs::exists(dir / "sim.osd"));
    ChildProcess trace;
    ASSERT_TRUE(trace.start({KYM_TRACE}));
    ASSERT_EQ(trace.wait(), 0) << trace.err();
    for (const char* line : {"KymorisControl startup", "Connect to ON, settings: NULL",
                             "Connection settings are: Vexo:0,1000#SIM:", "Start to update data on the target",
                             "End of update of the target"})
        EXPECT_NE(trace.out().find(line), std::string::npos) << line << "\n" << trace.out();
}

TEST_F(Capture, ABadCommandLineGivesStatusTwoAndSaysWhy)
{
    const std::string d = KYM_DEMO_DRIVE;
    struct Row {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Row> rows = {
        {{}, "--defs is missing"},
        {{"--defs", d, "--signals", "Speed", "--save", "x.acq"}, "--config is missing"},
        {{"--defs", d, "--config", "SIM:", "--save", "x.acq"}, "--signals is missing"},
        {{"--defs", d, "--config", "SIM:", "--signals", "Speed"}, "--save is missing"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--defs"}, "'--defs' needs a value"},
        {{"--samples", "0"}, "--samples takes a whole number from 1 to 65535"},
        {{"--samples", "12x"}, "--samples takes a whole number"},
        {{"--slope", "up"}, "--slope is 'rising' or 'falling'"},
        {{"--timeout", "-1"}, "--timeout takes a number of seconds above 0"},
        {{"--signals", "A,,B"}, "empty name"},
        {{"--signals", "A,B,C,D,E"}, "more than four"},
        {{"--defs", d, "--config", "SIM:", "--signals", "Speed", "--save", "x.acq", "--arm"}, "--arm needs --trigger"},
        {{"--defs", d, "--config", "SIM:", "--signals", "Speed", "--save", "x.acq", "--level", "3"}, "need --trigger"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_EQ(capture(row.args), 2);
        EXPECT_NE(err.find(row.says), std::string::npos) << err;
        EXPECT_NE(err.find("--help"), std::string::npos) << err;
    }
    EXPECT_EQ(capture({"--help"}), 0);
    EXPECT_NE(out.find("--signals"), std::string::npos);
    EXPECT_EQ(capture({"--version"}), 0);
    EXPECT_EQ(out.rfind("kymoris-capture ", 0), 0u) << out;
}

TEST_F(Capture, FailuresGiveStatusOneWithTheReasonAndWriteNothing)
{
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    };
    const std::string acq = (dir / "none.acq").string();
    auto args = [&](const std::string& defs, const std::string& config, const std::string& signals) {
        return std::vector<std::string>{"--defs", defs, "--config", config, "--signals", signals,
                                        "--timeout", "2", "--save", acq};
    };
    const std::vector<Row> rows = {
        {"missing definitions", args((dir / "missing.osc").string(), "Vexo:0,1000#SIM:", "Speed"),
         "Error on open the definitions file"},
        {"nothing listens", args(KYM_DEMO_DRIVE, "Vexo:0,1000#TCP:127.0.0.1:1", "Speed"),
         "Communication server failure"},
        {"no such port", args(KYM_DEMO_DRIVE, "Vexo:0,1000#COM:/nonexistent/tty,38400,N,8,1", "Speed"),
         "Communication server failure"},
        {"unknown signal", args(KYM_DEMO_DRIVE, "Vexo:0,1000#SIM:", "Speed,Nonsense"), "\"Nonsense\" is not a signal"},
        {"trigger-only signal sampled", args(KYM_DEMO_DRIVE, "Vexo:0,1000#SIM:", "DigIn1"), "\"DigIn1\" is not a signal"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(capture(row.args), 1);
        EXPECT_NE(err.find(row.says), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(acq));
    }
}

TEST_F(Capture, ALinkThatDiesDuringTheRunEndsItWithStatusOne)
{
    // Connecting and the set-up take 85 requests: the link goes after two memory packets.
    ChildProcess sim;
    const std::string pty =
        kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--pty", "--disconnect-after", "87"});
    ASSERT_FALSE(pty.empty());
    std::vector<std::string> a = basic("Vexo:0,1000#COM:" + pty + ",115200,N,8,1", "dead");
    a[9] = "1"; // --timeout
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(capture(a), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_NE(err.find("no sample came for 1 s while reading"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "dead.acq"));
}

} // namespace
