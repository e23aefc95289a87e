// CDevComm against a small in-test peer: a "TEST:" transport whose replies a responder
// makes from each request frame, so every fault of the link can be played exactly.
#include "device/DevComm.h"
#include "device/DevProtocol.h"
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace proto = kym::devproto;
using kym::CDevComm;
using kym::DevError;
using kym::DevValue;

namespace {

using Responder = std::function<std::vector<uint8_t>(const proto::Frame& req)>;

// The peer holds this mutex for the whole responder call, so a responder must not lock it or call
// setResponder: std::mutex is not recursive and the thread would block on itself.
std::mutex g_peerMutex;
// While this is empty, the peer answers with goodDrive.
Responder g_responder;
// goodDrive reads and writes this table, so a test can plant a value before a read or look here
// for what a write delivered.
std::map<int16_t, DevValue> g_params;
// Requests are recorded in order of arrival, before the responder runs, so an attempt that gets
// silence or a damaged answer is counted too.
std::vector<proto::Frame> g_requests;

// Builds the encoded answer to req, correct by default. The last three arguments each spoil one
// property: another node, a shifted sequence number, extra function bits. The sequence wraps in
// eight bits, so seqDelta -1 on request 0 gives 255.
std::vector<uint8_t> reply(const proto::Frame& req, std::vector<uint8_t> payload, uint8_t node = 0, int seqDelta = 0,
                           uint8_t funcOr = 0) {
    proto::Frame f;
    f.sof = proto::kSofReply;
    f.node = node;
    f.seq = static_cast<uint8_t>(req.seq + seqDelta);
    f.func = static_cast<uint8_t>(req.func | funcOr);
    f.payload = std::move(payload);
    return proto::EncodeFrame(f);
}

// A well-behaved drive: a parameter table, packets echoed back reversed.
std::vector<uint8_t> goodDrive(const proto::Frame& req) {
    // The parameter number travels low byte first and is signed: bytes 0xFE 0xFF make 0xFFFE,
    // which is -2. A payload too short to hold one counts as parameter 0.
    const int16_t ipa = req.payload.size() >= 2 ? static_cast<int16_t>(req.payload[0] | (req.payload[1] << 8)) : 0;
    if (req.func == proto::kFuncReadPar) {
        auto it = g_params.find(ipa);
        // An unknown parameter is still answered, with the error flag in the function byte and the
        // code as payload, so the caller sees a target error and not a timeout.
        if (it == g_params.end())
            return reply(req, {proto::kErrUnknownParameter}, 0, 0, proto::kFuncErrorFlag);
        std::vector<uint8_t> p;
        proto::EncodeValue(it->second, p);
        return reply(req, p);
    }
    // The encoded value follows the two bytes of the number. Storing the decoded DevValue keeps
    // its type, so tests can compare type and value together.
    if (req.func == proto::kFuncWritePar) {
        DevValue v;
        proto::DecodeValue(req.payload.data() + 2, req.payload.size() - 2, v);
        g_params[ipa] = v;
        return reply(req, {});
    }
    // Anything else is treated as a packet: bytes 0 and 1 hold the number, bytes 2 and 3 the
    // wanted reply length, low byte first, and the data starts at byte 4.
    const std::size_t replyLen = req.payload[2] | (req.payload[3] << 8);
    // Walking backwards and stopping four short of rend() reverses the data and leaves the header
    // out. The resize then cuts the result, or pads it with 0xEE, so the reply has exactly the
    // length asked for.
    std::vector<uint8_t> p(req.payload.rbegin(), req.payload.rend() - 4);
    p.resize(replyLen, 0xEE);
    return reply(req, p);
}

// The peer has no thread of its own: write parses the request, makes the answer at once and queues
// it in m_in, where the following reads find it. Both ends of the exchange therefore run in a
// fixed order.
class TestPeerLink : public kym::ByteLink {
public:
    bool write(const uint8_t* data, std::size_t size, int) override {
        // The parser is a member, so bytes of an unfinished request stay in it until a later write
        // brings the rest. The loop answers each complete frame found in one write.
        m_parser.feed(data, size);
        proto::Frame f;
        while (m_parser.next(f) == proto::FrameParser::Event::Frame) {
            std::lock_guard lock(g_peerMutex);
            g_requests.push_back(f);
            // goodDrive touches g_params, so it has to run under the lock taken above.
            auto bytes = g_responder ? g_responder(f) : goodDrive(f);
            m_in.insert(m_in.end(), bytes.begin(), bytes.end());
        }
        return true;
    }
    long read(uint8_t* data, std::size_t size, int timeoutMs) override {
        // With nothing queued the read sleeps its full timeout and returns 0, as a silent line
        // would. Tests that measure time or play lost replies depend on this real wait.
        if (m_in.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
        // Hands out no more than the caller has room for; the remainder stays queued for the next
        // read, so a frame may arrive in several pieces.
        const std::size_t n = std::min(size, m_in.size());
        std::copy(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(n), data);
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<long>(n);
    }
    // Stale bytes from earlier exchanges stay queued on purpose: the link must cope.
    void discardInput() override {}
    bool isOpen() const override { return true; }
    std::string lastError() const override { return {}; }
    // The sequence number of this link is stored under this key;
    // TheStoreIsAheadOfEveryRequestOnTheLine looks it up by the same text.
    std::string portKey() const override { return "test-port"; }

private:
    // Set to the start byte of requests, whereas reply() marks its frames with kSofReply.
    proto::FrameParser m_parser{proto::kSofRequest};
    std::deque<uint8_t> m_in;
};

// Gives each test its own folder for the settings store and a fresh peer state. The store
// remembers configuration strings and sequence numbers, so a shared one would carry results from
// one test into the next.
class DevCommTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each Init on "TEST:" gets a new TestPeerLink with an empty parser and queue, while the
        // parameter table, the request list and the responder are globals that live on between
        // devices.
        kym::RegisterTransport("TEST", [](const std::string&, int) -> kym::OpenedLink {
            return {std::make_unique<TestPeerLink>(), kym::Status::Ok()};
        });
        // The process id together with the test name keeps runs that go on at the same time out of
        // each other's folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("kym-devcomm-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        std::lock_guard lock(g_peerMutex);
        // The globals outlive a test, and a responder left behind may hold references to locals
        // that are gone, so they are reset before a device is opened.
        g_responder = nullptr;
        g_requests.clear();
        // The values sit where conversions go wrong: negative numbers, unsigned values with all
        // bits set and a fraction.
        g_params = {{1, DevValue::I2(-5)}, {2, DevValue::UI4(0xFFFFFFFFu)}, {3, DevValue::R4(2.75f)},
                    {4, DevValue::UI2(65535)}, {5, DevValue::I1(-1)}};
    }
    void TearDown() override {
        // The overload with an error_code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    void setResponder(Responder r) {
        std::lock_guard lock(g_peerMutex);
        g_responder = std::move(r);
    }
    // Opens a device on the fixture's store; devices opened in one test share that file. Messages
    // are switched off before Init so a failure is not shown. The check is an EXPECT because a
    // fatal assertion can return only from a void function, so after a failed Init the device is
    // still handed back.
    std::unique_ptr<CDevComm> open(const std::string& conf = "Vexo:0,200#TEST:") {
        auto dev = std::make_unique<CDevComm>((m_dir / "ZuDevice.ini").string());
        dev->SetMsgOn(0);
        EXPECT_EQ(dev->Init(conf.c_str()), 1) << dev->GetErrorText();
        return dev;
    }
    std::filesystem::path m_dir;
};

} // namespace

