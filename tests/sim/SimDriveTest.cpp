// The simulated drive on a clock the test moves: identity, errors, captures started at
// once and on a trigger, buffer limits, address-defined signals, swapped floats, and the
// faults of its protocol server.
#include "defs/OscDefRecords.h"
#include "device/DevComm.h"
#include "device/DevProtocol.h"
#include "sim/SimServer.h"
#include "sim/SimTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace proto = kym::devproto;
namespace sc = kym::syscmd;
using kym::DevValue;
using kym::sim::SimDrive;
using kym::sim::SimSampleValue;
using kym::sim::SimSampleWord;

namespace {

// KYM_TEST_DATA has to be a string literal set by the build, as it is joined to the file name by
// the compiler.
const std::string kDefs = KYM_TEST_DATA "/test-drive.osc";
const std::string kDrnDefs = KYM_TEST_DATA "/drn-drive.osc";

// Gives each test a drive loaded from the test definitions and a clock that stands still until the
// test moves it, so the state at any tick can be checked exactly. Tests that loop over rows call
// SetUp() again to start each row from a freshly loaded drive.
class SimDriveTest : public ::testing::Test {
protected:
    void SetUp() override { load(kDefs); }
    // Can be called again to change the definitions. A failed ASSERT leaves only this function, so
    // the test itself goes on with a drive that was not loaded.
    void load(const std::string& path) {
        const kym::Status loaded = m_drive.Load(path);
        ASSERT_TRUE(loaded.ok()) << loaded.reason;
        // The drive asks for the time through this lambda. It holds `this`, which works because
        // the drive is a member of the fixture and does not outlive it.
        m_drive.SetClock([this] { return m_nowUs; });
    }
    int ipa(const char* name) const { return m_drive.Ipa(name); }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after an error
    // the caller gets the default DevValue.
    DevValue read(const char* name) {
        DevValue v;
        EXPECT_EQ(m_drive.ReadPar(static_cast<int16_t>(ipa(name)), v), proto::kErrNone) << name;
        return v;
    }
    int64_t readInt(const char* name) { return read(name).toInt(); }
    void write(const char* name, DevValue v) {
        EXPECT_EQ(m_drive.WritePar(static_cast<int16_t>(ipa(name)), v), proto::kErrNone) << name;
    }
    // Reads drive memory the way a client does, through command 512. The reply is one byte longer
    // than the data: that last byte is a status, zero on success.
    std::vector<uint8_t> memory(uint32_t addr, std::size_t n) {
        // Seven bytes: the kind of access, 2, then the address in four bytes and the count in two,
        // low byte first.
        const uint8_t req[7] = {2, static_cast<uint8_t>(addr), static_cast<uint8_t>(addr >> 8),
                                static_cast<uint8_t>(addr >> 16), static_cast<uint8_t>(addr >> 24),
                                static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        std::vector<uint8_t> reply;
        EXPECT_EQ(m_drive.Packet(512, req, 7, n + 1, reply), proto::kErrNone);
        return reply;
    }
    // Reads the 4-byte slot `i` of a channel's memory. memcpy avoids an unaligned access; the
    // index is not checked, so the capture has to hold that many slots.
    uint32_t slot(int ch, int64_t i) {
        const auto m = m_drive.ChannelMemory(ch);
        uint32_t w = 0;
        std::memcpy(&w, m.data() + i * 4, 4);
        return w;
    }
    // Assigns the signals to the channels in order. Channels beyond the list keep their selection,
    // so a shorter list does not clear what an earlier call set.
    void select(std::initializer_list<int> signals) {
        int ch = 0;
        for (int s : signals)
            write(sc::OSC_SCOPE[ch++], DevValue::I2(static_cast<int16_t>(s)));
    }
    // Time in units of the minimum sample time (0.25 ms at the default 2500).
    void advanceTicks(int64_t ticks) { m_nowUs += ticks * 250; }

    SimDrive m_drive;
    // Microseconds; only advanceTicks moves it, and loading other definitions does not set it
    // back.
    int64_t m_nowUs = 1'000'000;
};

} // namespace

TEST_F(SimDriveTest, IdentityAndCommandNumbersComeFromTheFile) {
    EXPECT_EQ(ipa(sc::FWNAME), 100);
    // The name is one 32-bit word with its first letter in the lowest byte; shifts bind tighter
    // than `|`, so no parentheses are needed.
    EXPECT_EQ(read(sc::FWNAME), DevValue::UI4('T' | 'S' << 8 | 'T' << 16 | '1' << 24));
    EXPECT_EQ(read(sc::FWVER1), DevValue::I2(2));
    EXPECT_EQ(read(sc::FWVER2), DevValue::I2(7));
    EXPECT_EQ(read(sc::MEMID), DevValue::UI4(4660));
    EXPECT_EQ(read(sc::APPID), DevValue::UI4(77));
    EXPECT_EQ(ipa(sc::OSC_DIMBUFFERMAX), 1400);
    EXPECT_EQ(read(sc::OSC_DIMBUFFERMAX), DevValue::UI2(32768)); // the parameter record's value
    EXPECT_EQ(ipa(sc::OSC_SCOPE1), 21085);                      // built-in default
    EXPECT_EQ(read(sc::OSC_MINSAMPLESTIME), DevValue::UI4(2500));
    EXPECT_EQ(ipa(sc::OSC_SESSION), 21101);
    DevValue v;
    // Parameters can also be read by their bare number, without a command name.
    EXPECT_EQ(m_drive.ReadPar(1300, v), proto::kErrNone);
    EXPECT_EQ(v, DevValue::UI2(3000));
    EXPECT_EQ(m_drive.ReadPar(1200, v), proto::kErrNone);
    EXPECT_EQ(v, DevValue::R4(0.5f));

    SimDrive bare; // no definitions: only the commands with a built-in number
    EXPECT_EQ(bare.Ipa(sc::OSC_RATE), 21089);
    for (const char* name : {sc::OSC_SESSION, sc::OSC_STARTIDX_TRG, sc::OSC_ENDIDX_TRG, sc::FWNAME, sc::MEMID})
        EXPECT_EQ(bare.Ipa(name), -1) << name;
}

// Each kind of refusal has its own code. A number is accepted when the parameter can hold its
// value: 3.0 passes for an integer and -12 for a float, while 2.5 and 70000 are refused for a
// 16-bit one.
TEST_F(SimDriveTest, RefusedAccessesAnswerTheirErrorCode) {
    DevValue v;
    EXPECT_EQ(m_drive.ReadPar(999, v), proto::kErrUnknownParameter);
    EXPECT_EQ(m_drive.WritePar(999, DevValue::I2(1)), proto::kErrUnknownParameter);
    struct Row {
        const char* name;
        DevValue value;
        uint8_t error;
    };
    // The order counts: the reads after the loop expect the last value accepted for each
    // parameter, 3.0 for OSC_SCOPE1 after the -1 before it.
    const Row rows[] = {
        {sc::OSC_ACQSTATE, DevValue::I2(1), proto::kErrReadOnly},
        {sc::FWNAME, DevValue::UI4(1), proto::kErrReadOnly},
        {sc::OSC_SCOPE1, DevValue::R4(2.5f), proto::kErrWrongType},
        {sc::OSC_SCOPE1, DevValue::I4(70000), proto::kErrWrongType},
        {sc::OSC_SCOPE1, DevValue::I2(-1), proto::kErrNone},   // kept as its 16-bit pattern
        {sc::OSC_SCOPE1, DevValue::R8(3.0), proto::kErrNone},
        {sc::OSC_SCOPE_TRG_LEV, DevValue::I4(-12), proto::kErrNone},
    };
    for (const auto& r : rows)
        EXPECT_EQ(m_drive.WritePar(static_cast<int16_t>(ipa(r.name)), r.value), r.error) << r.name;
    EXPECT_EQ(read(sc::OSC_SCOPE1), DevValue::UI2(3));
    EXPECT_EQ(read(sc::OSC_SCOPE_TRG_LEV), DevValue::R4(-12.0f));

    std::vector<uint8_t> reply;
    // The last 4-byte slot of the channel's 32768, so a read of 4 bytes just fits and one of 5
    // runs past the end.
    const uint32_t a = m_drive.ChannelAddress(3) + 32768 * 4 - 4;
    const uint8_t ok[7] = {2, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16),
                           static_cast<uint8_t>(a >> 24), 4, 0};
    const uint8_t past[7] = {2, ok[1], ok[2], ok[3], ok[4], 5, 0};
    const uint8_t badKind[7] = {1, ok[1], ok[2], ok[3], ok[4], 4, 0};
    EXPECT_EQ(m_drive.Packet(512, ok, 7, 5, reply), proto::kErrNone);
    // 513 reads the memory just as 512 does; 514 below is not a command of this drive.
    EXPECT_EQ(m_drive.Packet(513, ok, 7, 5, reply), proto::kErrNone);
    EXPECT_EQ(m_drive.Packet(512, past, 7, 6, reply), proto::kErrBadAddress);
    EXPECT_EQ(m_drive.Packet(514, ok, 7, 5, reply), proto::kErrUnknownCommand);
    EXPECT_EQ(m_drive.Packet(512, badKind, 7, 5, reply), proto::kErrBadRequest);
    // The room for the reply has to be the count plus the status byte, here 5; the request itself
    // has to be 7 bytes long.
    EXPECT_EQ(m_drive.Packet(512, ok, 7, 4, reply), proto::kErrBadRequest);
    EXPECT_EQ(m_drive.Packet(512, ok, 6, 5, reply), proto::kErrBadRequest);
}

