// kymoris-capture end to end: against kymoris-target-sim on a pseudo-terminal and on TCP,
// and on the built-in "SIM:" drive; bad command lines, dead links and a link that dies
// during the run.
#include "tests/harness/SimProcess.h"
#include "tests/harness/IsolatedHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using kymtest::ChildProcess;

// Returns the whole file as bytes. A file that cannot be opened gives an empty string, so a
// missing file shows up as a failed search in the caller.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts line ends, so a last line without one is not included.
int countLines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// The value of the last write to parameter `ipa` in a simulator's request log; "" if none.
std::string lastWrite(const fs::path& log, int ipa)
{
    std::ifstream in(log);
    // The blank after the number keeps parameter 2109 from matching a line written for 21097.
    const std::string prefix = "WR " + std::to_string(ipa) + " ";
    std::string value;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            value = line.substr(prefix.size());
    return value;
}

// The number after `label` in `text` ("repeats 3" → 3); -1 when the label is missing.
long long countAfter(const std::string& text, const std::string& label)
{
    // Takes the first place where the label is followed by a blank, so the caller has to pass a
    // text in which that is the right one.
    const std::size_t at = text.find(label + " ");
    // Skips the label and its blank; atoll then stops at the first character that is no digit,
    // such as the comma in "repeats 3, timeouts 1".
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + label.size() + 1);
}

// Looked up in the simulator's request log, which shows what the tool really wrote to the drive
// and not just what it reported.
constexpr int kRateIpa = 21089;    // OSC_RATE of the demo drive
constexpr int kSamplesIpa = 21097; // OSC_SAMPLE

// Runs the tool as a child process with a folder of its own for settings and results. Each call of
// capture() replaces out and err, so a test has to check them before its next run.
class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tool's settings and the link's store stay inside the test's folder.
        dir = kym::test::IsolateHome("kymcapture");
        // Tests write ini files straight into this folder, and an ofstream does not create missing
        // folders.
        fs::create_directories(dir / "config" / "kymoris");
    }
    // Also called when an ASSERT has left the test body early, so no folder stays behind.
    void TearDown() override { fs::remove_all(dir); }

    // The read-out sends its packets back to back.
    void noReadPause()
    {
        // Has to be written before the tool starts. The tracing tests write KymorisOcx.ini, which
        // is a different file where names are case-sensitive, so neither setting overwrites the
        // other.
        std::ofstream(dir / "config" / "kymoris" / "KymorisOCX.ini") << "[Settings]\nMemReadDelay=0\n";
    }

    // Runs kymoris-capture with `args`; its exit status.
    int capture(std::vector<std::string> args, int timeoutMs = 30000)
    {
        // Callers pass the options alone; the program's path has to come first in the command
        // line.
        args.insert(args.begin(), KYM_CAPTURE);
        ChildProcess p;
        // ASSERT needs a function that returns void, so a failed start is recorded here and the
        // function carries on to its return value.
        EXPECT_TRUE(p.start(args));
        // The output is fetched after the wait, so that it covers the whole run.
        const int rc = p.wait(timeoutMs);
        out = p.out();
        err = p.err();
        return rc;
    }

    // Several tests change this list by position: 5 is the value of --signals, 7 that of --samples
    // and 9 that of --timeout, and one test cuts off the last two entries, --save and its path. An
    // option added or moved here has to keep those places, or those tests change the wrong one.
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
    // Returns where the simulator can be reached, here the path of the pseudo-terminal, which then
    // serves as the serial port in the link configuration. The text is empty when the start
    // failed.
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
    // A search from position 0 backwards can match only at the very start, so this checks what the
    // file begins with.
    ASSERT_EQ(chart.rfind("ZU_OSC\t10\t2", 0), 0u) << chart.substr(0, 80);
    EXPECT_NE(chart.find("Speed\trpm"), std::string::npos);
    EXPECT_EQ(countLines(chart), 4 + 200) << "signature, header and two name lines, then one line a sample";
    // Stderr is no terminal here: no progress bar, no state lines.
    EXPECT_EQ(err.find("reading ["), std::string::npos) << err;
}