TEST_F(DevCommTest, ReadsKeepTheTargetTypeAndConvert) {
    auto dev = open();
    EXPECT_EQ(dev->GetParValue(1), DevValue::I2(-5));
    EXPECT_TRUE(dev->GetSuccess());
    EXPECT_EQ(dev->GetParValue(3).vt, kym::DEV_VT_R4);
    struct Row {
        short ipa;
        short asInt;
        int32_t asDWord;
        float asFloat;
    };
    // Narrower reads keep the low bits: UI4 0xFFFFFFFF gives -1 as short and as 32 bits, while UI2
    // 65535 gives -1 as short but 65535 in 32 bits. A float loses its fraction, 2.75 to 2. The
    // float column shows that unsigned values are not taken as negative.
    const Row rows[] = {
        {1, -5, -5, -5.0f},
        {2, -1, -1, 4294967295.0f},
        {3, 2, 2, 2.75f},
        {4, -1, 65535, 65535.0f},
        {5, -1, -1, -1.0f},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(dev->GetParInt(r.ipa), r.asInt) << r.ipa;
        EXPECT_EQ(dev->GetParDWord(r.ipa), r.asDWord) << r.ipa;
        EXPECT_EQ(dev->GetParFloat(r.ipa), r.asFloat) << r.ipa;
        EXPECT_TRUE(dev->GetSuccess()) << r.ipa;
    }
}

TEST_F(DevCommTest, WritesSendTheValueWithItsType) {
    auto dev = open();
    dev->SetParValue(10, DevValue::UI2(40000));
    EXPECT_TRUE(dev->GetSuccess());
    // The 32-bit setter sends a signed I4, whatever type the drive may hold for that number.
    dev->SetParDWord(11, -7);
    EXPECT_TRUE(dev->GetSuccess());
    EXPECT_EQ(g_params[10], DevValue::UI2(40000));
    EXPECT_EQ(g_params[11], DevValue::I4(-7));
    // An empty value has no type to send, so the call is refused as a bad argument.
    dev->SetParValue(12, DevValue{});
    EXPECT_FALSE(dev->GetSuccess());
    EXPECT_EQ(dev->GetError(), DevError::BadArgument);
}