TEST_F(SimDriveTest, ImmediateCaptureRecordsPredictableSamples) {
    select({1, 2, 4, 5}); // int16, float, int32, bit
    // A rate of 1 skips one tick between samples, so sample j is taken at tick 2 * j; the checks
    // below count on this step.
    write(sc::OSC_RATE, DevValue::UI2(1));
    write(sc::OSC_SAMPLE, DevValue::UI2(1000));
    EXPECT_EQ(readInt(sc::OSC_NUMCH), 4);
    // Type codes for the four signals in order: 1 is int16, 5 float, 2 int32 and 6 a bit. The
    // sizes below are those of the values, not of their slots in memory.
    const int types[4] = {1, 5, 2, 6};
    const int sizes[4] = {2, 4, 4, 2};
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(readInt(sc::OSC_TYPED_CH[ch]), types[ch]);
        EXPECT_EQ(readInt(sc::OSC_DIMD_CH[ch]), sizes[ch]);
        EXPECT_EQ(static_cast<uint32_t>(readInt(sc::OSC_ADDRM_CH[ch])), m_drive.ChannelAddress(ch));
    }
    // Starts the capture at once, without waiting for a trigger.
    write(sc::OSC_TRG, DevValue::I2(1));
    EXPECT_NE(readInt(sc::OSC_ACQSTATE), 0);
    // Sample 0 is taken at tick 0, so after 1997 ticks one sample is still to come and the drive
    // must report that it is busy.
    advanceTicks(2 * 999 - 1); // the last sample is taken at tick 1998
    EXPECT_NE(readInt(sc::OSC_ACQSTATE), 0);
    advanceTicks(1);
    EXPECT_EQ(readInt(sc::OSC_ACQSTATE), 0);
    EXPECT_EQ(readInt(sc::OSC_STARTIDX_TRG), 0);
    EXPECT_EQ(readInt(sc::OSC_ENDIDX_TRG), 999);
    const int signals[4] = {1, 2, 4, 5};
    for (int ch = 0; ch < 4; ++ch) {
        const auto mem = m_drive.ChannelMemory(ch);
        // Each sample takes a 4-byte slot whatever its type: 1000 * 4 = 4000 bytes even for an
        // int16 or a bit.
        ASSERT_EQ(mem.size(), 4000u);
        for (int64_t j = 0; j < 1000; ++j) {
            const uint32_t want = SimSampleWord(signals[ch], types[ch], j * 2);
            ASSERT_EQ(slot(ch, j), want) << "channel " << ch << " sample " << j;
        }
    }
    // The memory read serves the same bytes.
    const auto part = memory(m_drive.ChannelAddress(1) + 400, 200);
    const auto mem = m_drive.ChannelMemory(1);
    // Byte 400 is slot 100 on both sides. The end is moved back by one to leave out the status
    // byte, which the next line checks.
    EXPECT_TRUE(std::equal(part.begin(), part.end() - 1, mem.begin() + 400));
    EXPECT_EQ(part.back(), 0);
    // Waveforms differ between signals and move with time.
    EXPECT_NE(SimSampleWord(1, 1, 100), SimSampleWord(6, 1, 100));
    EXPECT_NE(SimSampleWord(1, 1, 100), SimSampleWord(1, 1, 101));
}

