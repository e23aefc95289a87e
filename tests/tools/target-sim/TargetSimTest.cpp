// End to end: kymoris-target-sim on a pseudo-terminal (the real termios path) and on TCP
// loopback, reached through CDevComm, with its fault options driving the failures.
#include "tests/harness/SimProcess.h"

#include "defs/OscDefRecords.h"
#include "device/DevComm.h"
#include "device/DevProtocol.h"
#include "sim/SimDrive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace proto = kym::devproto;
using kym::CDevComm;
using kym::DevError;
using kym::DevValue;

namespace {

const std::string kDefs = KYM_TEST_DATA "/test-drive.osc";
// Folders cannot be created under /proc, so a link opened here neither finds a settings file nor
// leaves one behind.
const std::string kStore = "/proc/kym-no-folder/ZuDevice.ini"; // no device manager in tests

// The simulator's numbers for the test drive (built-in defaults where the file has none).
constexpr short kScope1 = 21085;
constexpr short kRate = 21089;
constexpr short kTrg = 21094;
constexpr short kAcqState = 21012;
// The address parameters of the four channels lie 4 apart: 21015, 21019, 21023 and 21027.
constexpr short kAddrM1 = 21015;
constexpr short kDataParam1 = 21300;
constexpr short kTrgLev = 21091;
constexpr short kSample = 21097;
constexpr short kStartIdx = 21099;
constexpr short kEndIdx = 21100;

enum class Transport { Pty, Tcp };

// Builds the configuration string for node 0. With 1000 ms, a pseudo-terminal at /dev/pts/3 gives
// "Vexo:0,1000#COM:/dev/pts/3,115200,N,8,1"; a TCP address simply follows "TCP:".
std::string configFor(Transport t, const std::string& where, int timeoutMs) {
    const std::string proto = "Vexo:0," + std::to_string(timeoutMs) + "#";
    return t == Transport::Pty ? proto + "COM:" + where + ",115200,N,8,1" : proto + "TCP:" + where;
}

// Runs each test once per transport. start() hands the link to the test, while the simulator stays
// in the fixture, where the test can stop it, read its output or connect to it again.
class TargetSimTest : public ::testing::TestWithParam<Transport> {
protected:
    // Starts a simulator with extra options and opens a link to it.
    std::unique_ptr<CDevComm> start(std::vector<std::string> options, int timeoutMs = 1000) {
        std::vector<std::string> args = {"--defs", kDefs, "--speed", "1000"};
        args.push_back(GetParam() == Transport::Pty ? "--pty" : "--tcp");
        // Unlike --pty, --tcp takes a value: port 0 asks for any free port.
        if (GetParam() == Transport::Tcp)
            args.push_back("0");
        args.insert(args.end(), options.begin(), options.end());
        m_where = kymtest::startSim(m_sim, args);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one.
        EXPECT_FALSE(m_where.empty()) << "the simulator did not get ready: " << m_sim.err();
        auto dev = std::make_unique<CDevComm>(kStore);
        dev->SetMsgOn(0);
        dev->SetRetries(0); // each fault of the simulator shows as a failed call
        EXPECT_EQ(dev->Init(configFor(GetParam(), m_where, timeoutMs).c_str()), 1) << dev->GetErrorText();
        return dev;
    }

