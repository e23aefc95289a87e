// The memory reader and its progress dialog logic, through the manager, with a document
// whose packets a test scripts and the plain (no-Qt) message loop: request layout, packet
// sizes, the statuses, the pause before a repeated packet, and the end message.
#include "target/TargetTestSupport.h"

#include "platform/ui/PlainMessageLoop.h"
#include "target/DlgAcqProgress.h"
#include "target/OscMemReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace kym {
namespace {

// The byte at `address` of the scripted target memory.
uint8_t memoryByte(uint32_t address) { return uint8_t((address * 7u) ^ (address >> 8)); }

// One send as the document saw it. The request bytes are copied, so they can be compared after the
// reader has finished with its buffer.
struct Request {
    short cmd;
    std::vector<uint8_t> bytes;
    long replyLen;
};

// A document whose link is scripted: packets answer from memoryByte, the first `failures`
// packets fail (all of them with failAlways).
class PacketDoc : public COscDocIntf {
public:
    std::string DefinitionsPath() const override { return {}; }
    // Runs on the reader's thread. The request is recorded before the outcome is decided, so
    // failed sends count in `requests` too; the tests rely on this to count repeats.
    bool SendPacket(short cmd, const void* req, long reqLen, void* reply, long replyLen) override {
        std::lock_guard guard(LinkLock());
        const auto* r = static_cast<const uint8_t*>(req);
        requests.push_back({cmd, std::vector<uint8_t>(r, r + reqLen), replyLen});
        // fetch_sub returns the old value: with failures = 3 the calls see 3, 2 and 1 and fail,
        // and the fourth sees 0 and succeeds. After that the counter just goes negative. With
        // failAlways set the counter is not touched.
        if (failAlways || failures.fetch_sub(1) > 0) return false;
        uint32_t address = 0;
        // The address stands in bytes 1 to 4, lowest byte first: 00 00 01 20 gives 0x20010000.
        for (int k = 0; k < 4; ++k) address |= uint32_t(r[1 + k]) << (8 * k);
        auto* out = static_cast<uint8_t*>(reply);
        // The last reply byte is not data: a replyLen of 201 carries 200 memory bytes, and the
        // byte after them is set to 0 below.
        for (long k = 0; k + 1 < replyLen; ++k) out[k] = memoryByte(address + uint32_t(k));
        out[replyLen - 1] = 0;
        return true;
    }
    MessageWindow* NotifyWindow() override { return window; }

    std::vector<Request> requests; // the reader's thread writes, the test reads after it ended
    // Both switches are atomic because the test may flip them while the reader's thread is
    // sending.
    std::atomic<int> failures{0};
    std::atomic<bool> failAlways{false};
    MessageWindow* window = nullptr;
};

class Ends : public MessageHandler {
public:
    // Only records. finish() polls this list to learn that a run has ended.
    intptr_t onMessage(uint32_t msg, uintptr_t w, intptr_t l) override {
        messages.push_back({msg, w, l});
        return 0;
    }
    struct Message {
        uint32_t msg;
        uintptr_t w;
        intptr_t l;
    };
    std::vector<Message> messages;
};

class OscMemReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg.profile("[Settings]\nMemReadDelay=1\n");
        doc.window = &window;
        mng.SetDocument(&doc);
        ASSERT_TRUE(mng.NewAcquisition("A"));
        // The set-up belongs to the current acquisition, so NewAcquisition must have succeeded
        // before it is touched.
        OscSetup& s = setup();
        s.samples = 120; // 480 bytes a channel: packets of 200, 200 and 80
        s.numCh = 3;
        for (int c = 0; c < 3; ++c) s.chAddrM[c] = 0x20000000u + 0x10000u * uint32_t(c);
    }
    OscSetup& setup() { return mng.CurrentAcquisition()->Setup(); }
    // Pumps the loop until an end message is there, then stops the reader and returns its status.
    // A message left from an earlier run would end the wait at once, so a test with several runs
    // clears ends.messages between them.
    int finish() {
        EXPECT_TRUE(loop.runUntil([&] { return !ends.messages.empty(); }, 20000));
        return mng.StopMemRead(false);
    }
    // Builds each sample from four memory bytes, lowest address in the lowest byte. At base
    // 0x20000000 the first bytes are 00, 07, 0E and 15, so slot 0 is 0x150E0700.
    std::vector<uint32_t> expectedSlots(uint32_t base, int samples) const {
        std::vector<uint32_t> slots(std::size_t(samples), 0);
        for (int i = 0; i < samples; ++i)
            for (int k = 0; k < 4; ++k) slots[std::size_t(i)] |= uint32_t(memoryByte(base + uint32_t(4 * i + k))) << (8 * k);
        return slots;
    }

    // The order of the members matters: window refers to loop and ends, and mng is handed doc.
    // Members are destroyed in reverse, so mng goes first, while everything it was given still
    // exists.
    test::TempConfig cfg;
    PlainMessageLoop loop;
    Ends ends;
    PlainMessageWindow window{loop, &ends};
    PacketDoc doc;
    COscMng mng;
};