// For each row, works out from the sample function where the trigger must fall, then moves the
// clock to just before it, onto it and to the end of the capture, checking the reported state each
// time. Last, it compares the whole buffer with the predicted samples. The clock does not move by
// itself, so a drive that is one tick off fails.
TEST_F(SimDriveTest, ArmedCaptureWaitsForTheTriggerAndKeepsPreTriggerSamples) {
    struct Row {
        const char* name;
        // A signal number, or a negative one for a source defined by its address.
        int source;
        int type; // of the source, and its bit for type 6
        int bit;
        int slope;
        float level;
        // Samples to keep from before the trigger; a negative number starts the capture that many
        // samples after it.
        int offset; // as written
        // At most one less than the sample count, since the trigger sample itself has to fit: 5000
        // becomes 999 of 1000.
        int used;   // as the capture used it and reads back
    };
    const Row rows[] = {
        {"rising, 100 before", 1, 1, 0, 1, 500.0f, 100, 100},
        {"falling, none before", 1, 1, 0, 2, -200.0f, 0, 0},
        {"rising, 50 after", 3, 3, 0, 1, 1500.0f, -50, -50},
        {"float source, all but one before", 2, 5, 0, 1, 20.0f, 998, 998},
        {"more before than the buffer holds", 1, 1, 0, 1, 500.0f, 5000, 999},
        {"bit 4 of an address-defined source", -3, 6, 4, 1, 0.5f, 10, 10},
        {"the trigger record of a number listed as a word first", 8, 6, 1, 1, 0.5f, 10, 10},
    };
    for (const auto& r : rows) {
        // Loads the drive anew, so settings of the row before, such as the trigger's address and
        // bit, do not carry over.
        SetUp();
        select({1, 3});
        write(sc::OSC_SAMPLE, DevValue::UI2(1000));
        write(sc::OSC_SCOPE_TRG_SRC, DevValue::I2(static_cast<int16_t>(r.source)));
        write(sc::OSC_SCOPE_TRG_LEV, DevValue::R4(r.level));
        write(sc::OSC_SCOPE_TRG_SLOPE, DevValue::UI2(static_cast<uint16_t>(r.slope)));
        write(sc::OSC_SCOPE_TRG_OFFS, DevValue::I2(static_cast<int16_t>(r.offset)));
        const int type = r.type;
        const int bit = r.bit;
        // A source without a number needs its address, type and bit written before arming.
        if (r.source < 0) {
            write(sc::OSC_TRGPARAM, DevValue::UI4(0x2000A204));
            write(sc::OSC_TYPETRG, DevValue::I2(6));
            write(sc::OSC_TRGBIT, DevValue::I2(static_cast<int16_t>(bit)));
        }
        // Where the trigger falls: the first crossing with enough samples before it.
        int64_t m = std::max(r.used, 0) + 1;
        for (;; ++m) {
            const double a = SimSampleValue(r.source, type, m - 1, bit);
            const double b = SimSampleValue(r.source, type, m, bit);
            // A crossing needs two neighbouring samples: strictly on one side of the level, then
            // on it or beyond. Slope 1 is rising and 2 is falling.
            if (r.slope == 1 ? (a < r.level && b >= r.level) : (a > r.level && b <= r.level))
                break;
            // Keeps the search finite if the waveform never reaches the row's level.
            ASSERT_LT(m, 100000) << r.name << ": no crossing";
        }
        // Number of the first sample kept, counted from arming; the last is window + 999. With 50
        // after the trigger, the window starts at m + 50.
        const int64_t window = m - r.used;
        // What the control shows while armed: 4 ready, 3 triggered, 2 stopped.
        const auto shown = [&] {
            // The stop shows in the arm parameter, which falls back to 0, so it is tested first;
            // the acquisition state alone is 0 both before the trigger and after the end.
            const int64_t a = readInt(sc::OSC_ACQSTATE);
            const int64_t armed = readInt(sc::OSC_SCOPE_TRG_ARM);
            return armed == 0 ? 2 : a != 0 ? 3 : 4;
        };
        // Arming is tick 0 of the sample count, so the clock must not move between this line and
        // the first advance.
        write(sc::OSC_SCOPE_TRG_ARM, DevValue::I2(1));
        EXPECT_NE(readInt(sc::OSC_SCOPE_TRG_ARM), 0) << r.name;
        EXPECT_EQ(readInt(sc::OSC_ACQSTATE), 0) << r.name << ": waiting for the trigger";
        advanceTicks(m - 1);
        EXPECT_EQ(shown(), 4) << r.name << ": one sample before the trigger";
        advanceTicks(1);
        if (window + 999 > m) { // else the trigger sample was the last one
            EXPECT_NE(readInt(sc::OSC_ACQSTATE), 0) << r.name << ": triggered";
            EXPECT_EQ(shown(), 3) << r.name;
        }
        // Brings the clock to the last sample, 999 - used ticks after the trigger: 899 for 100
        // before, 1049 for 50 after, and 0 when 999 come before it.
        advanceTicks(window + 999 - m);
        EXPECT_EQ(readInt(sc::OSC_ACQSTATE), 0) << r.name;
        EXPECT_EQ(readInt(sc::OSC_SCOPE_TRG_ARM), 0) << r.name;
        EXPECT_EQ(shown(), 2) << r.name;
        EXPECT_EQ(readInt(sc::OSC_SCOPE_TRG_OFFS), r.used) << r.name;
        // The buffer is a ring in which sample j sits in slot j % 1000. A window starting at
        // sample 1150 begins in slot 150 and ends in slot 149, just behind its own start.
        const int64_t first = window % 1000;
        EXPECT_EQ(readInt(sc::OSC_STARTIDX_TRG), first) << r.name;
        EXPECT_EQ(readInt(sc::OSC_ENDIDX_TRG), (first + 999) % 1000) << r.name;
        // Every slot is compared, so samples left from before the window would be noticed.
        for (int64_t j = window; j < window + 1000; ++j) {
            ASSERT_EQ(slot(0, j % 1000), SimSampleWord(1, 1, j)) << r.name << " sample " << j;
            ASSERT_EQ(slot(1, j % 1000), SimSampleWord(3, 3, j)) << r.name << " sample " << j;
        }
    }
}