    kymtest::ChildProcess m_sim;
    // Kept so that a test can open the same simulator again with another timeout.
    std::string m_where;
};

int64_t elapsedMs(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

TEST_P(TargetSimTest, EveryOperationReachesTheDrive) {
    auto dev = start({});
    ASSERT_TRUE(dev->GetActive());
    EXPECT_EQ(dev->GetPort(), 0);
    // The four characters lie in the number with the first in the lowest byte: "TST1" is
    // 0x31545354, or 827609940 in decimal.
    EXPECT_EQ(dev->GetParDWord(100), static_cast<int32_t>('T' | 'S' << 8 | 'T' << 16 | '1' << 24));
    EXPECT_EQ(dev->GetParInt(101), 2);
    EXPECT_EQ(dev->GetParValue(102), DevValue::I2(7));
    EXPECT_EQ(dev->GetParFloat(1200), 0.5f);
    EXPECT_TRUE(dev->GetSuccess());
    // -3.25 has an exact binary form, so the value read back can be compared for equality.
    dev->SetParValue(kTrgLev, DevValue::R4(-3.25f));
    EXPECT_TRUE(dev->GetSuccess());
    EXPECT_EQ(dev->GetParFloat(kTrgLev), -3.25f);
    dev->SetParDWord(kDataParam1, static_cast<int32_t>(0x2000A100));
    EXPECT_TRUE(dev->GetSuccess()) << dev->GetErrorText();
    // The value went in through a signed call, so this comparison covers the unsigned type as well
    // as the bits.
    EXPECT_EQ(dev->GetParValue(kDataParam1), DevValue::UI4(0x2000A100));
    const uint32_t addr = static_cast<uint32_t>(dev->GetParDWord(kAddrM1));
    // The address goes lowest byte first, so 0x20000000 is sent as 00 00 00 20, and the number of
    // data bytes follows it. The reply is one byte longer than the data, hence 9 for 8.
    const uint8_t req[7] = {2, static_cast<uint8_t>(addr), static_cast<uint8_t>(addr >> 8),
                            static_cast<uint8_t>(addr >> 16), static_cast<uint8_t>(addr >> 24), 8, 0};
    uint8_t reply[9];
    EXPECT_EQ(dev->Packet(513, req, 7, reply, 9), 1) << dev->GetErrorText();
}

// Captures four channels, reads their memory in packets and compares each sample with the
// simulator's own calculation. The set-up is written before the trigger parameter, since that last
// write starts the capture.
TEST_P(TargetSimTest, FullMemoryReadReturnsTheSimulatorsBytes) {
    auto dev = start({});
    const int signals[4] = {1, 2, 4, -1};
    // The type that goes with each signal when the expected words are calculated. The last one, 3,
    // is the type written to 21306 below.
    const int types[4] = {1, 5, 2, 3};
    dev->SetParValue(kDataParam1, DevValue::UI4(0x2000A100));
    dev->SetParValue(21306, DevValue::I2(3)); // OSC_TYPEPARAM1: unsigned 16-bit
    // The channels' signal parameters are consecutive, 21085 to 21088, just below the rate at
    // 21089.
    for (int ch = 0; ch < 4; ++ch) {
        dev->SetParValue(static_cast<short>(kScope1 + ch), DevValue::I2(static_cast<int16_t>(signals[ch])));
        ASSERT_TRUE(dev->GetSuccess()) << dev->GetErrorText();
    }
    dev->SetParValue(kRate, DevValue::UI2(1));
    dev->SetParValue(kSample, DevValue::UI2(8192));
    // Reads the sample count back, because the sizes and indices below hold only if the drive kept
    // 8192.
    ASSERT_EQ(dev->GetParInt(kSample), 8192);
    dev->SetParValue(kTrg, DevValue::I2(1));
    ASSERT_TRUE(dev->GetSuccess());
    // 8192 samples at 0.5 ms run 4 s of drive time: 4 ms at speed 1000.
    const auto t0 = std::chrono::steady_clock::now();
    while (dev->GetParInt(kAcqState) != 0) {
        ASSERT_TRUE(dev->GetSuccess()) << dev->GetErrorText();
        ASSERT_LT(elapsedMs(t0), 20000) << "the capture never ended";
    }
    EXPECT_EQ(dev->GetParInt(kStartIdx), 0);
    // The end index is inclusive: 0 to 8191 are 8192 samples, so sample j lies at byte 4 * j of
    // its channel's memory.
    EXPECT_EQ(dev->GetParInt(kEndIdx), 8191);

    int packets = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const uint32_t base = static_cast<uint32_t>(dev->GetParDWord(static_cast<short>(kAddrM1 + 4 * ch)));
        std::vector<uint8_t> mem(8192 * 4);
        for (std::size_t off = 0; off < mem.size(); off += 200) {
            // A channel's 32768 bytes take 163 packets of 200, which cover 32600, and a last one
            // of 168. That makes the 164 packets per channel counted at the end.
            const std::size_t n = std::min<std::size_t>(200, mem.size() - off);
            const uint32_t a = base + static_cast<uint32_t>(off);
            const uint8_t req[7] = {2, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16),
                                    static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(n), 0};
            uint8_t reply[201];
            ASSERT_EQ(dev->Packet(512, req, 7, reply, static_cast<long>(n + 1)), 1) << dev->GetErrorText();
            // The data comes first in the reply, so copying n bytes leaves out the extra byte at
            // its end.
            std::memcpy(mem.data() + off, reply, n);
            ++packets;
        }
        for (int64_t j = 0; j < 8192; ++j) {
            uint32_t w;
            std::memcpy(&w, mem.data() + j * 4, 4);
            ASSERT_EQ(w, kym::sim::SimSampleWord(signals[ch], types[ch], j * 2)) << "channel " << ch << " sample " << j;
        }
    }
    EXPECT_EQ(packets, 4 * 164);
}