TEST_F(DevCommTest, PacketCarriesRequestAndExactReplyLength) {
    auto dev = open();
    const uint8_t req[7] = {2, 0x00, 0x10, 0x00, 0x20, 4, 0};
    uint8_t rep[5] = {};
    ASSERT_EQ(dev->Packet(512, req, 7, rep, 5), 1) << dev->GetErrorText();
    // The seven bytes reversed are 0, 4, 0x20, 0, 0x10, 0, 2; the peer cuts them to the five asked
    // for.
    const uint8_t expected[5] = {0, 4, 0x20, 0x00, 0x10};
    EXPECT_EQ(std::memcmp(rep, expected, 5), 0);
    ASSERT_FALSE(g_requests.empty());
    // 512 is 0x0200, so the low byte 0x00 goes first and 0x02 second.
    EXPECT_EQ(g_requests.back().payload[0], 0x00);
    EXPECT_EQ(g_requests.back().payload[1], 0x02);

    // Three bytes arrive where five were asked for. The frame itself is sound, yet the call fails,
    // because a packet reply must have exactly the requested length.
    setResponder([](const proto::Frame& r) { return reply(r, {1, 2, 3}); });
    EXPECT_EQ(dev->Packet(512, req, 7, rep, 5), 0);
    EXPECT_EQ(dev->GetError(), DevError::BadReply);
    // A negative request size and a reply length of zero are both refused as bad arguments.
    EXPECT_EQ(dev->Packet(512, req, -1, rep, 5), 0);
    EXPECT_EQ(dev->GetError(), DevError::BadArgument);
    EXPECT_EQ(dev->Packet(512, req, 7, rep, 0), 0);
    EXPECT_EQ(dev->GetError(), DevError::BadArgument);
}

TEST_F(DevCommTest, AFailedCallFailsAloneAndTheNextOneWorks) {
    struct Row {
        const char* name;
        Responder responder;
        DevError error;
    };
    // Flips one bit near the end of a good answer. The length stays the same, so the frame arrives
    // complete and fails on its checksum instead of timing out.
    const auto damaged = [](const proto::Frame& r) {
        auto v = goodDrive(r);
        v[v.size() - 3] ^= 0x40;
        return v;
    };
    // A reply with the wrong number or function is skipped and the wait goes on, so those rows end
    // in Timeout, as does a frame that never completes. A reply from node 9, a payload too short
    // for its type and a refusal by the drive are reported as what they are.
    const Row rows[] = {
        {"silence", [](const proto::Frame&) { return std::vector<uint8_t>{}; }, DevError::Timeout},
        {"bad CRC", damaged, DevError::BadCrc},
        {"other node", [](const proto::Frame& r) { return reply(r, {2, 1, 0}, 9); }, DevError::WrongNode},
        {"half a frame", [](const proto::Frame& r) {
             auto v = goodDrive(r);
             v.resize(v.size() / 2);
             return v;
         }, DevError::Timeout},
        {"only a stale reply", [](const proto::Frame& r) { return reply(r, {2, 1, 0}, 0, -1); }, DevError::Timeout},
        // This number with another function answers a request of an earlier run.
        {"only a reply of another function", [](const proto::Frame& r) {
             proto::Frame f = r;
             f.func = proto::kFuncPacket;
             return reply(f, {});
         }, DevError::Timeout},
        {"short value", [](const proto::Frame& r) { return reply(r, {2, 1}); }, DevError::BadReply},
        {"target error", [](const proto::Frame& r) { return reply(r, {proto::kErrReadOnly}, 0, 0, 0x80); },
         DevError::TargetError},
    };
    for (const auto& row : rows) {
        // Room for a loaded machine, yet a call that waited twice its timeout still shows.
        auto dev = open("Vexo:0,400#TEST:");
        dev->SetRetries(0); // one attempt: each fault shows as itself
        setResponder(row.responder);
        // The steady clock is not moved by changes of the system time, so the measured span holds.
        const auto t0 = std::chrono::steady_clock::now();
        const DevValue v = dev->GetParValue(1);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_FALSE(dev->GetSuccess()) << row.name;
        EXPECT_TRUE(v.empty()) << row.name;
        EXPECT_EQ(dev->GetError(), row.error) << row.name << ": " << dev->GetErrorText();
        // The limit is 750 ms, below the 800 ms that two full waits of 400 would take.
        EXPECT_LT(ms, 400 + 350) << row.name << " blocked past its timeout";
        // The good drive returns on the same device without a new Init. Whatever the fault left in
        // the link must not be taken for the answer to this second read.
        setResponder(nullptr);
        EXPECT_EQ(dev->GetParValue(1), DevValue::I2(-5)) << row.name << ": " << dev->GetErrorText();
        EXPECT_TRUE(dev->GetSuccess()) << row.name << " left the stream out of step";
    }
}