TEST_F(OscMemReaderTest, ReadsEveryChannelInPacketsOfAtMost200Bytes) {
    const std::string defs = cfg.write("d.osc", "OPT\tMEMRDCMD\t1\ta\tb\tc\td\nSIGN\t1\t1\tS\t\"\"\t\"\"\t1\t0\t0\t0\n");
    ASSERT_TRUE(mng.OpenDefinitions(defs));
    ASSERT_TRUE(mng.NewAcquisition("B")); // copies the set-up above
    ASSERT_TRUE(mng.StartMemRead());
    // A second start reports success but must not begin another run; the single end message and
    // the nine requests below confirm it.
    EXPECT_TRUE(mng.StartMemRead()) << "already running";
    ASSERT_NE(mng.MemReader(), nullptr);
    EXPECT_EQ(mng.MemReader()->Delay(), 1u);
    EXPECT_EQ(mng.MemReader()->Priority(), CWorkerThread::kAboveNormalPriority);
    EXPECT_EQ(mng.MemReader()->NotifyMessage(), 0x0401u);
    EXPECT_TRUE(mng.IsAcquisitionRunning());
    EXPECT_EQ(finish(), COscMemReader::kStatusDone);
    EXPECT_FALSE(mng.IsAcquisitionRunning());

    ASSERT_EQ(ends.messages.size(), 1u);
    EXPECT_EQ(ends.messages[0].msg, 0x0401u);
    EXPECT_EQ(ends.messages[0].w, 0u);
    EXPECT_EQ(ends.messages[0].l, 0);
    // Three channels of 480 bytes take three packets each.
    ASSERT_EQ(doc.requests.size(), 9u);
    const uint16_t sizes[] = {200, 200, 80};
    for (std::size_t i = 0; i < doc.requests.size(); ++i) {
        const Request& r = doc.requests[i];
        // Channels are read one after the other. For i = 4 this is channel index 1, second packet:
        // 0x20010000 + 200 = 0x200100C8.
        const uint32_t address = 0x20000000u + 0x10000u * uint32_t(i / 3) + 200u * uint32_t(i % 3);
        const uint16_t n = sizes[i % 3];
        EXPECT_EQ(r.cmd, 513);
        // Seven bytes: a leading 2, the address and then the length, both lowest byte first. A
        // length of 200 is sent as C8 00.
        EXPECT_EQ(r.bytes, (std::vector<uint8_t>{2, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
                                                 uint8_t(address >> 24), uint8_t(n), uint8_t(n >> 8)}))
            << i;
        EXPECT_EQ(r.replyLen, n + 1);
    }
    // Comparing whole channels also covers the joins between packets, at samples 50 and 100.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(mng.CurrentAcquisition()->Channel(c)->samples, expectedSlots(setup().chAddrM[c], 120)) << c;
}