// Waiting has no time limit: after 100000 ticks the drive is still armed, and only writing 0 ends
// it. A capture ended this way does not count as complete.
TEST_F(SimDriveTest, DisarmStopsAWaitingCapture) {
    select({1});
    write(sc::OSC_SCOPE_TRG_LEV, DevValue::R4(1e6f)); // never reached
    write(sc::OSC_SCOPE_TRG_ARM, DevValue::I2(1));
    advanceTicks(100000);
    EXPECT_NE(readInt(sc::OSC_SCOPE_TRG_ARM), 0);
    write(sc::OSC_SCOPE_TRG_ARM, DevValue::I2(0));
    EXPECT_EQ(readInt(sc::OSC_SCOPE_TRG_ARM), 0);
    EXPECT_FALSE(m_drive.CaptureComplete());
}

// The 32768 slots are divided by the number of selected signals: four leave 8192 each and two
// leave 16384. A smaller request is granted as asked, and 0 is raised to 1.
TEST_F(SimDriveTest, SampleCountSharesTheBuffer) {
    struct Row {
        std::initializer_list<int> signals;
        int asked;
        int64_t granted;
    };
    const Row rows[] = {
        {{1, 2, 3, 4}, 10000, 8192},
        {{1, 2, 3, 4}, 8192, 8192},
        {{1, 0, 3}, 20000, 16384}, // a selection of 0 is no signal
        {{1}, 65535, 32768},
        {{1}, 0, 1},
    };
    for (const auto& r : rows) {
        // select() writes only the channels in its list, so without a reload the signals of a
        // longer row would still take their share in the next one.
        SetUp();
        select(r.signals);
        write(sc::OSC_SAMPLE, DevValue::UI2(static_cast<uint16_t>(r.asked)));
        EXPECT_EQ(readInt(sc::OSC_SAMPLE), r.granted) << r.asked;
    }
}