TEST_F(DevCommTest, LateAndNoisyRepliesAreSortedOut) {
    auto dev = open();
    // One write brings two foreign frames, loose bytes and then the real answer, all in a single
    // stream. The link has to find the last frame by its number and function.
    setResponder([](const proto::Frame& r) {
        auto out = reply(r, {2, 9, 9}, 0, -1); // the answer to an earlier request
        proto::Frame other = r;                // and one of another run, with our number
        other.func = proto::kFuncPacket;
        const auto late = reply(other, {1, 2, 3});
        out.insert(out.end(), late.begin(), late.end());
        const std::vector<uint8_t> noise = {0x00, 0x5A, 0x5A, 0xFF};
        out.insert(out.end(), noise.begin(), noise.end());
        auto good = goodDrive(r);
        out.insert(out.end(), good.begin(), good.end());
        return out;
    });
    EXPECT_EQ(dev->GetParValue(3), DevValue::R4(2.75f));
    EXPECT_TRUE(dev->GetSuccess()) << dev->GetErrorText();
    // The two complete foreign frames are counted, while the loose noise bytes are not.
    EXPECT_EQ(dev->GetStats().foreignReplies, 2u);
}

TEST_F(DevCommTest, ConfigChangesWhatIsReportedNotTheOpenLink) {
    auto dev = open("Vexo:0,200#TEST:");
    EXPECT_EQ(dev->GetAddress(), 0);
    // The dialog is replaced by a function that accepts at once with another node, timeout and
    // port.
    kym::SetDevConfigDialog([](const std::string&, std::string& chosen) {
        chosen = "Vexo:7,300#COM:3,9600,E,8,1";
        return true;
    });
    ASSERT_EQ(dev->Config(), 1);
    kym::SetDevConfigDialog(nullptr);
    EXPECT_EQ(dev->GetConfString(), "Vexo:7,300#COM:3,9600,E,8,1");
    EXPECT_EQ(dev->GetAddress(), 7);
    EXPECT_EQ(dev->GetPort(), 3);
    EXPECT_EQ(dev->GetParValue(1), DevValue::I2(-5)) << "the open link keeps its node until the next Init";
    // GetAddress now says 7, but the request still went to node 0, the one the link was opened
    // with.
    EXPECT_EQ(g_requests.back().node, 0);
}

// A host that never answers the connection (a listener whose queue is full drops the
// handshake) fails the open after the configuration's timeout, not after a fixed one.
TEST_F(DevCommTest, TcpConnectWaitsTheReplyTimeout) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one; getsockname below reads back which.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing ever calls accept, so connections stay in the shortest queue that can be asked for.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> queued;
    // Eight connections are more than the queue holds. They are non-blocking because those that
    // find it full would otherwise hang here.
    for (int k = 0; k < 8; ++k) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        queued.push_back(c);
    }
    const std::string conf = "Vexo:0,300#TCP:127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    // Built by hand because open() expects Init to succeed.
    CDevComm dev((m_dir / "ZuDevice.ini").string());
    dev.SetMsgOn(0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dev.Init(conf.c_str()), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(dev.GetError(), DevError::OpenFailed) << dev.GetErrorText();
    // The configured timeout is 300 ms. The lower bound leaves 50 ms for timer slack and shows
    // that the connection was really waited for, not refused at once; the upper one catches a much
    // longer fixed wait.
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 1500) << dev.GetErrorText();
    for (int c : queued) ::close(c);
    ::close(listener);
}

TEST_F(DevCommTest, TargetErrorsCarryTheirCode) {
    auto dev = open();
    // 99 is not in the table, so goodDrive answers with the error flag and kErrUnknownParameter.
    dev->GetParValue(99);
    EXPECT_FALSE(dev->GetSuccess());
    EXPECT_EQ(dev->GetError(), DevError::TargetError);
    EXPECT_EQ(dev->GetTargetError(), proto::kErrUnknownParameter);
    // The code is also put into words, so the message can be read without a table of codes.
    EXPECT_NE(dev->GetErrorText().find("unknown parameter"), std::string::npos);
}