TEST_F(OscMemReaderTest, AChannelWithoutAddressEndsWithStatus5AfterTheOthers) {
    // Both values count as no address. The channel is skipped without a packet, so two channels of
    // three packets leave six requests, and the run goes on to the last channel before it reports
    // the status.
    for (uint32_t bad : {kChAddrUnknown, 0u}) {
        ends.messages.clear();
        doc.requests.clear();
        setup().chAddrM[1] = bad;
        ASSERT_TRUE(mng.StartMemRead());
        EXPECT_EQ(finish(), COscMemReader::kStatusNoAddress) << bad;
        EXPECT_EQ(doc.requests.size(), 6u) << "channels 1 and 3 are read";
        EXPECT_EQ(mng.CurrentAcquisition()->Channel(2)->samples, expectedSlots(setup().chAddrM[2], 120));
        // The skipped channel still has its 120 slots, all zero.
        EXPECT_EQ(mng.CurrentAcquisition()->Channel(1)->samples, std::vector<uint32_t>(120, 0u));
    }
}

TEST_F(OscMemReaderTest, AFailingPacketIsRepeatedAfterThePauseUntilItSucceeds) {
    cfg.profile("[Settings]\nMemReadDelay=20\n");
    // Must be set before the start, so that the first packet is the one that fails.
    doc.failures = 3;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(mng.StartMemRead());
    EXPECT_EQ(finish(), COscMemReader::kStatusDone);
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(doc.requests.size(), 12u) << "nine packets, three of them sent again";
    // Requests 0 to 2 fail and request 3 is the send that succeeds, so all four carry the first
    // packet.
    EXPECT_EQ(doc.requests[0].bytes, doc.requests[3].bytes) << "the same packet";
    // Twelve sends, each after a pause of its own.
    EXPECT_GE(elapsed, std::chrono::milliseconds(12 * 20));
    EXPECT_EQ(mng.CurrentAcquisition()->Channel(0)->samples, expectedSlots(setup().chAddrM[0], 120));
}

TEST_F(OscMemReaderTest, CancelEndsTheRunWithItsStatus) {
    // While the link keeps failing: status 3, and the repeats came no faster than the pause.
    cfg.profile("[Settings]\nMemReadDelay=10\n");
    doc.failAlways = true;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(mng.StartMemRead());
    // Waiting for three repeats makes sure that the cancel meets a packet that is being repeated;
    // this is what separates status 3 from status 2.
    ASSERT_TRUE(loop.runUntil([&] { return mng.MemReader()->Repeats() >= 3; }, 20000));
    mng.ProgressDialog()->OnCancel();
    EXPECT_EQ(finish(), COscMemReader::kStatusCancelledRepeat);
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    // requests may be read here because finish() has stopped the reader. Each recorded send had
    // its own pause of 10 ms before it, failed ones included.
    EXPECT_GE(elapsed, std::chrono::milliseconds(10) * int(doc.requests.size()));
    EXPECT_EQ(ends.messages.size(), 1u);

    // Between packets: status 2.
    ends.messages.clear();
    doc.failAlways = false;
    // With a pause this long the reader is still waiting ahead of its first send when the cancel
    // comes, so no packet has failed and the status is the plain one.
    cfg.profile("[Settings]\nMemReadDelay=100000\n");
    ASSERT_TRUE(mng.StartMemRead());
    mng.ProgressDialog()->OnCancel();
    EXPECT_EQ(finish(), COscMemReader::kStatusCancelled);
}