// Signals -1 and -2 stand for two slots, each with an address and a type of its own. The test
// mixes them with ordinary signals to see that each channel reports and records its own source.
TEST_F(SimDriveTest, AddressDefinedSignalsUseTheirSlots) {
    select({-1, 1, -2, 7}); // 7: a number listed as a trigger bit first, then as a word
    write(sc::OSC_DATAPARAM1, DevValue::UI4(0x2000A100));
    write(sc::OSC_TYPEPARAM1, DevValue::I2(2));
    write(sc::OSC_DATAPARAM2, DevValue::UI4(0x2000A204));
    write(sc::OSC_TYPEPARAM2, DevValue::I2(6));
    write(sc::OSC_SAMPLE, DevValue::UI2(100));
    // The parameter is unsigned, so -1 reads back as its 16-bit pattern.
    EXPECT_EQ(read(sc::OSC_SCOPE1), DevValue::UI2(0xFFFF));
    EXPECT_EQ(readInt(sc::OSC_TYPED_CH1), 2);
    EXPECT_EQ(readInt(sc::OSC_TYPED_CH3), 6);
    EXPECT_EQ(readInt(sc::OSC_TYPED_CH4), 3) << "the samplable record";
    EXPECT_EQ(readInt(sc::OSC_ADDRD_CH1), 0x2000A100);
    EXPECT_EQ(readInt(sc::OSC_ADDRD_CH3), 0x2000A204);
    write(sc::OSC_TRG, DevValue::I2(1));
    // At one sample a tick the last of the 100 is taken at tick 99, so the capture is over by now.
    advanceTicks(100);
    ASSERT_TRUE(m_drive.CaptureComplete());
    for (int64_t j = 0; j < 100; ++j) {
        ASSERT_EQ(slot(0, j), SimSampleWord(-1, 2, j));
        ASSERT_EQ(slot(2, j), SimSampleWord(-2, 6, j));
        ASSERT_EQ(slot(3, j), SimSampleWord(7, 3, j));
    }
}

TEST_F(SimDriveTest, DrnFirmwareSwapsFloatHalves) {
    // Replaces the definitions SetUp loaded.
    load(kDrnDefs);
    EXPECT_TRUE(m_drive.SwappedFloats());
    select({2, 1}); // float, int16
    write(sc::OSC_SAMPLE, DevValue::UI2(50));
    write(sc::OSC_TRG, DevValue::I2(1));
    advanceTicks(50);
    ASSERT_TRUE(m_drive.CaptureComplete());
    for (int64_t j = 0; j < 50; ++j) {
        const uint32_t w = SimSampleWord(2, 5, j);
        // The two 16-bit halves change places: 1.0f, 0x3F800000, would be stored as 0x00003F80.
        // Only floats are treated this way, as the int16 channel below shows.
        ASSERT_EQ(slot(0, j), (w << 16) | (w >> 16)) << j;
        ASSERT_EQ(slot(1, j), SimSampleWord(1, 1, j)) << j;
    }
    // Loading the other file has to clear the setting, not just add to it.
    load(kDefs);
    EXPECT_FALSE(m_drive.SwappedFloats());
}

namespace {

// Builds a complete read request. The sequence number comes back in the reply, so a test can match
// the two.
std::vector<uint8_t> request(uint8_t seq, int16_t ipa, uint8_t node = 0) {
    proto::Frame f;
    f.node = node;
    f.seq = seq;
    f.func = proto::kFuncReadPar;
    f.payload = proto::ReadParRequest(ipa);
    return proto::EncodeFrame(f);
}

} // namespace

// The shares are spread evenly, not drawn at random, so the test can name the exact requests:
// dropping half loses the second, fourth and sixth reply, and damaging a quarter hits the fourth.
TEST(SimServer, FaultsHitTheirShareOfReplies) {
    SimDrive drive;
    struct Row {
        const char* name;
        kym::sim::SimFaults faults;
        // One entry for each request, while `intact` has one for each reply that was sent; with
        // dropped replies the second list is shorter.
        std::vector<bool> answered; // per request
        std::vector<bool> intact;   // per reply sent
    };
    kym::sim::SimFaults drop;
    drop.dropShare = 0.5;
    kym::sim::SimFaults corrupt;
    corrupt.corruptShare = 0.25;
    kym::sim::SimFaults both;
    both.dropShare = 0.5;
    both.corruptShare = 0.5;
    kym::sim::SimFaults disconnect;
    disconnect.disconnectAfter = 3;
    const Row rows[] = {
        {"drop half", drop, {true, false, true, false, true, false}, {true, true, true}},
        {"corrupt a quarter", corrupt, {true, true, true, true, true}, {true, true, true, false, true}},
        // Corruption is spread over the replies that are sent, so equal shares do not fall
        // on the same replies: half are dropped, half of the rest arrive damaged.
        {"drop and corrupt half", both, {true, false, true, false, true, false, true, false}, {true, false, true, false}},
        {"disconnect after 3", disconnect, {true, true, true, false, false}, {true, true, true}},
    };
    for (const auto& r : rows) {
        // A new server for each row starts its counts at zero; the drive behind it can be shared
        // because the requests only read.
        kym::sim::SimServer server(drive, 0, r.faults);
        std::vector<bool> answered;
        std::vector<bool> intact;
        for (std::size_t k = 0; k < r.answered.size(); ++k) {
            std::vector<kym::sim::SimReply> out;
            // 21089 has a built-in number, so a drive without definitions answers it.
            const auto req = request(static_cast<uint8_t>(k), 21089);
            server.Feed(req.data(), req.size(), out);
            answered.push_back(!out.empty());
            for (const auto& rep : out) {
                proto::FrameParser p(proto::kSofReply);
                p.feed(rep.bytes.data(), rep.bytes.size());
                proto::Frame f;
                // A reply counts as intact only if its checksum holds and it answers this very
                // request.
                intact.push_back(p.next(f) == proto::FrameParser::Event::Frame && f.seq == k);
            }
        }
        EXPECT_EQ(answered, r.answered) << r.name;
        EXPECT_EQ(intact, r.intact) << r.name;
    }
}