// Each row runs a fresh simulator with one fault and makes several calls on the same link, so an
// error left over from a failed call would show in the next one.
TEST_P(TargetSimTest, FailedCallsFailAloneAndTheLinkRecovers) {
    struct Call {
        short ipa;
        DevError error;
    };
    struct Row {
        const char* name;
        std::vector<std::string> options;
        int timeoutMs;           // long enough for an answered call on a loaded machine
        std::vector<Call> calls; // consecutive reads and what each gives
    };
    constexpr DevError ok = DevError::None;
    // A share of 0.5 hits every second reply: calls 0, 2 and 4 are answered while 1 and 3 fail.
    // These patterns hold because start() turns retries off; a repeat would hide the fault and
    // shift the ones after it.
    const Row rows[] = {
        {"unknown parameter", {"--error-ipa", "21089"}, 2000,
         {{kRate, DevError::TargetError}, {101, ok}, {999, DevError::TargetError}, {101, ok}}},
        {"dropped replies time out", {"--drop", "0.5"}, 800,
         {{kRate, ok}, {kRate, DevError::Timeout}, {kRate, ok}, {101, DevError::Timeout}, {101, ok}}},
        {"corrupted replies fail their CRC", {"--corrupt", "0.5"}, 2000,
         {{kRate, ok}, {kRate, DevError::BadCrc}, {kRate, ok}, {101, DevError::BadCrc}, {101, ok}}},
        {"late replies time out", {"--delay", "300"}, 100, {{kRate, DevError::Timeout}, {101, DevError::Timeout}}},
    };
    for (const auto& row : rows) {
        // The fixture has a single simulator, so the one of the row before has to end before
        // start() launches the next with other options.
        m_sim.stop();
        auto dev = start(row.options, row.timeoutMs);
        for (std::size_t k = 0; k < row.calls.size(); ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            dev->GetParInt(row.calls[k].ipa);
            EXPECT_EQ(dev->GetError(), row.calls[k].error) << row.name << ", call " << k << ": " << dev->GetErrorText();
            EXPECT_EQ(dev->GetSuccess(), row.calls[k].error == ok) << row.name << ", call " << k;
            // The 500 ms on top allow for a slow machine, so a call in the dropped-replies row may
            // take up to 1300 ms.
            EXPECT_LT(elapsedMs(t0), row.timeoutMs + 500) << row.name << ": blocked past the timeout";
        }
    }
}

// The reply to the first call comes about 50 ms after that call has given up at 100 ms. The next
// call asks for parameter 102, which holds 7 where 101 holds 2, so a mix-up would show in the
// value.
TEST_P(TargetSimTest, LateReplyIsNotTakenForTheNextOne) {
    auto dev = start({"--delay", "150"}, 100);
    dev->GetParInt(101);
    EXPECT_EQ(dev->GetError(), DevError::Timeout);
    // With a longer timeout the next call gets its own answer, not the late one.
    ASSERT_EQ(dev->Init(configFor(GetParam(), m_where, 1000).c_str()), 1);
    EXPECT_EQ(dev->GetParValue(102), DevValue::I2(7)) << dev->GetErrorText();
    EXPECT_EQ(dev->GetParValue(101), DevValue::I2(2)) << dev->GetErrorText();
}

TEST_P(TargetSimTest, DisconnectionFailsEveryLaterCall) {
    // The timeout leaves room for a loaded machine: the two answered calls must not time out.
    auto dev = start({"--disconnect-after", "2"}, 1000);
    EXPECT_EQ(dev->GetParInt(101), 2) << dev->GetErrorText();
    EXPECT_EQ(dev->GetParInt(102), 7) << dev->GetErrorText();
    // The first round meets the hang-up itself, the second a link that is already lost; both have
    // to report LinkLost.
    for (int k = 0; k < 2; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        dev->GetParInt(101);
        EXPECT_FALSE(dev->GetSuccess());
        // The hang-up is seen at once, not mistaken for a silent drive.
        EXPECT_EQ(dev->GetError(), DevError::LinkLost) << "call " << k << ": " << dev->GetErrorText();
        EXPECT_LT(elapsedMs(t0), 1000 + 500);
        // The simulator says "disconnected" once and then ends with status 0, so its output and
        // status are checked in the first round alone.
        if (k == 0) {
            std::string line;
            ASSERT_TRUE(m_sim.readLine(line));
            EXPECT_EQ(line, "disconnected");
            EXPECT_EQ(m_sim.wait(), 0);
        }
    }
    EXPECT_EQ(dev->GetActive(), 0);
}

// The function names the two variants Pty and Tcp in the test output instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Transports, TargetSimTest, ::testing::Values(Transport::Pty, Transport::Tcp),
                         [](const auto& info) { return info.param == Transport::Pty ? "Pty" : "Tcp"; });

TEST(TargetSimTool, BadCommandLinesAreRefused) {
    struct Row {
        std::vector<std::string> args;
        const char* message;
    };
    // The numbers lie outside their ranges: 99999 is above the highest TCP port, 65535, and 300
    // above the highest node address, 255. The first two rows give no transport and both of them,
    // which share one message.
    const Row rows[] = {
        {{}, "exactly one of --pty and --tcp"},
        {{"--pty", "--tcp", "0"}, "exactly one of --pty and --tcp"},
        {{"--tcp", "99999"}, "bad TCP port"},
        {{"--pty", "--drop", "2"}, "bad value for simulator option \"drop\": \"2\" (a share from 0 to 1)"},
        {{"--pty", "--node", "300"}, "\"300\" (a node address from 0 to 255)"},
        {{"--pty", "--warp"}, "unknown option"},
        {{"--pty", "--defs", "/no/such.osc"}, "cannot load definitions"},
    };
    for (const auto& r : rows) {
        kymtest::ChildProcess p;
        std::vector<std::string> args = {KYM_TARGET_SIM};
        args.insert(args.end(), r.args.begin(), r.args.end());
        ASSERT_TRUE(p.start(args));
        // The simulator has to end by itself with a failure status, and the message is looked for
        // once it has.
        EXPECT_NE(p.wait(), 0) << r.message;
        EXPECT_NE(p.err().find(r.message), std::string::npos) << p.err();
    }
}