TEST_F(OscMemReaderTest, QuietStopSendsNoEndMessage) {
    cfg.profile("[Settings]\nMemReadDelay=100000\n");
    ASSERT_TRUE(mng.StartMemRead());
    EXPECT_EQ(mng.StopMemRead(true), COscMemReader::kStatusCancelled);
    // With no reader left, the call still returns the status of the last run.
    EXPECT_EQ(mng.StopMemRead(true), COscMemReader::kStatusCancelled) << "no reader";
    // The condition never holds, so the loop runs for its full time and a message posted by
    // mistake would have the chance to arrive.
    loop.runUntil([] { return false; }, 50);
    EXPECT_TRUE(ends.messages.empty());
    // Closing the acquisition stops a running reader quietly.
    ASSERT_TRUE(mng.StartMemRead());
    mng.CloseCurrentAcquisition();
    EXPECT_FALSE(mng.IsAcquisitionRunning());
    loop.runUntil([] { return false; }, 50);
    EXPECT_TRUE(ends.messages.empty());
}

TEST(OscMemReader, WithoutChannelsOrDocumentNothingIsRead) {
    PacketDoc doc;
    AcquisitionRecord acq("");
    acq.RebuildChannels();
    // Each row leaves out one of the two things the reader needs. Start() succeeds in both cases;
    // the lack shows only in the status once the thread has ended.
    struct Row {
        COscDocIntf* doc;
        AcquisitionRecord* acq;
    } rows[] = {{nullptr, &acq}, {&doc, nullptr}};
    for (const Row& r : rows) {
        COscMemReader reader;
        reader.SetDocument(r.doc);
        reader.SetChannels(r.acq);
        reader.SetSamples(8);
        ASSERT_TRUE(reader.Start());
        // The status is final only after the thread has ended, so the wait comes first.
        reader.Wait();
        EXPECT_FALSE(reader.IsRunning());
        EXPECT_EQ(reader.GetStatus(), COscMemReader::kStatusNoData);
    }
    EXPECT_TRUE(doc.requests.empty());
}

// A window that remembers the timers asked of it.
class TimerLog : public PlainMessageWindow {
public:
    TimerLog(PlainMessageLoop& loop, MessageHandler* handler, std::vector<std::string>& log)
        : PlainMessageWindow(loop, handler), m_log(log) {}
    // Logs the call and then passes it on, so the timer really runs and the dialog still gets its
    // ticks.
    bool setTimer(unsigned id, unsigned periodMs) override {
        m_log.push_back("set " + std::to_string(id) + " " + std::to_string(periodMs));
        return PlainMessageWindow::setTimer(id, periodMs);
    }
    bool killTimer(unsigned id) override {
        m_log.push_back("kill " + std::to_string(id));
        return PlainMessageWindow::killTimer(id);
    }

private:
    // A reference to the test's own list, because the window is gone by the time the test looks
    // for its last "kill".
    std::vector<std::string>& m_log;
};

// Stands in for the widget and keeps what the dialog logic tells it. The cancel callback is
// stored, so a test can call it as a press of the button would.
class RecordingView : public AcqProgressView {
public:
    void Open(unsigned r, std::function<void()> c) override {
        range = r;
        cancel = std::move(c);
    }
    void SetPos(unsigned p) override { positions.push_back(p); }
    void SetNote(const std::string& n) override { notes.push_back(n); }
    unsigned range = 0;
    std::vector<std::string> notes;
    std::function<void()> cancel;
    std::vector<unsigned> positions;
};