// -1 is the number of a command nothing defines: it fails in the library even when the
// drive would answer 0xFFFF.
TEST_F(DevCommTest, ParameterMinusOneFailsWithoutReachingTheDrive) {
    g_params[-1] = DevValue::I2(7);
    auto dev = open();
    const std::size_t sent = g_requests.size();
    EXPECT_TRUE(dev->GetPar(-1).isEmpty());
    EXPECT_FALSE(dev->GetSuccess());
    EXPECT_EQ(dev->GetError(), DevError::BadArgument);
    EXPECT_EQ(dev->GetParInt(-1), 0);
    EXPECT_FALSE(dev->GetSuccess());
    dev->SetPar(-1, kym::Variant(int16_t{1}));
    EXPECT_FALSE(dev->GetSuccess());
    dev->SetParDWord(-1, 1);
    EXPECT_FALSE(dev->GetSuccess());
    // None of the four calls above added a request.
    EXPECT_EQ(g_requests.size(), sent);
    // -2 is sent but is not in the table. The drive refuses it, the value comes back empty, and
    // the request count grows by just one because a refusal is not repeated.
    EXPECT_EQ(dev->GetParValue(-2), DevValue{}) << "other negative numbers travel";
    EXPECT_EQ(g_requests.size(), sent + 1);
    // -2 is 0xFFFE, so its low byte 0xFE leads.
    EXPECT_EQ(g_requests.back().payload[0], 0xFE);
}

TEST_F(DevCommTest, InitValidatesAndReportsThePort) {
    struct Row {
        const char* conf;
        int init;
        short port;
        DevError error;
    };
    // The port number is reported when the string is valid and names a COM number, even if opening
    // fails: COM:3 gives 3. A string refused by the parser gives 0, although it names COM:1, and
    // so do device paths and the other transports.
    const Row rows[] = {
        {"Vexo:0,200#TEST:", 1, 0, DevError::None},
        {"Vexo:0,200#COM:1,38400,N,8,9", 0, 0, DevError::BadConfig},
        {"Vexo:0,200#COM:3,38400,N,8,1", 0, 3, DevError::OpenFailed},
        {"Vexo:0,200#COM:/dev/kym-no-such-port,38400,N,8,1", 0, 0, DevError::OpenFailed},
        {"Vexo:0,200#NOPE:", 0, 0, DevError::OpenFailed},
        {"Vexo:0,200#TCP:127.0.0.1:1", 0, 0, DevError::OpenFailed},
    };
    for (const auto& r : rows) {
        CDevComm dev((m_dir / "ZuDevice.ini").string());
        dev.SetMsgOn(0);
        // COM3 is mapped to a path that does not exist, so its row fails to open even on a machine
        // with a real third port. The refused string never gets as far as a port and needs no
        // mapping.
        if (r.error == DevError::OpenFailed || r.init)
            kym::WritePrivateProfileString("Ports", "COM3", "/dev/kym-no-such-port", (m_dir / "ZuDevice.ini").c_str());
        EXPECT_EQ(dev.Init(r.conf), r.init) << r.conf;
        EXPECT_EQ(dev.GetActive(), r.init) << r.conf;
        EXPECT_EQ(dev.GetPort(), r.port) << r.conf;
        EXPECT_EQ(dev.GetError(), r.error) << r.conf << ": " << dev.GetErrorText();
        if (!r.init) {
            // After a failed Init, calls fail with NotOpen, which replaces the error Init had
            // left.
            dev.GetParValue(1);
            EXPECT_FALSE(dev.GetSuccess()) << r.conf;
            EXPECT_EQ(dev.GetError(), DevError::NotOpen) << r.conf;
        }
    }
}

TEST_F(DevCommTest, SetMsgOnZeroSilencesTheLibrary) {
    std::vector<std::string> shown;
    // The handler refers to the local vector, so it is taken out again at the end of the test.
    kym::SetDevMessageHandler([&](const std::string& text) { shown.push_back(text); });
    CDevComm dev((m_dir / "ZuDevice.ini").string());
    EXPECT_EQ(dev.Init("Vexo:0,200#COM:1,38400,N,8,9"), 0);
    // Messages are on by default, and the failed Init shows exactly one.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("stop bits"), std::string::npos) << shown[0];
    dev.SetMsgOn(0);
    EXPECT_EQ(dev.Init("Vexo:0,200#NOPE:"), 0);
    // The second failure, with messages off, adds nothing to the list.
    EXPECT_EQ(shown.size(), 1u);
    kym::SetDevMessageHandler(nullptr);
}

