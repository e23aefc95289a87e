// The manager end to end against kymoris-target-sim on a pseudo-terminal (the real serial
// code path): the configuration update in its order of writes, a forced and an armed
// capture read out by the memory reader, the failures of a read-out, scaling parameters
// from the target, and the same capture over a link that loses or damages replies.
#include "target/TargetTestSupport.h"

#include "platform/ui/PlainMessageLoop.h"
#include "sim/SimDrive.h"
#include "target/DlgAcqProgress.h"
#include "target/OscMemReader.h"
#include "target/SampleDecode.h"
#include "tests/harness/SimProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace kym {
namespace {

const std::string kDemoDefs = KYM_DEMO_DEFS;
const std::string kDrnDefs = std::string(KYM_TEST_DATA) + "/drn-drive.osc";

// A type not listed here counts as a float, as in DecodeSlot, where an unknown type such as 7 is
// read as one.
bool isFloat(int32_t type) {
    for (int32_t t : {1, 2, 3, 4, 6, 12, 13})
        if (type == t) return false;
    return true;
}

// Counts the reader's end messages, which is how the tests learn that a read-out is over while the
// message loop runs.
class EndSeen : public MessageHandler {
public:
    intptr_t onMessage(uint32_t msg, uintptr_t, intptr_t) override {
        if (msg == kMemReadDoneMessage) ++ends;
        return 0;
    }
    int ends = 0;
};

class TargetSimE2E : public ::testing::Test {
protected:
    // Starts the simulator on a pseudo-terminal and connects to it.
    void start(const std::string& defs, std::vector<std::string> args = {}, int timeoutMs = 1000, bool tcp = false) {
        if (tcp)
            args.insert(args.end(), {"--tcp", "0"});
        else
            args.push_back("--pty");
        args.insert(args.end(), {"--defs", defs, "--speed", "20"});
        const std::string where = kymtest::startSim(sim, args);
        ASSERT_FALSE(where.empty()) << sim.err();
        doc.path = defs;
        mng.SetDocument(&doc);
        ASSERT_TRUE(mng.OpenDefinitions(defs));
        ASSERT_TRUE(mng.NewAcquisition("Acquisition1"));
        const std::string port = tcp ? "TCP:" + where : "COM:" + where + ",115200,N,8,1";
        ASSERT_TRUE(doc.open("Vexo:0," + std::to_string(timeoutMs) + "#" + port));
    }
    // Tries an operation a few times, as a user does after an error message.
    static bool retry(const std::function<bool()>& op) {
        for (int k = 0; k < 8; ++k)
            if (op()) return true;
        return false;
    }
    // The configuration update, the start or the arm, and the polling until the target stops.
    bool run(bool armed, bool tolerant = false) {
        const auto attempt = [&](const std::function<bool()>& op) { return tolerant ? retry(op) : op(); };
        if (!attempt([&] { return mng.SetSignals(); }) || !attempt([&] { return mng.SetTrigger(); }) ||
            !attempt([&] { return mng.ReadOscConfig(); }))
            return false;
        if (!attempt([&] { return armed ? mng.ArmTrigger() : mng.ForceTrigger(); })) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const int state = mng.GetAcqState();
            if (state == kAcqStateStopped) return true;
            if (state == kAcqStateUnknown && !tolerant) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    int readOut() {
        end.ends = 0;
        if (!mng.StartMemRead()) return -1;
        EXPECT_TRUE(loop.runUntil([&] { return end.ends > 0; }, 60000));
        lastRepeats = mng.MemReader()->Repeats();
        return mng.StopMemRead(false);
    }
    // What the simulated drive holds in channel c for a capture whose first sample is `window`.
    std::vector<uint32_t> simSlots(int c, int64_t window) {
        const OscSetup& s = mng.CurrentAcquisition()->Setup();
        const int n = s.samples;
        std::vector<uint32_t> slots(static_cast<std::size_t>(n), 0u);
        const int signal = int16_t(s.scope[c]);
        for (int64_t j = window; j < window + n; ++j) {
            uint32_t w = signal ? sim::SimSampleWord(signal, s.chType[c], j * (s.rate + 1)) : 0u;
            if (mng.IsSwappedFloat() && isFloat(s.chType[c])) w = (w << 16) | (w >> 16);
            slots[static_cast<std::size_t>(j % n)] = w;
        }
        return slots;
    }
    const std::vector<uint32_t>& slots(int c) { return mng.CurrentAcquisition()->Channel(c)->samples; }

    uint32_t lastRepeats = 0;
    test::TempConfig cfg;
    kymtest::ChildProcess sim;
    PlainMessageLoop loop;
    EndSeen end;
    // Takes loop and the address of end, so both are declared above it and outlive it.
    PlainMessageWindow window{loop, &end};
    test::TestDoc doc;
    // Declared last and so destroyed first, while the document, the window and the simulator still
    // exist.
    COscMng mng;

    void SetUp() override {
        cfg.profile("[Settings]\nMemReadDelay=0\n");
        // The end message reaches the counter in end through this window; without it readOut()
        // would wait until its time limit.
        doc.window = &window;
    }
};

// A file that cannot be opened gives an empty list, so the comparison in the test fails and shows
// what was expected.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST_F(TargetSimE2E, ConfigurationUpdateWritesInItsOrder) {
    const std::string log = (cfg.dir / "requests.log").string();
    start(kDemoDefs, {"--log-requests", log});
    for (const char* s : {"Speed", "Position"}) ASSERT_TRUE(mng.AddSignal(s));
    ASSERT_TRUE(mng.SetTriggerSignal("Torque"));
    OscSetup& s = mng.CurrentAcquisition()->Setup();
    s.rate = 1;
    s.samples = 2000;
    s.trgLevel = 10.0f;
    s.trgOffset = 300;
    s.trgSlope = 2;
    // Fits into a positive int32, so the log shows it as the same decimal number.
    const uint32_t session = 0x5EED1234;
    ASSERT_TRUE(mng.SetSignals());
    ASSERT_TRUE(mng.SetTrigger());
    ASSERT_TRUE(mng.WritePar(mng.LookupSysCommand("OSC_SESSION"), Variant(int32_t(session))));
    ASSERT_TRUE(mng.ReadOscConfig());