TEST_F(OscMemReaderTest, ProgressDialogFollowsTheReaderEvery200Ms) {
    std::vector<std::string> timers;
    RecordingView* view = nullptr;
    SetAcqProgressPlatform({[&](MessageHandler* h) {
                                return std::unique_ptr<MessageWindow>(std::make_unique<TimerLog>(loop, h, timers));
                            },
                            [&] {
                                auto v = std::make_unique<RecordingView>();
                                // The dialog logic takes ownership of the view; the test keeps a
                                // plain pointer, which is good only while that dialog exists. Each
                                // start builds a new view and sets the pointer again.
                                view = v.get();
                                return std::unique_ptr<AcqProgressView>(std::move(v));
                            }});
    setup().numCh = 0; // read on four channels, while the bar's range is 0
    setup().chAddrM[3] = 0x20030000u;
    ASSERT_TRUE(mng.StartMemRead());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->range, 0u);
    EXPECT_EQ(mng.ProgressDialog()->Range(), 0u);
    EXPECT_EQ(timers, (std::vector<std::string>{"set 1 200"}));
    // The timer moves the bar to the reader's progress: all four channels in the end.
    ASSERT_TRUE(loop.runUntil([&] { return !view->positions.empty() && view->positions.back() == 480u; }, 20000));
    EXPECT_EQ(finish(), COscMemReader::kStatusDone);
    // Stopping the reader closes the dialog, which kills timer 1; no second "set" means that the
    // timer was started just once.
    EXPECT_EQ(timers, (std::vector<std::string>{"set 1 200", "kill 1"}));

    // Its Cancel stops the reader; the dialog stays until the stop.
    cfg.profile("[Settings]\nMemReadDelay=100000\n");
    setup().numCh = 2;
    ends.messages.clear();
    ASSERT_TRUE(mng.StartMemRead());
    EXPECT_EQ(view->range, 240u) << "numCh × samples";
    // Only asks the reader to stop. The dialog object goes in finish(), through StopMemRead, as
    // the checks around it show.
    view->cancel();
    EXPECT_TRUE(mng.MemReader()->IsCancelled());
    EXPECT_NE(mng.ProgressDialog(), nullptr);
    EXPECT_EQ(finish(), COscMemReader::kStatusCancelled);
    EXPECT_EQ(mng.ProgressDialog(), nullptr);
    // The factories refer to this test's local variables, so they are taken out before the test
    // returns.
    SetAcqProgressPlatform({});
}

// While a packet keeps failing on a working link the dialog says so under its text, and
// the note goes once the packet has come; Cancel stays the way out.
TEST_F(OscMemReaderTest, ProgressDialogSaysWhileAPacketKeepsFailing) {
    RecordingView* view = nullptr;
    SetAcqProgressPlatform({[&](MessageHandler* h) { return std::unique_ptr<MessageWindow>(std::make_unique<PlainMessageWindow>(loop, h)); },
                            [&] {
                                auto v = std::make_unique<RecordingView>();
                                view = v.get();
                                return std::unique_ptr<AcqProgressView>(std::move(v));
                            }});
    cfg.profile("[Settings]\nMemReadDelay=20\n");
    doc.failAlways = true;
    ASSERT_TRUE(mng.StartMemRead());
    ASSERT_TRUE(loop.runUntil([&] { return !view->notes.empty(); }, 20000));
    // The first note comes once the failure has lasted a whole second, not at the first failed
    // send. Packets are counted from 1 over the whole run: 3 channels × 3 packets = 9.
    EXPECT_EQ(view->notes[0], "No answer from the drive for 1 s \u2014 asking again (packet 1 of 9)");
    doc.failAlways = false;
    // An empty note is how the logic tells the view to take the text away.
    ASSERT_TRUE(loop.runUntil([&] { return view->notes.back().empty(); }, 20000)) << "the note stayed";
    EXPECT_EQ(finish(), COscMemReader::kStatusDone);

    ends.messages.clear();
    doc.failAlways = true;
    // The first view went with its dialog in finish(); the factory sets the pointer again during
    // the next start.
    view = nullptr;
    ASSERT_TRUE(mng.StartMemRead());
    ASSERT_TRUE(loop.runUntil([&] { return !view->notes.empty(); }, 20000));
    // The note shows that the packet is already being repeated, so the cancel must give the repeat
    // status.
    view->cancel();
    EXPECT_EQ(finish(), COscMemReader::kStatusCancelledRepeat);
    SetAcqProgressPlatform({});
}

} // namespace
} // namespace kym