TEST_F(Capture, OverTcpAnArmedRunWaitsForItsTrigger)
{
    ChildProcess sim;
    // Port 0 asks the system for a free port, and the address handed back names the one it gave,
    // so runs side by side do not collide.
    const std::string where = kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--tcp", "0", "--speed", "4"});
    ASSERT_FALSE(where.empty());
    std::vector<std::string> args = basic("Vexo:0,1000#TCP:" + where, "tcp");
    args.insert(args.end(), {"--arm", "--trigger", "Speed", "--level", "10", "--slope", "falling", "--delay", "50"});
    ASSERT_EQ(capture(args), 0) << err;
    const std::string acq = readFile(dir / "tcp.acq");
    EXPECT_NE(acq.find("TriggerSignal=Speed"), std::string::npos) << acq;
    // The word "falling" from the command line is stored in the acquisition as the number 2.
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
    // A separate program prints the trace once the tool has ended, so the trace must outlast the
    // process that wrote it.
    ChildProcess trace;
    ASSERT_TRUE(trace.start({KYM_TRACE}));
    ASSERT_EQ(trace.wait(), 0) << trace.err();
    // Each text is searched for by itself; the order of the lines is not checked.
    for (const char* line : {"KymorisControl startup", "Connect to ON, settings: NULL",
                             "Connection settings are: Vexo:0,1000#SIM:", "Start to update data on the target",
                             "End of update of the target"})
        EXPECT_NE(trace.out().find(line), std::string::npos) << line << "\n" << trace.out();
}

// A first run with a registry that knows no module: the chart beside the program registers
// itself, once, and the chart file is written.
TEST_F(Capture, AChartOnAFirstRunRegistersTheModulesBesideTheProgramOnce)
{
    const char* old = std::getenv("KYMORIS_REGISTRY");
    // Copied at once, because setenv may invalidate the pointer from getenv. The pointer itself
    // serves afterwards just to tell a variable that was not set from one that was set to an empty
    // value, since the two are restored differently.
    const std::string saved = old ? old : "";
    const fs::path registry = dir / "config" / "kymoris" / "registry.ini";
    ::setenv("KYMORIS_REGISTRY", registry.c_str(), 1);
    std::vector<std::string> args = basic("Vexo:0,1000#SIM:", "first");
    args.insert(args.end(), {"--chart", (dir / "first.txt").string()});

    // The checks in this test are EXPECT and not ASSERT, so that a failure still reaches the lines
    // at the end that restore the environment for later tests in this process.
    EXPECT_EQ(capture(args), 0) << err;
    EXPECT_NE(err.find("registered "), std::string::npos) << err;
    EXPECT_NE(err.find("/libZuGraph3.so"), std::string::npos) << err;
    EXPECT_EQ(readFile(dir / "first.txt").rfind("ZU_OSC\t10\t2", 0), 0u);
    // The registry file did not exist before the run, so the entry has to come from the
    // registration just reported.
    EXPECT_NE(readFile(registry).find("libZuGraph3.so"), std::string::npos);

    EXPECT_EQ(capture(args), 0) << err;
    // The second run finds the module in the registry file left by the first, and err now holds
    // the second run's output alone.
    EXPECT_EQ(err.find("registered "), std::string::npos) << "registered again:\n" << err;

    if (old)
        ::setenv("KYMORIS_REGISTRY", saved.c_str(), 1);
    else
        ::unsetenv("KYMORIS_REGISTRY");
}