    std::vector<std::string> writes;
    for (const std::string& l : readLines(log))
        if (l.rfind("WR ", 0) == 0) writes.push_back(l);
    // The order is part of the check. All four channel parameters are cleared before the two
    // chosen signals, 13 and 2, go in. The trigger source 21090 is likewise set to 0 before it
    // becomes 5, and the offset (21093) is written before the slope (21092).
    EXPECT_EQ(writes, (std::vector<std::string>{"WR 21085 0", "WR 21086 0", "WR 21087 0", "WR 21088 0", "WR 21085 13",
                                                "WR 21086 2", "WR 21089 1", "WR 21097 2000", "WR 21090 0",
                                                "WR 21090 5", "WR 21091 10", "WR 21093 300", "WR 21092 2",
                                                "WR 21101 " + std::to_string(int32_t(session))}));
    // Then the configuration comes back in its order, and with it the channels' buffers.
    std::vector<std::string> reads;
    for (const std::string& l : readLines(log))
        if (l.rfind("RD ", 0) == 0) reads.push_back(l.substr(3));
    const std::vector<std::string> order = {"21085", "21086", "21087", "21088", "21089", "21011", "21013", "21014",
                                            "21015", "21016", "21017", "21018", "21019", "21020", "21021", "21022",
                                            "21023", "21024", "21025", "21026", "21027", "21028", "21090", "21091",
                                            "21092", "21093", "21096", "21097", "21098"};
    // The log covers the whole session, so this also shows that the writing steps send no read
    // requests of their own.
    EXPECT_EQ(reads, order);
    EXPECT_EQ(s.samples, 2000);
    EXPECT_EQ(s.scope[0], 13);
    EXPECT_EQ(s.trgSource, 5);
    EXPECT_EQ(s.trgOffset, 300);
    ASSERT_EQ(mng.CurrentAcquisition()->ChannelCount(), 2);
    // The buffers already have their size here, although no sample has been read out yet.
    EXPECT_EQ(slots(0).size(), 2000u);
}

TEST_F(TargetSimE2E, StartPollReadGivesTheDrivesBufferBytes) {
    start(kDrnDefs);
    for (const char* s : {"Speed", "Torque", "Status", "AdcRaw"}) ASSERT_TRUE(mng.AddSignal(s));
    mng.CurrentAcquisition()->Setup().samples = 600;
    ASSERT_TRUE(mng.ReadScalePar());
    ASSERT_TRUE(run(false));
    EXPECT_EQ(readOut(), COscMemReader::kStatusDone);
    ASSERT_TRUE(mng.IsSwappedFloat());
    const OscSetup& s = mng.CurrentAcquisition()->Setup();
    ASSERT_EQ(mng.CurrentAcquisition()->ChannelCount(), 4);
    // A forced capture starts at the drive's sample 0, hence the window 0.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(slots(c), simSlots(c, 0)) << "channel " << c;
    // The float channel decodes to the drive's values through the swapped halves.
    EXPECT_EQ(s.chType[1], 5);
    // Takes the first slot, one in between and the last.
    for (int j : {0, 17, 599})
        EXPECT_EQ(DecodeSlot(slots(1)[std::size_t(j)], 5, 0, true), sim::SimSampleValue(2, 5, j)) << j;

    // A channel without memory address: status 5 once the other channels are read.
    mng.CurrentAcquisition()->Setup().chAddrM[2] = kChAddrUnknown;
    // The same capture is read a second time. The missing address must not end the read-out early,
    // since channel 3 comes after the skipped channel 2.
    EXPECT_EQ(readOut(), COscMemReader::kStatusNoAddress);
    for (int c : {0, 1, 3}) EXPECT_EQ(slots(c), simSlots(c, 0)) << "channel " << c;
    // Channel 2 held data from the first read-out, so zeros show that its old samples were cleared
    // and not left standing.
    EXPECT_EQ(slots(2), std::vector<uint32_t>(600, 0u));
}

TEST_F(TargetSimE2E, AnArmedCaptureIsUnwrappedAroundItsTrigger) {
    start(kDemoDefs);
    for (const char* s : {"Torque", "Speed"}) ASSERT_TRUE(mng.AddSignal(s));
    ASSERT_TRUE(mng.SetTriggerSignal("Torque"));
    OscSetup& s = mng.CurrentAcquisition()->Setup();
    s.samples = 1000;
    s.trgLevel = 0.0f;
    s.trgSlope = 1;
    s.trgOffset = 250;
    ASSERT_TRUE(run(true));
    ASSERT_EQ(readOut(), COscMemReader::kStatusDone);
    int first = -1, last = -1;
    ASSERT_TRUE(mng.ReadTriggerIndices(first, last));
    EXPECT_EQ(s.trgOffset, 250);
    // The window fills the whole ring, so its first slot is the one after its last: if last is
    // 999, first is 0.
    EXPECT_EQ(first, (last + 1) % 1000);

    // Only the type is set; the default transform leaves the decoded values as they are.
    ChannelTransform t;
    t.type = s.chType[0];
    std::vector<double> v, tm;
    ChannelPoints(slots(0), first, last, t, v, tm);
    ASSERT_EQ(v.size(), 1000u);
    // The points are the drive's waveform from the window's first sample on, with no seam.
    int64_t window = -1;
    // The indices give the window's start only modulo the buffer length. The search therefore
    // tries first, first + 1000, first + 2000 and so on, up to 200 buffer lengths, until all 1000
    // points match the simulated waveform.
    for (int64_t w = first; w < first + 1000 * 200 && window < 0; w += 1000) {
        bool all = true;
        for (int k = 0; k < 1000 && all; ++k) all = v[std::size_t(k)] == sim::SimSampleValue(5, 5, w + k);
        if (all) window = w;
    }
    ASSERT_GE(window, 0) << "no window of the drive's waveform matches";
    EXPECT_LT(v[249], 0.0) << "below the level before the trigger";
    EXPECT_GE(v[250], 0.0) << "the trigger sample, trgOffset samples in";
    // The trigger position is a time: 250 samples of 2500 each give 625000.
    EXPECT_DOUBLE_EQ(mng.GetTriggerPosition(), 2500.0 * 250);
}

TEST_F(TargetSimE2E, CancelWhilePacketsFailGivesStatus3) {
    start(kDemoDefs, {"--drop", "1"}, 50);
    // No reply gets through on this link, so the channel is filled in by hand instead of through
    // ReadOscConfig.
    OscSetup& s = mng.CurrentAcquisition()->Setup();
    s.samples = 100;
    s.numCh = 1;
    s.chAddrM[0] = sim::kSimBufferBase;
    ASSERT_TRUE(mng.StartMemRead());
    // Waits for repeats before cancelling, because the status expected below belongs to a cancel
    // that arrives while a packet is being repeated.
    ASSERT_TRUE(loop.runUntil([&] { return mng.MemReader()->Repeats() >= 2; }, 20000));
    mng.ProgressDialog()->OnCancel();
    // The cancel takes effect while the loop runs, so the end message has to be awaited before the
    // status is read.
    ASSERT_TRUE(loop.runUntil([&] { return end.ends > 0; }, 20000));
    EXPECT_EQ(mng.StopMemRead(false), COscMemReader::kStatusCancelledRepeat);
}

TEST_F(TargetSimE2E, ScalesComeFromTheTargetsParameters) {
    start(kDemoDefs);
    // ReadScalePar changes this record in place, so the pointer shows the new scale without
    // another lookup.
    SIGN_REC* speed = mng.Definitions().GetSignRecByName("Speed");
    ASSERT_DOUBLE_EQ(speed->scale, 0.1);
    // Parameter 1200 supplies Speed's scale and 1202 Torque's offset. WritePar changes the target
    // alone; the definitions follow with ReadScalePar.
    ASSERT_TRUE(mng.WritePar(1200, Variant(0.25f)));
    ASSERT_TRUE(mng.WritePar(1202, Variant(-3.0f)));
    ASSERT_TRUE(mng.ReadScalePar());
    EXPECT_DOUBLE_EQ(speed->scale, 0.25);
    EXPECT_DOUBLE_EQ(mng.Definitions().GetSignRecByName("Torque")->offset, -3.0);
    // The next read-back takes them into the channels.
    ASSERT_TRUE(mng.AddSignal("Speed"));
    ASSERT_TRUE(mng.SetSignals());
    ASSERT_TRUE(mng.ReadOscConfig());
    EXPECT_DOUBLE_EQ(mng.CurrentAcquisition()->Setup().gain[0], 0.25);
}

// The parameter is the simulator option that selects the kind of fault.
class FaultyLink : public TargetSimE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(FaultyLink, TheSameCaptureComesThroughByteForByte) {
    // The set-up (about 45 requests) goes through clean; polls and packets meet the faults.
    start(kDemoDefs, {GetParam(), "0.05", "--faults-after", "50"}, 100);
    for (const char* s : {"Speed", "Position", "Torque", "HeatSink"}) ASSERT_TRUE(mng.AddSignal(s));
    mng.CurrentAcquisition()->Setup().samples = 512;
    ASSERT_TRUE(run(false, true));
    ASSERT_EQ(readOut(), COscMemReader::kStatusDone);
    EXPECT_GT(doc.DevComm()->GetStats().repeats, 0u) << "no request met a fault";
    for (int c = 0; c < 4; ++c) EXPECT_EQ(slots(c), simSlots(c, 0)) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultyLink, ::testing::Values("--drop", "--corrupt"));

// A noisy line from the first request on: every request of the set-up, the start, the
// polls and the read-out meets the faults, and nothing but the link's own repeats (no
// second try by the caller) brings the capture through byte for byte.
class NoisyLine : public TargetSimE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(NoisyLine, FourChannelsComeThroughByteForByteWithFaultsFromTheFirstRequest) {
    cfg.profile("[Settings]\nMemReadDelay=0\n");
    start(kDemoDefs, {"--drop", "0.05", "--corrupt", "0.05"}, 100, GetParam());
    for (const char* s : {"Speed", "Position", "Torque", "HeatSink"}) ASSERT_TRUE(mng.AddSignal(s));
    mng.CurrentAcquisition()->Setup().samples = 1000;
    ASSERT_TRUE(run(false)) << doc.DevComm()->GetErrorText();
    ASSERT_EQ(readOut(), COscMemReader::kStatusDone);
    const DevLinkStats st = doc.DevComm()->GetStats();
    EXPECT_GT(st.timeouts, 0u);
    EXPECT_GT(st.crcErrors, 0u);
    EXPECT_EQ(st.repeats, st.timeouts + st.crcErrors) << "every fault was asked again, once";
    for (int c = 0; c < 4; ++c) EXPECT_EQ(slots(c), simSlots(c, 0)) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Transports, NoisyLine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tcp" : "Pty"; });

} // namespace
} // namespace kym