TEST_F(DevCommTest, DeviceManagerMapsPortsAndRemembersTheString) {
    const std::string store = (m_dir / "ZuDevice.ini").string();
    kym::DevManager mng(store);
    EXPECT_TRUE(mng.Available());
    // Without a mapping, COM numbers count from 1 and ttyS names from 0, so COM1 is ttyS0 and COM3
    // is ttyS2.
    EXPECT_EQ(mng.PortPath(1), "/dev/ttyS0");
    EXPECT_EQ(mng.PortPath(3), "/dev/ttyS2");
    ASSERT_TRUE(mng.MapPort(3, "/dev/serial/by-id/usb-Maker_Adapter_42-if00-port0"));
    EXPECT_EQ(mng.PortPath(3), "/dev/serial/by-id/usb-Maker_Adapter_42-if00-port0");

    auto dev = open("Vexo:3,200#TEST:");
    EXPECT_TRUE(dev->DevMngOk());
    // The manager was made before this device, yet sees the string its Init stored, because both
    // work on the same file.
    EXPECT_EQ(mng.LastConfString(), "Vexo:3,200#TEST:");
    EXPECT_EQ(dev->GetAddress(), 3);
    // An empty string reopens what was remembered.
    CDevComm again(store);
    EXPECT_EQ(again.Init(""), 1);
    EXPECT_EQ(again.GetConfString(), "Vexo:3,200#TEST:");

    // What is already stored is not written again: the file stays the same file.
    struct stat before{}, after{};
    ASSERT_EQ(::stat(store.c_str(), &before), 0);
    auto third = open("Vexo:3,200#TEST:");
    EXPECT_TRUE(mng.MapPort(3, "/dev/serial/by-id/usb-Maker_Adapter_42-if00-port0"));
    // Port 4 has no mapping, so clearing it changes nothing; it reports success without a write.
    EXPECT_TRUE(mng.MapPort(4, ""));
    ASSERT_EQ(::stat(store.c_str(), &after), 0);
    // A real write replaces the file and gives it a new inode, as the last step of this sequence
    // shows. An equal inode and modification time mean that no write took place.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_TRUE(mng.RememberConfString("Vexo:4,200#TEST:"));
    ASSERT_EQ(::stat(store.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);

    // No folder can be created under /proc, so a store there is not available, even for root.
    EXPECT_FALSE(kym::DevManager("/proc/kym-no-folder/ZuDevice.ini").Available());
}

TEST_F(DevCommTest, FallbackProfileSuppliesTheConfiguration) {
    const std::string ini = (m_dir / "Kymoris.ini").string();
    ASSERT_TRUE(kym::WritePrivateProfileString("ZuDevice", "ConfString", "Vexo:2,300#TEST:", ini.c_str()));
    // With no usable store, the device depends on what Init is given.
    CDevComm dev("/proc/kym-no-folder/ZuDevice.ini");
    EXPECT_FALSE(dev.DevMngOk());
    // Init receives the path of a profile instead of a configuration string and takes ConfString
    // from its ZuDevice section.
    EXPECT_EQ(dev.Init(ini.c_str()), 1) << dev.GetErrorText();
    EXPECT_EQ(dev.GetConfString(), "Vexo:2,300#TEST:");
    EXPECT_EQ(dev.GetAddress(), 2);
}

TEST_F(DevCommTest, ConfigUsesTheDialogWhenThereIsOne) {
    auto dev = open();
    // With no dialog installed, Config returns 0 and leaves the string as it was.
    kym::SetDevConfigDialog(nullptr);
    EXPECT_EQ(dev->Config(), 0);
    EXPECT_EQ(dev->GetConfString(), "Vexo:0,200#TEST:");
    std::string shown;
    kym::SetDevConfigDialog([&](const std::string& current, std::string& chosen) {
        shown = current;
        chosen = "Vexo:4,500#COM:/dev/ttyUSB1,115200,n,8,1";
        return true;
    });
    EXPECT_EQ(dev->Config(), 1);
    EXPECT_EQ(shown, "Vexo:0,200#TEST:");
    // The chosen string is stored in its canonical form: the parity was given as n and is reported
    // as N.
    EXPECT_EQ(dev->GetConfString(), "Vexo:4,500#COM:/dev/ttyUSB1,115200,N,8,1");
    // A dialog that accepts with unusable text counts as a failure, and the previous configuration
    // stays.
    kym::SetDevConfigDialog([](const std::string&, std::string& chosen) {
        chosen = "not a configuration";
        return true;
    });
    EXPECT_EQ(dev->Config(), 0);
    EXPECT_EQ(dev->GetConfString(), "Vexo:4,500#COM:/dev/ttyUSB1,115200,N,8,1");
    kym::SetDevConfigDialog(nullptr);
}

TEST_F(DevCommTest, TwoThreadsUnderTheCallersLockShareOneLink) {
    auto dev = open();
    std::recursive_mutex linkLock;
    std::atomic<int> failures{0};
    const auto worker = [&](short ipa) {
        for (int k = 0; k < 200; ++k) {
            // The lock covers the read and the GetSuccess after it. The result belongs to the
            // device's latest call, so releasing the lock in between would let the other thread's
            // call overwrite it.
            std::lock_guard lock(linkLock);
            dev->GetParValue(ipa);
            if (!dev->GetSuccess())
                ++failures;
        }
    };
    std::thread a(worker, 1);
    std::thread b(worker, 3);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(DevCommTest, VariantsCrossTheInterface) {
    auto dev = open();
    kym::Variant v = dev->GetPar(1);
    EXPECT_EQ(v.vt, kym::VT_I2);
    EXPECT_EQ(v.iVal, -5);
    v = dev->GetPar(3);
    EXPECT_EQ(v.vt, kym::VT_R4);
    EXPECT_EQ(v.fltVal, 2.75f);
    v = dev->GetPar(99);
    EXPECT_FALSE(dev->GetSuccess());
    EXPECT_TRUE(v.isEmpty());

    struct Row {
        const char* name;
        kym::Variant value;
        bool ok;
        DevValue sent;
    };
    // The by-reference row stores a pointer to this variable, so it has to live as long as the
    // rows do.
    int16_t byRef = 321;
    kym::Variant asInt;
    // INT has a type tag of its own but travels as I4, as the table expects.
    asInt.vt = kym::VT_INT;
    asInt.intVal = -9;
    const Row rows[] = {
        {"I2", kym::Variant(static_cast<int16_t>(-3)), true, DevValue::I2(-3)},
        {"UI4", kym::Variant(static_cast<uint32_t>(0x80000000u)), true, DevValue::UI4(0x80000000u)},
        {"BOOL", kym::Variant(true), true, DevValue::Bool(true)},
        {"INT", asInt, true, DevValue::I4(-9)},
        {"by reference", kym::Variant::byRef(&byRef), true, DevValue::I2(321)},
        {"text", kym::Variant("12"), false, {}},
        {"empty", kym::Variant(), false, {}},
    };
    for (const auto& r : rows) {
        // The entry is removed first, so a value written by the previous row cannot pass for this
        // one's, and a refused value shows as an entry that is still missing.
        g_params.erase(20);
        dev->SetPar(20, r.value);
        EXPECT_EQ(dev->GetSuccess() != 0, r.ok) << r.name;
        if (r.ok) {
            EXPECT_EQ(g_params[20], r.sent) << r.name;
        } else {
            EXPECT_EQ(dev->GetError(), DevError::BadArgument) << r.name;
            EXPECT_EQ(g_params.count(20), 0u) << r.name;
        }
    }
}

TEST_F(DevCommTest, TheStoreKeepsTheSequenceOfTheLatestPorts) {
    kym::DevManager store((m_dir / "ZuDevice.ini").string());
    // -1 means that nothing is stored for the port; it cannot be mistaken for a sequence number,
    // which lies between 0 and 255.
    EXPECT_EQ(store.NextSequence("/dev/ttyUSB0"), -1);
    ASSERT_TRUE(store.RememberNextSequence("/dev/ttyUSB0", 300));
    // Only the low eight bits are kept: 300 becomes 44.
    EXPECT_EQ(store.NextSequence("/dev/ttyUSB0"), 300 & 0xFF);
    ASSERT_TRUE(store.RememberNextSequence("[::1]:5000", 7)); // no key or section syntax leaks
    EXPECT_EQ(store.NextSequence("[::1]:5000"), 7);
    // With the two ports above this makes 42 entries for 32 places. The ten oldest go: those two
    // and 40000 to 40007, so 40008 is the oldest one left.
    for (int p = 0; p < 40; ++p) ASSERT_TRUE(store.RememberNextSequence("127.0.0.1:" + std::to_string(40000 + p), p));
    const auto keys = kym::ProfileKeys(store.File(), "Sequence");
    EXPECT_EQ(keys.size(), 32u);
    EXPECT_EQ(store.NextSequence("/dev/ttyUSB0"), -1) << "the ports used first went first";
    EXPECT_EQ(store.NextSequence("127.0.0.1:40039"), 39);
    EXPECT_EQ(store.NextSequence("127.0.0.1:40008"), 8);
    EXPECT_EQ(store.NextSequence("127.0.0.1:40007"), -1);
}

// A request that got no usable answer goes out again, each time with a number of its own,
// up to the configured repeats; what the drive said is never asked again.
TEST_F(DevCommTest, RequestsAreRepeatedUpToTheSetting) {
    const auto silent = [](const proto::Frame&) { return std::vector<uint8_t>{}; };
    const auto damaged = [](const proto::Frame& r) {
        auto v = goodDrive(r);
        v[v.size() - 3] ^= 0x40;
        return v;
    };
    const auto otherNode = [](const proto::Frame& r) { return reply(r, {2, 1, 0}, 9); };
    const auto refused = [](const proto::Frame& r) { return reply(r, {proto::kErrReadOnly}, 0, 0, 0x80); };
    struct Row {
        const char* name;
        Responder fault;
        int faultyAttempts; // attempts that get the fault before the drive answers well
        int retries;
        bool ok;
        // Requests expected on the line, the first attempt included.
        uint64_t requests;
    };
    // With three repeats a call has four attempts, so three lost replies still succeed and four do
    // not. A refusal is an answer, so it ends the call after one request even though three repeats
    // are allowed.
    const Row rows[] = {
        {"one lost reply", silent, 1, 3, true, 2},
        {"three lost replies", silent, 3, 3, true, 4},
        {"four lost replies", silent, 4, 3, false, 4},
        {"a damaged reply", damaged, 2, 3, true, 3},
        {"another node", otherNode, 1, 3, true, 2},
        {"no repeats", silent, 1, 0, false, 1},
        {"the drive refuses", refused, 1, 3, false, 1},
    };
    for (const auto& row : rows) {
        // The timeout is short because each silent attempt waits it out: four of them take about
        // 240 ms.
        auto dev = open("Vexo:0,60#TEST:");
        dev->SetRetries(row.retries);
        // std::function copies its lambda, so the counter is shared through a pointer and counts
        // the same attempts in each copy.
        auto attempts = std::make_shared<int>(0);
        setResponder([&row, attempts](const proto::Frame& r) {
            return (*attempts)++ < row.faultyAttempts ? row.fault(r) : goodDrive(r);
        });
        {
            std::lock_guard lock(g_peerMutex);
            // Cleared after open, so the list holds just the attempts of the one read below.
            g_requests.clear();
        }
        const DevValue v = dev->GetParValue(1);
        EXPECT_EQ(dev->GetSuccess() != 0, row.ok) << row.name << ": " << dev->GetErrorText();
        if (row.ok) {
            EXPECT_EQ(v, DevValue::I2(-5)) << row.name;
        }
        const auto stats = dev->GetStats();
        EXPECT_EQ(stats.requests, row.requests) << row.name;
        EXPECT_EQ(stats.repeats, row.requests - 1) << row.name;
        {
            std::lock_guard lock(g_peerMutex);
            // The cast lets the comparison wrap, so 255 followed by 0 counts as consecutive.
            for (std::size_t k = 1; k < g_requests.size(); ++k)
                EXPECT_EQ(g_requests[k].seq, uint8_t(g_requests[k - 1].seq + 1)) << row.name << ": a repeat kept its number";
        }
        // The responder refers to this row, so it is removed before the loop moves on.
        setResponder(nullptr);
    }
    // A write whose acknowledgement was lost reaches the drive again with the same value.
    auto dev = open("Vexo:0,60#TEST:");
    auto attempts = std::make_shared<int>(0);
    // goodDrive runs before the choice, so the first write takes effect in the table although its
    // answer is dropped. The second attempt, from the default repeat setting, then writes the same
    // value again.
    setResponder([attempts](const proto::Frame& r) {
        auto ack = goodDrive(r);
        return (*attempts)++ == 0 ? std::vector<uint8_t>{} : ack;
    });
    dev->SetParValue(7, DevValue::I2(42));
    EXPECT_TRUE(dev->GetSuccess()) << dev->GetErrorText();
    EXPECT_EQ(*attempts, 2);
    std::lock_guard lock(g_peerMutex);
    EXPECT_EQ(g_params[7], DevValue::I2(42));
}

// Whenever a request is on the line, the store already names a number past it: a run
// killed at that instant leaves the next one beyond every number it may have in flight.
TEST_F(DevCommTest, TheStoreIsAheadOfEveryRequestOnTheLine) {
    kym::DevManager store((m_dir / "ZuDevice.ini").string());
    // Starting at 250 makes the numbers pass 255 and begin again at 0 during the run.
    ASSERT_TRUE(store.RememberNextSequence("test-port", 250));
    std::vector<int> behind; // requests the store was not ahead of
    {
        // The inner block destroys the device before the last check, which looks at what a clean
        // end leaves in the store.
        auto dev = open();
        // The responder runs inside the link's write, so it reads the store at the very moment the
        // request is on the line.
        setResponder([&store, &behind](const proto::Frame& r) {
            const int next = store.NextSequence("test-port");
            // Adding 256 keeps the value from going negative across the wrap: request 250 with 0
            // stored gives 5. A store that still names the request's own number gives 255, so
            // large results mean it is behind, and 64 is the limit.
            const int ahead = (next - r.seq - 1 + 256) % 256; // numbers reserved past this one
            if (next < 0 || ahead >= 64)
                behind.push_back(r.seq);
            return goodDrive(r);
        });
        for (int k = 0; k < 200; ++k)
            dev->GetParValue(1);
        std::lock_guard lock(g_peerMutex);
        ASSERT_EQ(g_requests.size(), 200u);
        // The first request uses the stored number itself, not the one after it.
        EXPECT_EQ(g_requests.front().seq, 250);
    }
    EXPECT_TRUE(behind.empty()) << behind.size() << " requests went out before the store was ahead of them";
    // A clean end leaves the next run right after the last number used.
    EXPECT_EQ(store.NextSequence("test-port"), (250 + 200) % 256);
}
