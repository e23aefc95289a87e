// kymoris-link end to end: against kymoris-target-sim on TCP and against the in-process
// demo target, checking what it prints and its exit status.
#include "tests/harness/SimProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// The simulator and the tool's --defs option read the same file, so a name the tool looks up gives
// a number of the drive it talks to.
const std::string kDefs = KYM_TEST_DATA "/test-drive.osc";

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool to its end. The arguments come by value because the program's path is put in front
// of them, and wait() goes before out() and err() so that both are taken once the process has
// ended. A tool that cannot be started gives -1, a status no test expects.
Result runLink(std::vector<std::string> args) {
    args.insert(args.begin(), KYM_LINK);
    kymtest::ChildProcess p;
    if (!p.start(args))
        return {-1, {}, {}};
    const int status = p.wait();
    return {status, p.out(), p.err()};
}

// The "ConfString" line of the device manager store.
std::string rememberedConfString(const std::filesystem::path& config) {
    std::ifstream in(config / "kymoris" / "ZuDevice.ini");
    std::string line;
    // The first matching line counts. "ConfString=" is 11 characters long, so "ConfString=abc"
    // gives "abc"; a missing file ends the loop at once and gives an empty string.
    while (std::getline(in, line))
        if (line.rfind("ConfString=", 0) == 0)
            return line.substr(11);
    return {};
}

} // namespace