// One server on node 5 gets four requests in a row: one refused by setting, one for another node,
// one damaged and one ordinary. The last shows that neither silence nor damage stops it from
// answering later.
TEST(SimServer, ChosenParameterErrorOtherNodesAndDamagedRequests) {
    SimDrive drive;
    kym::sim::SimFaults f;
    f.errorIpa = 21089;
    f.errorCode = proto::kErrWrongType;
    f.baud = 38400;
    kym::sim::SimServer server(drive, 5, f);
    std::vector<kym::sim::SimReply> out;
    auto req = request(1, 21089, 5);
    server.Feed(req.data(), req.size(), out);
    ASSERT_EQ(out.size(), 1u);
    // Byte 3 of a frame is the function, with a flag added for an error; byte 6 is the first of
    // the payload, here the error code.
    EXPECT_EQ(out[0].bytes[3], proto::kFuncReadPar | proto::kFuncErrorFlag);
    EXPECT_EQ(out[0].bytes[6], proto::kErrWrongType);
    // 10 request bytes and 9 reply bytes at 3840 bytes a second.
    EXPECT_EQ(out[0].delayUs, 19L * 10'000'000 / 38400);
    // Feed appends to the list, so the earlier reply has to go before silence can be checked.
    out.clear();
    req = request(2, 21090, 4); // another node: silence
    server.Feed(req.data(), req.size(), out);
    req = request(3, 21090, 5);
    // The bit is changed after the checksum was computed, so the two no longer agree.
    req[6] ^= 1;                // damaged: silence
    server.Feed(req.data(), req.size(), out);
    EXPECT_TRUE(out.empty());
    req = request(4, 21090, 5);
    server.Feed(req.data(), req.size(), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes[3], proto::kFuncReadPar);
}

TEST(SimTransport, InProcessDriveServesCDevComm) {
    // Has to come before Init, which looks up the transport named in the link string.
    kym::sim::RegisterSimTransport(kDefs);
    // The ini file lies in a folder that does not exist and cannot be made under /proc, so the
    // test does not depend on settings found on the machine.
    kym::CDevComm dev("/proc/kym-no-folder/ZuDevice.ini");
    dev.SetMsgOn(0);
    ASSERT_EQ(dev.Init("Vexo:0,200#SIM:,drop=0.5,disconnect=6,speed=1000"), 1) << dev.GetErrorText();
    dev.SetRetries(0); // each dropped reply shows as a failed call
    EXPECT_EQ(dev.GetPort(), 0);
    // From here the requests are counted: half the replies are dropped, so numbers 2, 4 and 6
    // fail, and after the sixth the drive disconnects. An added or removed call shifts all the
    // later outcomes.
    EXPECT_EQ(dev.GetParDWord(100), static_cast<int32_t>('T' | 'S' << 8 | 'T' << 16 | '1' << 24));
    EXPECT_TRUE(dev.GetSuccess());
    dev.GetParInt(101); // dropped
    EXPECT_FALSE(dev.GetSuccess());
    EXPECT_EQ(dev.GetError(), kym::DevError::Timeout);
    dev.SetParValue(21097, DevValue::UI2(64)); // works again
    EXPECT_TRUE(dev.GetSuccess()) << dev.GetErrorText();
    // A failed read returns 0, although 64 was stored just before; only the success flag tells the
    // two apart, and the next read gets the value.
    EXPECT_EQ(dev.GetParInt(21097), 0); // dropped
    EXPECT_EQ(dev.GetParInt(21097), 64);
    dev.GetParInt(21097); // sixth request: dropped, then the drive hangs up
    EXPECT_FALSE(dev.GetSuccess());
    // The drive is gone, so this is reported as a lost link and not as another timeout, and the
    // connection is no longer active.
    dev.GetParInt(21097);
    EXPECT_EQ(dev.GetError(), kym::DevError::LinkLost);
    EXPECT_EQ(dev.GetActive(), 0);

    kym::CDevComm bad("/proc/kym-no-folder/ZuDevice.ini");
    bad.SetMsgOn(0);
    EXPECT_EQ(bad.Init("Vexo:0,200#SIM:,warp=9"), 0);
    // An option that is not known makes Init fail, and the error text has to name it.
    EXPECT_NE(bad.GetErrorText().find("warp"), std::string::npos);
    EXPECT_EQ(bad.Init("Vexo:0,200#SIM:/no/such/drive.osc"), 0);
}