TEST_F(Capture, ABadCommandLineGivesStatusTwoAndSaysWhy)
{
    const std::string d = KYM_DEMO_DRIVE;
    struct Row {
        std::vector<std::string> args;
        std::string says;
    };
    // A row has either one mistake in an otherwise complete command line or just the option under
    // test. Rows of the second kind, such as --samples 0, leave out --defs as well and still
    // expect the complaint about the value, so a bad value has to be reported even when required
    // options are missing.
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
        {{"--signals", "Speed,Torque,Speed"}, "--signals names Speed twice"},
        {{"--defs", d, "--config", "SIM:", "--signals", "Speed", "--save", "x.acq", "--control", "--sample-time", "1"},
         "--sample-time cannot be given with --control"},
        {{"--defs", d, "--config", "SIM:", "--signals", "Speed", "--save", "x.acq", "--control", "--duration", "50"},
         "--duration cannot be given with --control"},
        {{"--defs", d, "--config", "SIM:", "--signals", "Speed", "--save", "x.acq", "--arm"}, "--arm needs --trigger"},
        {{"--defs", d, "--config", "SIM:", "--signals", "Speed", "--save", "x.acq", "--level", "3"}, "need --trigger"},
        {{"--sample-time", "0"}, "--sample-time takes a number of milliseconds above 0"},
        {{"--sample-time", "-1"}, "--sample-time takes a number of milliseconds above 0"},
        {{"--duration", "1ms"}, "--duration takes a number of milliseconds above 0"},
        {{"--duration", "inf"}, "--duration takes a number of milliseconds above 0"},
        {{"--defs", d, "--config", "SIM:", "--signals", "Speed", "--save", "x.acq", "--sample-time", "1", "--rate",
          "3"},
         "--sample-time and --rate both set the sample divider"},
        {{"--defs", d, "--config", "SIM:", "--signals", "Speed", "--save", "x.acq", "--samples", "9", "--duration",
          "2"},
         "--duration and --samples both set the number of samples"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        // Status 2 marks a mistake in the command line; a run that was asked for correctly and
        // then failed gives 1, as the tests below expect.
        EXPECT_EQ(capture(row.args), 2);
        EXPECT_NE(err.find(row.says), std::string::npos) << err;
        EXPECT_NE(err.find("--help"), std::string::npos) << err;
    }
    // --help and --version need none of the required options, and their text goes to stdout while
    // complaints go to stderr.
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
    // All rows share this path, so a file written by one would make the later rows fail as well.
    const std::string acq = (dir / "none.acq").string();
    // Builds a complete command line, so the one thing wrong in a row is the value it passes in.
    // The short timeout keeps the rows with a dead link brief.
    auto args = [&](const std::string& defs, const std::string& config, const std::string& signals,
                    std::vector<std::string> more = {}) {
        std::vector<std::string> a{"--defs", defs, "--config", config, "--signals", signals, "--timeout", "2",
                                   "--save", acq};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // The 200 in the "no answer" row is the reply time in milliseconds, which its message then
    // names; the other rows use 1000. A signal that cannot be sampled and one that cannot trigger
    // get the same wording as an unknown one, and the rows with --control expect that wording from
    // the second route too.
    const std::vector<Row> rows = {
        {"missing definitions", args((dir / "missing.osc").string(), "Vexo:0,1000#SIM:", "Speed"),
         "Error on open the definitions file"},
        {"nothing listens", args(KYM_DEMO_DRIVE, "Vexo:0,1000#TCP:127.0.0.1:1", "Speed"),
         "Communication server failure"},
        {"no such port", args(KYM_DEMO_DRIVE, "Vexo:0,1000#COM:/nonexistent/tty,38400,N,8,1", "Speed"),
         "Communication server failure"},
        {"unknown signal", args(KYM_DEMO_DRIVE, "Vexo:0,1000#SIM:", "Speed,Nonsense"), "\"Nonsense\" is not a signal"},
        {"trigger-only signal sampled", args(KYM_DEMO_DRIVE, "Vexo:0,1000#SIM:", "DigIn1"), "\"DigIn1\" is not a signal"},
        {"no answer", args(KYM_DEMO_DRIVE, std::string("Vexo:0,200#SIM:") + KYM_DEMO_DRIVE + ",node=5", "Speed"),
         "did not answer the version read (no reply within 200 ms); check the cable, the drive's node address"},
        {"trigger that cannot trigger", args(KYM_DEMO_DRIVE, "Vexo:0,1000#SIM:", "Speed", {"--arm", "--trigger", "RunTime"}),
         "\"RunTime\" is not a signal"},
        {"through the control, trigger that cannot trigger",
         args(KYM_DEMO_DRIVE, "Vexo:0,1000#SIM:", "Speed", {"--control", "--arm", "--trigger", "RunTime"}),
         "\"RunTime\" is not a signal"},
        {"through the control, unknown signal", args(KYM_DEMO_DRIVE, "Vexo:0,1000#SIM:", "Nonsense", {"--control"}),
         "\"Nonsense\" is not a signal"},
        {"duration below one sample",
         args(KYM_DEMO_DRIVE, "Vexo:0,1000#SIM:", "Speed", {"--sample-time", "1", "--duration", "0.5"}),
         "--duration 0.5 ms is shorter than one sample time, 1 ms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(capture(row.args), 1);
        EXPECT_NE(err.find(row.says), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(acq));
    }
}

// Files that cannot be written are found before the drive is reached: the run stops with
// the system's reason, having captured and written nothing. Nothing listens at the
// configured address, so a check made after connecting would never be reached.
TEST_F(Capture, AFileThatCannotBeWrittenStopsTheRunBeforeItConnects)
{
    const std::string acq = (dir / "run.acq").string();
    const std::string missing = (dir / "missing").string();
    // The last row uses /proc because it takes no new files even from root, whom permission bits
    // would not stop. Its expected text ends at the colon, which leaves the system's reason open.
    const struct {
        const char* name;
        std::vector<std::string> more;
        std::string says;
    } rows[] = {
        {"acquisition in a missing folder", {"--save", missing + "/run.acq"},
         "cannot write " + missing + "/run.acq: No such file or directory"},
        {"chart in a missing folder", {"--save", acq, "--chart", missing + "/run.txt"},
         "cannot write " + missing + "/run.txt: No such file or directory"},
        {"acquisition onto a folder", {"--save", dir.string()}, "cannot write " + dir.string() + ": Is a directory"},
        {"acquisition in a folder that takes no files", {"--save", "/proc/run.acq"}, "cannot write /proc/run.acq: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = basic("Vexo:0,500#TCP:127.0.0.1:1", "x");
        args.resize(args.size() - 2); // without its --save
        args.insert(args.end(), row.more.begin(), row.more.end());
        EXPECT_EQ(capture(args), 1);
        EXPECT_NE(err.find(row.says), std::string::npos) << err;
        EXPECT_EQ(err.find("Communication server failure"), std::string::npos) << "it tried the link: " << err;
        EXPECT_EQ(out, "");
        // The check itself must leave no trace: it may not create the missing folder, nor leave an
        // empty acquisition or data file behind from trying whether the path can be written.
        EXPECT_FALSE(fs::exists(dir / "missing"));
        EXPECT_FALSE(fs::exists(dir / "run.acq"));
        EXPECT_FALSE(fs::exists(dir / "run.osd"));
    }
}

// A trigger that never comes: the run ends with status 1 and leaves the drive disarmed,
// through the document and through the control alike.
TEST_F(Capture, ATriggerThatNeverComesDisarmsTheDrive)
{
    constexpr int kArmIpa = 21095; // OSC_SCOPE_TRG_ARM
    for (const bool control : {false, true}) {
        SCOPED_TRACE(control ? "through the control" : "through the document");
        const fs::path log = dir / "requests.log";
        // Without this, the second pass could find the first pass's write in the log and succeed
        // on it.
        fs::remove(log);
        ChildProcess sim;
        const std::string pty =
            kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--pty", "--log-requests", log.string()});
        ASSERT_FALSE(pty.empty());
        std::vector<std::string> args = basic("Vexo:0,1000#COM:" + pty + ",115200,N,8,1", "never");
        args[9] = "1"; // --timeout
        // Far above what the speed signal reaches (raw units through the control).
        args.insert(args.end(), {"--arm", "--trigger", "Speed", "--level", "30000"});
        if (control)
            args.push_back("--control");
        // The tool gives up by itself after the 1 s set above, long before the 30 s that capture()
        // waits for the process.
        EXPECT_EQ(capture(args), 1);
        EXPECT_NE(err.find("no capture within 1 s"), std::string::npos) << err;
        // A run that never wrote the parameter fails here too, since lastWrite then gives an empty
        // text and not "0".
        EXPECT_EQ(lastWrite(log, kArmIpa), "0") << "the drive is left armed";
        EXPECT_FALSE(fs::exists(dir / "never.acq"));
    }
}

// --repeat over a pseudo-terminal, armed on the square wave of Position: three captures,
// each saved under its number with its chart file, one line each, and each with samples of
// its own (the drive's signals run on between captures).
TEST_F(Capture, RepeatSavesEveryCaptureUnderItsNumber)
{
    noReadPause();
    ChildProcess sim;
    // The signals have to run on between captures, or the three data files compared at the end
    // could be equal.
    const std::string pty = kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--pty", "--free-running"});
    ASSERT_FALSE(pty.empty());
    ASSERT_EQ(capture({"--defs", KYM_DEMO_DRIVE, "--config", "Vexo:0,1000#COM:" + pty + ",115200,N,8,1", "--signals",
                       "Position,Speed", "--samples", "100", "--arm", "--trigger", "Position", "--delay", "10",
                       "--timeout", "5", "--save", (dir / "run.acq").string(), "--chart", (dir / "run.txt").string(),
                       "--repeat", "3"}),
              0)
        << err;
    // One line for each capture and nothing else on stdout.
    EXPECT_EQ(countLines(out), 3) << out;
    // Equal contents are kept once, so three entries at the end mean that all three data files
    // differ.
    std::set<std::string> data;
    for (int n = 1; n <= 3; ++n) {
        // The number goes between the name and its extension, padded to four digits: run.acq
        // becomes run-0001.acq, and the data and chart files follow the same stem.
        const std::string stem = (dir / ("run-000" + std::to_string(n))).string();
        SCOPED_TRACE(stem);
        EXPECT_NE(out.find("capture " + std::to_string(n) + ": saved " + stem + ".acq, " + stem +
                           ".txt: 2 channels x 100 samples"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(fs::exists(stem + ".acq"));
        const std::string chart = readFile(stem + ".txt");
        // Four head lines and 100 samples; a chart that still held an earlier capture would be
        // longer.
        EXPECT_EQ(countLines(chart), 4 + 100) << "one capture's samples in each chart file";
        data.insert(readFile(stem + ".osd"));
    }
    EXPECT_EQ(data.size(), 3u) << "two captures hold the same samples";
    // With --repeat the name without a number is not used, and the run stops after the third
    // capture.
    EXPECT_FALSE(fs::exists(dir / "run.acq"));
    EXPECT_FALSE(fs::exists(dir / "run-0004.acq"));
}

// --repeat 0 runs until Ctrl-C: a signal while the drive waits for its next trigger ends
// the run with status 0, the captures so far saved and the drive disarmed.
TEST_F(Capture, RepeatUntilInterruptedEndsCleanlyOnCtrlC)
{
    constexpr int kArmIpa = 21095; // OSC_SCOPE_TRG_ARM
    noReadPause();
    const fs::path log = dir / "requests.log";
    ChildProcess sim;
    const std::string pty =
        kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--pty", "--free-running", "--log-requests", log.string()});
    ASSERT_FALSE(pty.empty());
    // Started directly because capture() returns only after the process has ended, and this test
    // has to signal it while it runs.
    ChildProcess p;
    ASSERT_TRUE(p.start({KYM_CAPTURE, "--defs", KYM_DEMO_DRIVE, "--config", "Vexo:0,1000#COM:" + pty + ",115200,N,8,1",
                         "--signals", "Position", "--samples", "100", "--arm", "--trigger", "Position", "--timeout",
                         "30", "--save", (dir / "loop.acq").string(), "--repeat", "0"}));
    std::string line;
    // Waiting for the first report makes sure that one capture is saved before the signal goes
    // out.
    ASSERT_TRUE(p.readLine(line, 20000)) << p.err();
    EXPECT_EQ(line, "capture 1: saved " + (dir / "loop-0001.acq").string() + ": 1 channel x 100 samples");
    ::kill(p.pid(), SIGINT);
    EXPECT_EQ(p.wait(20000), 0) << p.err();
    EXPECT_NE(p.err().find("interrupted: "), std::string::npos) << p.err();
    // Every capture it reported is whole on disk.
    const std::string reported = line + "\n" + p.out();
    // Checked both ways: a file exists exactly when its path was reported. More than one number is
    // tried because further captures may finish before the signal takes effect.
    for (int n = 1; n <= 9; ++n) {
        const fs::path acq = dir / ("loop-000" + std::to_string(n) + ".acq");
        EXPECT_EQ(fs::exists(acq), reported.find(acq.string()) != std::string::npos) << acq;
    }
    // An arm beyond the captures saved was for the capture the signal ended: undone.
    int arms = 0, saved = 0;
    // A log line counts as arming when it is exactly "WR 21095 1"; the disarming write ends in 0
    // and is passed over.
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);)
        arms += l == "WR " + std::to_string(kArmIpa) + " 1";
    // Finds one match for each report line. The blank at the end of the search text keeps a folder
    // name containing "kymcapture" from being counted.
    for (std::size_t at = reported.find("capture "); at != std::string::npos; at = reported.find("capture ", at + 1))
        ++saved;
    // Each saved capture needed an arm of its own, so there cannot be fewer arms than captures.
    ASSERT_GE(arms, saved);
    // With equal counts the signal came before the next arm, so there was nothing to undo and the
    // last write may well be a 1.
    if (arms > saved) {
        EXPECT_EQ(lastWrite(log, kArmIpa), "0") << "the drive is left armed";
    }
}

TEST_F(Capture, ALinkThatDiesDuringTheRunEndsItWithStatusOne)
{
    // Connecting and the set-up take 85 requests: the link goes after two memory packets.
    ChildProcess sim;
    // The 87 is the 85 requests of the set-up plus two memory packets. If the set-up comes to need
    // more or fewer requests, this number has to move with it, as do the same number in the TCP
    // test and the 90 in the test with faults.
    const std::string pty =
        kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--pty", "--disconnect-after", "87"});
    ASSERT_FALSE(pty.empty());
    std::vector<std::string> a = basic("Vexo:0,1000#COM:" + pty + ",115200,N,8,1", "dead");
    a[9] = "1"; // --timeout
    // The steady clock is not moved by changes to the system time, which could otherwise falsify
    // the measured span.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(capture(a), 1);
    // Half of what capture() waits at most, so the run has to end by itself and not by running
    // into that limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    // The loss itself is the reason, not a read-out that went quiet.
    EXPECT_NE(err.find("Comunication error: the serial adapter " + pty + " is gone"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(dir / "dead.acq"));
}

// The data file keeps the window of the capture in the drive's ring buffer (header bytes
// 272 and 276), which a later load needs to show the samples in order; without --chart as
// with it.
TEST_F(Capture, WithoutAChartTheDataFileStillKeepsTheCapturedWindow)
{
    noReadPause();
    struct Row {
        const char* name;
        std::vector<std::string> options;
    };
    const std::vector<Row> rows = {
        {"started", {}},
        {"armed", {"--arm", "--trigger", "Speed", "--level", "10", "--slope", "falling", "--delay", "50"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name is also the file name, so the second run does not overwrite the first
        // one's files.
        std::vector<std::string> args =
            basic(std::string("Vexo:0,1000#SIM:") + KYM_DEMO_DRIVE + ",speed=4", row.name);
        args.insert(args.end(), row.options.begin(), row.options.end());
        ASSERT_EQ(capture(args), 0) << err;
        const std::string osd = readFile(dir / (std::string(row.name) + ".osd"));
        // Four bytes are read from position 276 on, so the file must have at least 280, and the
        // test has to stop here if it is shorter.
        ASSERT_GE(osd.size(), 280u);
        // Joins four bytes with the lowest first: 2C 01 00 00 gives 44 + 256 = 300. The step
        // through uint8_t matters where char is signed, as a byte of 0x80 or more would otherwise
        // fill the higher bits with its sign.
        const auto le32 = [&](std::size_t at) {
            return int32_t(uint32_t(uint8_t(osd[at])) | uint32_t(uint8_t(osd[at + 1])) << 8 |
                           uint32_t(uint8_t(osd[at + 2])) << 16 | uint32_t(uint8_t(osd[at + 3])) << 24);
        };
        // Both values are positions among the 200 samples that basic() asks for, so they run from
        // 0 to 199.
        for (const std::size_t at : {272u, 276u}) {
            EXPECT_GE(le32(at), 0) << "at " << at;
            EXPECT_LT(le32(at), 200) << "at " << at << " (0x7FFFFFFF: never read from the drive)";
        }
    }
}

TEST_F(Capture, SampleTimeAndDurationReachTheDriveAsTheSignalPageWorksThemOut)
{
    noReadPause();
    // The demo drive: minimum sample time 0.25 ms, 32768 samples of buffer, and from the
    // start divider 0 and 8192 samples (a duration of 2048 ms).
    struct Row {
        const char* name;
        std::string signals;
        std::vector<std::string> options;
        // Kept as text because they are compared with the values as they stand in the request log.
        std::string rate, samples;
        std::string says;
    };
    // With a minimum of 0.25 ms, --sample-time 0.5 gives divider 1, and 300 samples then last 150
    // ms. Where the options settle just one of the two values, the other is still expected in the
    // log, worked out from the drive's report: --duration 50 writes divider 0, and --rate 0 writes
    // 8192 samples.
    const std::vector<Row> rows = {
        {"sample time and duration", "Speed,Torque", {"--sample-time", "1", "--duration", "500"}, "3", "500",
         "sample time 1 ms (divider 3), duration 500 ms (500 samples per channel)"},
        {"below the minimum", "Speed,Torque", {"--sample-time", "0.1", "--duration", "100"}, "0", "400",
         "sample time 0.25 ms (divider 0), duration 100 ms"},
        {"between multiples", "Speed", {"--sample-time", "0.9", "--duration", "90"}, "2", "120",
         "sample time 0.75 ms (divider 2), duration 90 ms"},
        {"duration at the drive's divider", "Speed,Torque", {"--duration", "50"}, "0", "200",
         "sample time 0.25 ms (divider 0), duration 50 ms (200 samples per channel)"},
        {"duration at --rate", "Speed,Torque", {"--rate", "3", "--duration", "100"}, "3", "100",
         "sample time 1 ms (divider 3), duration 100 ms"},
        {"sample time with --samples", "Speed,Torque", {"--sample-time", "0.5", "--samples", "300"}, "1", "300",
         "sample time 0.5 ms (divider 1), duration 150 ms (300 samples per channel)"},
        {"sample time alone keeps the duration", "Speed,Torque", {"--sample-time", "0.5"}, "1", "4096",
         "sample time 0.5 ms (divider 1), duration 2048 ms (4096 samples per channel)"},
        {"three signals share the buffer", "Speed,Torque,DcBus", {"--duration", "10000"}, "0", "10920",
         "--duration 10000 ms is longer than the longest capture of 3 signals at this sample time, 2730.50 ms"},
        {"longest sample time", "Speed", {"--sample-time", "20000", "--duration", "40000"}, "65535", "2",
         "longer than the longest sample time, 16384.00 ms"},
        {"--rate alone keeps the drive's samples", "Speed", {"--rate", "0"}, "0", "8192",
         "sample time 0.25 ms (divider 0), duration 2048 ms (8192 samples per channel)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path log = dir / "requests.log";
        fs::remove(log);
        // A new simulator for each row starts again with the demo drive's own divider and sample
        // count; one kept running would carry over what the row before had written.
        ChildProcess sim;
        // Fast drive time: the longest sample time takes 33 s for two samples.
        const std::string pty = kymtest::startSim(
            sim, {"--defs", KYM_DEMO_DRIVE, "--pty", "--speed", "4000", "--log-requests", log.string()});
        ASSERT_FALSE(pty.empty());
        // basic() cannot be used here, because it always gives --samples, which the tool refuses
        // together with --duration.
        std::vector<std::string> args = {"--defs",    KYM_DEMO_DRIVE,
                                         "--config",  "Vexo:0,1000#COM:" + pty + ",115200,N,8,1",
                                         "--signals", row.signals,
                                         "--timeout", "10",
                                         "--save",    (dir / "t.acq").string()};
        args.insert(args.end(), row.options.begin(), row.options.end());
        ASSERT_EQ(capture(args), 0) << err;
        // The same numbers are checked in three places: the writes that reached the drive, the
        // line on stderr and the saved acquisition.
        EXPECT_EQ(lastWrite(log, kRateIpa), row.rate);
        EXPECT_EQ(lastWrite(log, kSamplesIpa), row.samples);
        EXPECT_NE(err.find(row.says), std::string::npos) << err;
        EXPECT_NE(readFile(dir / "t.acq").find("SamplesNum=" + row.samples), std::string::npos);
    }
}

TEST_F(Capture, ALinkWithFaultsShowsItsCountsOnStderrAndInTheTraceWithTracingOn)
{
    noReadPause();
    std::ofstream(dir / "config" / "kymoris" / "KymorisOcx.ini") << "[Trace]\nTracemask=1\nTracesize=500\n";
    // The faults begin after the connection and the update (85 requests), so that they
    // fall on the state polls and the memory packets, which are asked again.
    ChildProcess sim;
    const std::string pty = kymtest::startSim(
        sim, {"--defs", KYM_DEMO_DRIVE, "--pty", "--drop", "0.1", "--corrupt", "0.1", "--faults-after", "90"});
    ASSERT_FALSE(pty.empty());
    // The 100 is the reply time in milliseconds, a tenth of what most tests use, so a dropped
    // reply holds the run up only briefly.
    std::vector<std::string> args = basic("Vexo:0,100#COM:" + pty + ",115200,N,8,1", "faults");
    // The longer read-out gives both kinds of fault enough requests to strike, as the counts below
    // must all be above 0.
    args[7] = "1000"; // --samples: 2 × 4000 bytes, 40 packets
    ASSERT_EQ(capture(args), 0) << err;

    const std::size_t at = err.find("kymoris-capture: link: requests ");
    ASSERT_NE(at, std::string::npos) << err;
    // Cuts out the one line with the link's counts, so that countAfter cannot pick up the same
    // word elsewhere on stderr and the text can be looked for again in the trace.
    const std::string counts = err.substr(at, err.find('\n', at) - at);
    EXPECT_GT(countAfter(counts, "repeats"), 0) << counts;
    EXPECT_GT(countAfter(counts, "timeouts"), 0) << counts;
    EXPECT_GT(countAfter(counts, "CRC failures"), 0) << counts;
    // A repeat is itself a request, so it is not added here: 50 requests could be 42 replies, 5
    // timeouts and 3 CRC failures.
    EXPECT_EQ(countAfter(counts, "requests"), countAfter(counts, "replies") + countAfter(counts, "timeouts") +
                                                  countAfter(counts, "CRC failures"))
        << "every request that got no good answer is one that timed out or failed its CRC: " << counts;
    EXPECT_NE(err.find("kymoris-capture: memory read: 8000 bytes in "), std::string::npos) << err;
    EXPECT_NE(err.find("the line carries at most 11520 bytes/s at 115200 baud, 10 bits a byte"), std::string::npos)
        << err;

    ChildProcess trace;
    ASSERT_TRUE(trace.start({KYM_TRACE}));
    ASSERT_EQ(trace.wait(), 0) << trace.err();
    // The trace carries the same figures behind another heading, so the stderr prefix is taken off
    // and the trace's own put in front.
    EXPECT_NE(trace.out().find("Link statistics: " + counts.substr(std::string("kymoris-capture: link: ").size())),
              std::string::npos)
        << trace.out();
    EXPECT_NE(trace.out().find("Memory read: 8000 bytes in "), std::string::npos) << trace.out();
}

// A line that loses and damages replies from the first request on: the link asks again
// and the capture of 4 × 1000 samples is saved, over a pseudo-terminal and over TCP.
TEST_F(Capture, ANoisyLineFromTheFirstRequestOnStillGivesTheCapture)
{
    noReadPause();
    for (const bool tcp : {false, true}) {
        ChildProcess sim;
        std::vector<std::string> simArgs = {"--defs", KYM_DEMO_DRIVE, "--drop", "0.05", "--corrupt", "0.05"};
        // The type is written out because a bare braced list cannot stand in a conditional
        // expression.
        simArgs.insert(simArgs.end(), tcp ? std::initializer_list<std::string>{"--tcp", "0"}
                                          : std::initializer_list<std::string>{"--pty"});
        const std::string where = kymtest::startSim(sim, simArgs);
        ASSERT_FALSE(where.empty());
        const std::string name = tcp ? "tcp" : "pty";
        // The short reply time matters more here than in a clean run, since faults can strike from
        // the connection on and each lost reply costs one full wait.
        std::vector<std::string> args =
            basic("Vexo:0,100#" + (tcp ? "TCP:" + where : "COM:" + where + ",115200,N,8,1"), name);
        // Positions 5 and 7 hold the values of --signals and --samples in the list that basic()
        // builds.
        args[5] = "Speed,Position,Torque,HeatSink";
        args[7] = "1000";
        ASSERT_EQ(capture(args), 0) << name << ": " << err;
        EXPECT_NE(out.find("4 channels x 1000 samples"), std::string::npos) << out;
        // Shows that faults really struck; without it the test would also pass on a line that lost
        // nothing. A missing count gives -1 and fails as well.
        EXPECT_GT(countAfter(err, "repeats"), 0) << err;
    }
}

// The peer of a TCP link goes during the read-out: the run ends at once with the reason,
// long before its timeout, and nothing is saved.
TEST_F(Capture, ATcpPeerThatGoesDuringTheReadOutEndsTheRunAtOnce)
{
    ChildProcess sim;
    const std::string where =
        kymtest::startSim(sim, {"--defs", KYM_DEMO_DRIVE, "--tcp", "0", "--disconnect-after", "87"});
    ASSERT_FALSE(where.empty());
    std::vector<std::string> a = basic("Vexo:0,1000#TCP:" + where, "gone");
    // Raised to 30 s so that an end within the 5 s checked below cannot come from the timeout, but
    // must come from noticing that the connection was closed.
    a[9] = "30"; // --timeout
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(capture(a), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the run waited for its timeout";
    EXPECT_NE(err.find("Comunication error: the link to " + where + " was closed by the other end"), std::string::npos)
        << err;
    // The data file is checked along with the acquisition, because the link goes when some of the
    // samples have already arrived.
    EXPECT_FALSE(fs::exists(dir / "gone.acq"));
    EXPECT_FALSE(fs::exists(dir / "gone.osd"));
}

} // namespace