// Each row is a run of the tool as a process of its own, while one simulator stays up throughout.
// What a run writes to the drive is therefore still there for the rows after it.
TEST(LinkTool, OneExchangePerRun) {
    // The tool's device manager store goes to a folder of the test's own.
    const auto config = std::filesystem::temp_directory_path() / ("kym-link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    kymtest::ChildProcess sim;
    // Port 0 leaves the choice of a free port to the system, and the address returned goes into
    // the configuration string. With --error-ipa the drive refuses parameter 1300, which one of
    // the rows relies on.
    const std::string where = kymtest::startSim(sim, {"--defs", kDefs, "--tcp", "0", "--error-ipa", "1300"});
    ASSERT_FALSE(where.empty()) << sim.err();
    const std::string tcp = "Vexo:0,2000#TCP:" + where;
    const std::string inProcess = "Vexo:0,2000#SIM:" + kDefs;
    struct Row {
        std::string config;
        std::vector<std::string> args;
        // The rows tell two kinds of failure apart: 1 when the link could not be opened or the
        // target refused, 2 when the command line itself was rejected, as for an unknown type or a
        // byte count of 0.
        int status;
        std::string out; // exact standard output
        std::string err; // part of standard error
    };
    // The order matters. Parameter 21089 is set to 7 and read back, read again by its name
    // OSC_RATE, then set to 3 by name and read by number, so name and number must reach the same
    // parameter. The in-process row stays last because the check after the loop expects its string
    // to be the remembered one.
    const Row rows[] = {
        {tcp, {"read", "101"}, 0, "2\n", ""},
        {tcp, {"read", "1200"}, 0, "0.5\n", ""},
        {tcp, {"write", "21089", "UI2", "7"}, 0, "ok\n", ""},
        {tcp, {"read", "21089"}, 0, "7\n", ""},
        {tcp, {"write", "21091", "R4", "-1.5"}, 0, "ok\n", ""},
        {tcp, {"read", "21091"}, 0, "-1.5\n", ""},
        {tcp, {"mem", "512", "0x20000000", "20"},
         0,
         "20000000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n20000010: 00 00 00 00\n",
         ""},
        {tcp, {"read", "999"}, 1, "", "read of parameter 999 failed: the target refused: unknown parameter (code 1)"},
        {tcp, {"read", "1300"}, 1, "", "unknown parameter"},
        {tcp, {"write", "21012", "I2", "1"}, 1, "", "read-only parameter"},
        {tcp, {"write", "21085", "R4", "2.5"}, 1, "", "wrong type"},
        {tcp, {"mem", "512", "0x10", "4"}, 1, "", "memory address out of range"},
        {tcp, {"mem", "600", "0x20000000", "4"}, 1, "", "unknown packet command"},
        {tcp, {"read", "101", "--stats"}, 0, "2\n",
         "requests 1, replies 1, repeats 0, timeouts 0, CRC failures 0, foreign replies 0, bytes sent 10, received 11, "
         "on the wire "},
        {tcp, {"--stats", "read", "999"}, 1, "", "requests 1, replies 1,"},
        {"Vexo:0,500#TCP:127.0.0.1:1", {"read", "1"}, 1, "", "cannot open the link"},
        {"Vexo:0,500#COM:1,38400,N,8", {"read", "1"}, 1, "", "bad configuration"},
        {tcp, {"read", "40000"}, 2, "", "bad parameter number"},
        {tcp, {"write", "1", "I3", "1"}, 2, "", "unknown type"},
        {tcp, {"write", "1", "UI2", "-1"}, 2, "", "is not a value of type UI2"},
        {tcp, {"mem", "512", "0x20000000", "0"}, 2, "", "bad memory read"},
        {tcp, {"poke", "1"}, 2, "", "usage:"},
        // Names in place of numbers, from the definitions file given.
        {tcp, {"read", "OSC_RATE", "--defs", kDefs}, 0, "7\n", ""},
        {tcp, {"--defs", kDefs, "read", "maxspeed"}, 1, "", "unknown parameter"},
        {tcp, {"--defs", kDefs, "write", "OSC_RATE", "UI2", "3"}, 0, "ok\n", ""},
        {tcp, {"read", "21089"}, 0, "3\n", ""},
        {tcp, {"--defs", kDefs, "read", "NoSuchName"}, 2, "", "neither a parameter number nor"},
        {tcp, {"read", "MaxSpeed"}, 2, "", "or a name with --defs FILE.osc"},
        {tcp, {"--defs", "/nonexistent.osc", "read", "1"}, 2, "", "cannot load the definitions file /nonexistent.osc"},
        {tcp, {"--frobnicate", "read", "1"}, 2, "", "unknown option --frobnicate (see kymoris-link --help)"},
        {inProcess, {"read", "100"}, 0, "827609940\n", ""},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = {r.config};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const Result res = runLink(args);
        const std::string what = r.config + " " + r.args[0] + (r.args.size() > 1 ? " " + r.args[1] : "");
        EXPECT_EQ(res.status, r.status) << what << "\n" << res.err;
        EXPECT_EQ(res.out, r.out) << what;
        // An empty r.err is found at position 0 of whatever was printed, so rows that leave it
        // empty accept any standard error.
        EXPECT_NE(res.err.find(r.err), std::string::npos) << what << " said: " << res.err;
    }
    EXPECT_EQ(rememberedConfString(config), inProcess) << "the last string opened is remembered";
    // Opening the same string again leaves the device settings file alone.
    const auto store = config / "kymoris" / "ZuDevice.ini";
    const auto before = std::filesystem::last_write_time(store);
    // The status is checked too, since a run that failed early would also leave the file's time
    // unchanged.
    EXPECT_EQ(runLink({inProcess, "read", "100"}).status, 0);
    EXPECT_EQ(std::filesystem::last_write_time(store), before);
    std::filesystem::remove_all(config);
}

// Help that was asked for is a success on standard output. The same usage text after an empty
// command line is an error, so it goes to standard error with status 2.
TEST(LinkTool, HelpAndVersionOnStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const Result r = runLink({option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out.rfind("usage: kymoris-link", 0), 0u) << option;
        EXPECT_NE(r.out.find("--list-ports"), std::string::npos);
        EXPECT_EQ(r.err, "") << option;
    }
    const Result v = runLink({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "kymoris-link " KYM_VERSION "\n");
    const Result none = runLink({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err.rfind("usage: kymoris-link", 0), 0u);
}

// A drive that never answers: the message names what was used and what to try.
TEST(LinkTool, TimeoutNamesNodeBaudRateAndTimeout) {
    // The test holds the master end and never answers, so the tool opens a real terminal device
    // whose far side stays silent. O_NOCTTY keeps it from becoming the test's controlling
    // terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    const auto config = std::filesystem::temp_directory_path() / ("kym-link-t-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The message has to repeat node 3, 200 ms and 250000 baud from this string. The master is
    // closed after the run, because closing it sooner would hang up the line instead of leaving it
    // silent.
    const Result r = runLink({"Vexo:3,200#COM:" + slave + ",250000,N,8,1", "read", "101"});
    ::close(master);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no reply"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("node 3, COM:" + slave + " at 250000 baud, timeout 200 ms"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("longer timeout"), std::string::npos) << r.err;
    std::filesystem::remove_all(config);
}

TEST(LinkTool, ListsPortsOrSaysThereAreNone) {
    const Result r = runLink({"--list-ports"});
    EXPECT_EQ(r.status, 0);
    // Both outcomes pass, so the test does not depend on the machine having a serial port.
    if (r.out.empty())
        EXPECT_NE(r.err.find("no serial ports found"), std::string::npos) << r.err;
    else
        EXPECT_EQ(r.out.rfind("/dev/", 0), 0u) << r.out;
}

// A request that timed out leaves its late reply in the line; the next program on that
// port must not take it for the answer to its own request (same function, other value).
TEST(LinkTool, ALateReplyOfAnEarlierRunIsNotTheNextRunsAnswer) {
    const auto config = std::filesystem::temp_directory_path() / ("kym-link-late-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    kymtest::ChildProcess sim;
    // A reply delayed by 600 ms misses the first run's timeout of 200 ms but fits well within the
    // second run's 3000 ms.
    const std::string pty = kymtest::startSim(sim, {"--defs", kDefs, "--pty", "--delay", "600"});
    ASSERT_FALSE(pty.empty()) << sim.err();
    const Result first = runLink({"Vexo:0,200#COM:" + pty + ",38400,N,8,1", "read", "101"});
    EXPECT_EQ(first.status, 1) << first.out;
    EXPECT_NE(first.err.find("no reply within 200 ms"), std::string::npos) << first.err;
    const Result second = runLink({"Vexo:0,3000#COM:" + pty + ",38400,N,8,1", "read", "102"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "7\n") << "parameter 101 holds 2: its late reply was taken";
    std::filesystem::remove_all(config);
}

namespace {

// The file is opened afresh on each call, so lines added since the last call are seen. A log that
// does not exist yet counts as 0 lines.
int countLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

// Waits until the simulator's request log holds `n` requests.
bool waitForRequests(const std::filesystem::path& log, int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The count is looked at before the clock, so a log that already holds n or more requests
    // gives true at once. Otherwise it is polled every 2 ms until the 10 s are over.
    while (countLines(log) < n)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

// Gives each test a simulator on a pseudo-terminal with a request log. The log lets a test act at
// a known point of an exchange instead of sleeping for a guessed time.
class LinkToolOnAPty : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep the folder apart from those of other tests, so
        // neither the store nor the log is shared.
        m_config = std::filesystem::temp_directory_path() /
                   ("kym-link-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_config);
        ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        m_log = m_config / "requests.log";
    }
    void TearDown() override { std::filesystem::remove_all(m_config); }
    std::string startSim(const std::string& delayMs) {
        return kymtest::startSim(m_sim, {"--defs", kDefs, "--pty", "--delay", delayMs, "--log-requests", m_log.string()});
    }

    std::filesystem::path m_config;
    std::filesystem::path m_log;
    kymtest::ChildProcess m_sim;
};

} // namespace

// A run that ends abruptly while its reply is late (killed, or its terminal closed) leaves
// that reply in the line; the next run must skip it. The ended run had already repeated a
// request that timed out, so its numbers moved on after it opened the port.
TEST_F(LinkToolOnAPty, ARunEndedWhileItsReplyIsLateNeverGivesTheNextRunItsValue) {
    const std::string pty = startSim("400");
    ASSERT_FALSE(pty.empty()) << m_sim.err();
    const std::string port = "#COM:" + pty + ",38400,N,8,1";
    // The two signals follow each other in all four combinations, so a round also starts from what
    // either kind of ending left behind.
    for (const int sig : {SIGKILL, SIGHUP, SIGKILL, SIGKILL, SIGHUP, SIGHUP}) {
        const int before = countLines(m_log);
        kymtest::ChildProcess first;
        ASSERT_TRUE(first.start({KYM_LINK, "Vexo:0,300" + port, "read", "101"}));
        // The request is repeated at 300 ms, 100 ms before its first answer is due. Two new log
        // lines mark that moment, so the signal falls while a reply is still outstanding. The
        // count starts from `before` because the log grows over all rounds.
        ASSERT_TRUE(waitForRequests(m_log, before + 2)) << "the repeat of the request that timed out";
        first.signal(sig);
        // SIGKILL cannot be caught and is reported as 128 + 9 = 137; on SIGHUP the tool ends with
        // its own status 1.
        EXPECT_EQ(first.wait(), sig == SIGKILL ? 128 + SIGKILL : 1) << first.err();
        const Result second = runLink({"Vexo:0,3000" + port, "read", "102"});
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(second.out, "7\n") << "after signal " << sig << ": parameter 101 holds 2, its late reply was taken";
    }
}

// The first run holds the port while it waits for its reply. The delay of 800 ms is the window for
// starting the second run, and it stays below the 3000 ms timeout so that the first still
// succeeds.
TEST_F(LinkToolOnAPty, ASecondProgramOnThePortIsRefusedAndSendsNothing) {
    const std::string pty = startSim("800");
    ASSERT_FALSE(pty.empty()) << m_sim.err();
    const std::string config = "Vexo:0,3000#COM:" + pty + ",38400,N,8,1";
    kymtest::ChildProcess first;
    ASSERT_TRUE(first.start({KYM_LINK, config, "read", "101"}));
    // A logged request proves that the first run has the port; without this wait the second could
    // get there before it.
    ASSERT_TRUE(waitForRequests(m_log, 1));
    const Result second = runLink({config, "read", "102"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find(pty + " is in use by kymoris-link (pid " + std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(first.wait(), 0) << first.err();
    EXPECT_EQ(first.out(), "2\n");
    // Counted after the first run has ended: the one line is its own request, which it did not
    // have to repeat.
    EXPECT_EQ(countLines(m_log), 1) << "the refused program sent a request";
}