// The link's counts over a run against the simulated line faults, predicted reply by reply:
// every fourth reply dropped, every fourth of those sent damaged, each failed read repeated.
TEST(SimTransport, LinkStatisticsCountARunWithFaults) {
    kym::sim::RegisterSimTransport(kDefs);
    kym::CDevComm dev("/proc/kym-no-folder/ZuDevice.ini");
    dev.SetMsgOn(0);
    ASSERT_EQ(dev.Init("Vexo:0,60#SIM:,drop=0.25,corrupt=0.25,speed=1000"), 1) << dev.GetErrorText();
    dev.SetRetries(0); // the caller repeats: each fault shows as a call of its own
    const auto t0 = std::chrono::steady_clock::now();
    int answered = 0;
    std::vector<kym::DevError> outcomes;
    // Stops after eight good answers; the limit of 20 calls ends the loop if the link never
    // recovers.
    while (answered < 8 && outcomes.size() < 20) {
        dev.GetParValue(101);
        outcomes.push_back(dev.GetError());
        answered += dev.GetSuccess() ? 1 : 0;
    }
    // Taken before the counters are read, so it spans all the calls and is an upper limit for the
    // time spent on the line.
    const auto elapsedUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    using E = kym::DevError;
    // Requests 4, 8 and 12 lose their reply; the 4th and 8th replies sent (requests 5, 10) fail their CRC.
    EXPECT_EQ(outcomes, (std::vector<E>{E::None, E::None, E::None, E::Timeout, E::BadCrc, E::None, E::None, E::Timeout,
                                        E::None, E::BadCrc, E::None, E::Timeout, E::None}));
    const kym::DevLinkStats st = dev.GetStats();
    // Eight answers, three timeouts and two damaged replies make the thirteen requests.
    EXPECT_EQ(st.requests, 13u);
    EXPECT_EQ(st.replies, 8u);
    EXPECT_EQ(st.repeats, 5u) << "every request after a failed one asks the same";
    EXPECT_EQ(st.timeouts, 3u);
    EXPECT_EQ(st.crcErrors, 2u);
    EXPECT_EQ(st.foreignReplies, 0u);
    EXPECT_EQ(st.bytesSent, 13u * 10) << "8 bytes of frame and a 2-byte parameter number";
    EXPECT_EQ(st.bytesReceived, 10u * 11) << "the damaged replies arrive whole; a 2-byte value and its type";
    // The 60 in the link string is the time to wait for a reply, in milliseconds.
    EXPECT_GE(st.wireMicroseconds, 3u * 60'000) << "three waits for a reply that never came";
    EXPECT_LE(st.wireMicroseconds, static_cast<uint64_t>(elapsedUs));

    dev.ResetStats();
    EXPECT_EQ(dev.GetStats().requests, 0u);
    dev.GetParValue(101);
    // A reset clears the counts but keeps the link, so the next read is counted as the first.
    EXPECT_EQ(dev.GetStats().requests, 1u);
    ASSERT_EQ(dev.Init("Vexo:0,60#SIM:,speed=1000"), 1);
    EXPECT_EQ(dev.GetStats().requests, 0u) << "a new link starts its own counts";
}

// The sequence the oscilloscope control runs (set-up, trigger, session, read-back, arm,
// state polling, trigger window, memory read-out), with its value types, against the
// example drive in-process.
TEST(SimTransport, ControlSequenceOnTheExampleDrive) {
    kym::sim::RegisterSimTransport(KYM_EXAMPLE_DEFS);
    kym::CDevComm dev("/proc/kym-no-folder/ZuDevice.ini");
    dev.SetMsgOn(0);
    ASSERT_EQ(dev.Init("Vexo:0,1000#SIM:,speed=2000"), 1) << dev.GetErrorText();
    // Passes each value in the Variant type the control uses, so the drive's conversions are
    // tested along with the numbers.
    const auto write = [&](short ipa, kym::Variant v) {
        dev.SetPar(ipa, v);
        EXPECT_TRUE(dev.GetSuccess()) << ipa << ": " << dev.GetErrorText();
    };
    // Reads a parameter and converts it in place to the type the control expects; a negative
    // result from changeType means the conversion failed.
    const auto readAs = [&](short ipa, kym::VARTYPE vt) {
        kym::Variant v = dev.GetPar(ipa);
        EXPECT_TRUE(dev.GetSuccess()) << ipa << ": " << dev.GetErrorText();
        EXPECT_GE(v.changeType(vt), 0) << ipa << " does not convert to " << kym::varTypeName(vt);
        return v;
    };
    // Identity: name word, versions, memory image id.
    EXPECT_EQ(dev.GetParDWord(100), static_cast<int32_t>('V' | 'X' << 8 | 'D' << 16 | '1' << 24));
    EXPECT_EQ(dev.GetParInt(101), 3);
    EXPECT_EQ(dev.GetParInt(102), 12);
    EXPECT_EQ(readAs(110, kym::VT_R8).dblVal, 305419896.0);

    // Channels: SpeedRef (int16), Torque (float), Enabled (bit), AdcRaw (by address, int32).
    const int16_t signals[4] = {1, 5, 9, -1};
    const int types[4] = {1, 5, 6, 2};
    // Clears all four channels first, so the new selection does not mix with an old one while it
    // is written.
    for (short ch = 0; ch < 4; ++ch)
        write(static_cast<short>(21085 + ch), kym::Variant(int16_t{0}));
    // Address and type of the signal selected as -1; type 2 is int32.
    write(21300, kym::Variant(uint32_t{0x2000A100}));
    write(21306, kym::Variant(int16_t{2}));
    for (short ch = 0; ch < 4; ++ch)
        write(static_cast<short>(21085 + ch), kym::Variant(signals[ch]));
    // Rate 0 takes a sample at each tick, so below a sample's number is also its tick.
    write(21089, kym::Variant(uint16_t{0}));    // OSC_RATE
    write(21097, kym::Variant(uint16_t{8192})); // OSC_SAMPLE
    // Trigger on SpeedRef rising through 100 with 1000 samples before it.
    write(21090, kym::Variant(int16_t{0}));
    write(21090, kym::Variant(int16_t{1}));
    write(21091, kym::Variant(100.0f)); // the file's type for the level: float
    write(21093, kym::Variant(int16_t{1000}));
    write(21092, kym::Variant(uint16_t{1}));
    write(21101, kym::Variant(int32_t{42})); // OSC_SESSION

    // Read-back as the control converts it.
    EXPECT_EQ(readAs(21085, kym::VT_UI2).uiVal, 1);
    // Comes back as 65535 in the unsigned type; the cast restores the -1.
    EXPECT_EQ(static_cast<int16_t>(readAs(21088, kym::VT_UI2).uiVal), -1);
    EXPECT_EQ(readAs(21011, kym::VT_UI2).uiVal, 4);
    uint32_t addr[4];
    for (short ch = 0; ch < 4; ++ch) {
        // Each channel's parameters are four numbers apart: 21014 is the type of the first channel
        // and 21018 that of the second, with the memory address one higher.
        EXPECT_EQ(readAs(static_cast<short>(21014 + 4 * ch), kym::VT_I2).iVal, types[ch]);
        addr[ch] = readAs(static_cast<short>(21015 + 4 * ch), kym::VT_UI4).ulVal;
        EXPECT_NE(addr[ch], 0u);
        EXPECT_NE(addr[ch], 0xFFFFFFFFu);
    }
    EXPECT_EQ(readAs(21016 + 12, kym::VT_UI4).ulVal, 0x2000A100u); // OSC_ADDRD_CH4
    EXPECT_EQ(readAs(21091, kym::VT_R4).fltVal, 100.0f);
    EXPECT_EQ(readAs(21093, kym::VT_I2).iVal, 1000);
    EXPECT_EQ(readAs(21096, kym::VT_UI2).uiVal, 32768);
    // Granted in full: four channels share 32768 slots, which leaves exactly 8192 for each.
    EXPECT_EQ(readAs(21097, kym::VT_UI2).uiVal, 8192);
    EXPECT_EQ(readAs(21098, kym::VT_UI4).ulVal, 2500u);
    EXPECT_EQ(readAs(21101, kym::VT_I4).lVal, 42);

    // Arm, then poll as the control does until the drive reports the stop.
    write(21095, kym::Variant(int16_t{1}));
    readAs(21095, kym::VT_I2);
    const auto t0 = std::chrono::steady_clock::now();
    // The drive runs on its own clock here, not on one the test moves, so the end has to be waited
    // for.
    for (;;) {
        const int16_t arm = static_cast<int16_t>(dev.GetParInt(21095));
        // Has to come before the value is used: a failed read returns 0, which would look like a
        // finished capture.
        ASSERT_TRUE(dev.GetSuccess());
        if (arm == 0)
            break;
        ASSERT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << "never stopped";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(dev.GetParInt(21012), 0);
    // The trigger cannot fall earlier, as 1000 samples have to come before it.
    int64_t m = 1001; // the trigger sample, counted from the arming
    while (!(SimSampleValue(1, 1, m - 1) < 100.0 && SimSampleValue(1, 1, m) >= 100.0))
        ++m;
    const int64_t window = m - 1000;
    const int16_t endIdx = dev.GetParInt(21100);
    // Sample j is stored in slot j % 8192, so the oldest sample's slot follows from the window,
    // and the newest lies 8191 samples further on.
    EXPECT_EQ(dev.GetParInt(21099), window % 8192);
    EXPECT_EQ(endIdx, (window + 8191) % 8192);

    // Read-out in 200-byte packets with the file's memory read command (512).
    for (int ch = 0; ch < 4; ++ch) {
        std::vector<uint8_t> mem(8192 * 4);
        // 32768 bytes are 163 packets of 200 and a last one of 168, so the final count has to be
        // cut to what is left.
        for (std::size_t off = 0; off < mem.size(); off += 200) {
            const std::size_t n = std::min<std::size_t>(200, mem.size() - off);
            const uint32_t a = addr[ch] + static_cast<uint32_t>(off);
            // The high byte of the count can be 0 because a packet never asks for more than 200
            // bytes.
            const uint8_t req[7] = {2, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8),
                                    static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 24),
                                    static_cast<uint8_t>(n), 0};
            uint8_t reply[201];
            ASSERT_EQ(dev.Packet(512, req, 7, reply, static_cast<long>(n + 1)), 1) << dev.GetErrorText();
            // Copies the data alone; the status byte at the end of the reply would otherwise run
            // into the next packet's place, or past the buffer on the last one.
            std::memcpy(mem.data() + off, reply, n);
        }
        // Unwrapped from the oldest slot (end index + 1), sample k is window + k.
        for (int64_t k = 0; k < 8192; ++k) {
            uint32_t w;
            std::memcpy(&w, mem.data() + ((endIdx + 1 + k) % 8192) * 4, 4);
            ASSERT_EQ(w, SimSampleWord(signals[ch], types[ch], window + k)) << "channel " << ch << " sample " << k;
        }
    }
}
