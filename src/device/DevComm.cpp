/*
 * Speaks a framed request and reply protocol with a drive over a ByteLink and turns the answers
 * into parameter values or packet data. Init settles the configuration, opens the link and picks
 * the first sequence number, so it has to succeed before a parameter or packet call can reach the
 * drive. Those calls check their arguments and go through exchange, which repeats an attempt after
 * a line fault, and transact, which sends one frame and waits for its answer. The outcome stays in
 * the object as error code, text and success flag until a later call replaces it, and m_mutex
 * keeps one exchange at a time on the line.
 */
#include "device/DevComm.h"

#include "device/DevProtocol.h"
#include "device/ByteLink.h"
#include "platform/profile/Profile.h"
#include "platform/sys/AsciiCase.h"
#include "platform/sys/CNum.h"
#include "platform/sys/Services.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace kym {

namespace {

using Clock = std::chrono::steady_clock;
namespace proto = devproto;

// Guards g_messageHandler only. It is separate from each object's m_mutex because the handler is
// shared by all CDevComm objects.
std::mutex g_hookMutex;
std::function<void(const std::string&)> g_messageHandler;

// Whole milliseconds until the deadline, never negative. The cast cuts fractions off, so 0.9 ms
// left gives 0 and counts as expired.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Tells a profile file name from a configuration string for Init. Any '#' makes the text a
// configuration string, even one ending in ".ini"; otherwise the last four characters decide, in
// any case, so "Drive.INI" is a file.
bool looksLikeProfile(const std::string& s) {
    if (s.find('#') != std::string::npos || s.size() < 4)
        return false;
    return asciiLowered(s.substr(s.size() - 4)) == ".ini";
}

// Longest a reply may take: the largest frame is kMaxPayload + overhead bytes.
constexpr std::size_t kReadChunk = proto::kMaxPayload + proto::kFrameOverhead;

} // namespace

void SetDevConfigDialog(DevConfigDialog dialog) {
    ChangeProcessServices([&](ProcessServices& s) { s.devConfigDialog = std::move(dialog); });
}

void SetDevMessageHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(g_hookMutex);
    g_messageHandler = std::move(handler);
}

CDevComm::CDevComm() { RegisterBuiltinTransports(); }

// The transports must be registered before Init reaches OpenTransport, so both constructors do it.
CDevComm::CDevComm(const std::string& managerFile) : m_manager(managerFile) { RegisterBuiltinTransports(); }

// Replaces the reserved sequence number in the store with the exact next one, so an orderly end
// wastes no part of the block.
CDevComm::~CDevComm() {
    std::lock_guard lock(m_mutex);
    rememberSequence();
}

bool CDevComm::DevMngOk() const { return m_manager.Available(); }

// Runs with m_mutex held by Init or exchange, so a handler must not wait for another thread that
// needs this object. Switching messages off silences only this output; the error state is set by
// the callers either way.
void CDevComm::message(const std::string& text) const {
    if (!m_msgOn)
        return;
    std::function<void(const std::string&)> handler;
    {
        // The handler is copied under the lock and called after it is released, so it may itself
        // install another handler.
        std::lock_guard lock(g_hookMutex);
        handler = g_messageHandler;
    }
    if (handler)
        handler(text);
    else
        std::fprintf(stderr, "ZuDevice: %s\n", text.c_str());
}

// The one place that writes code, text and success flag, so the three always agree. The caller
// holds m_mutex.
void CDevComm::setError(DevError e, const std::string& text) {
    m_error = e;
    m_errorText = text;
    m_success = e == DevError::None;
}

// Returns 1 with an open link, else 0 with the reason in the error state. The old link is closed
// first, even if the new configuration then proves unusable, so that the same port can be opened
// again.
int CDevComm::Init(const char* conf) {
    std::lock_guard lock(m_mutex);
    if (m_link)
        rememberSequence();
    m_link.reset();
    const bool mng = m_manager.Available();
    std::string text = conf ? conf : "";
    if (text.empty()) {
        // With no text given, the manager's remembered string comes first and the built-in default
        // last.
        text = mng ? m_manager.LastConfString() : std::string();
        if (text.empty())
            text = kDevDefaultConfString;
    } else if (looksLikeProfile(text)) {
        text = ProfileReadString(text, kDevProfileSection, kDevProfileKey, kDevDefaultConfString);
    }
    DevConfig cfg;
    // Parsing goes into a local, so a bad text leaves m_config and m_confString as they were; only
    // m_configValid drops, which makes GetPort answer 0.
    if (const Status parsed = DevConfig::Parse(text, cfg); !parsed) {
        m_configValid = false;
        setError(DevError::BadConfig, "bad configuration \"" + text + "\": " + parsed.reason);
        message(m_errorText);
        return 0;
    }
    m_config = cfg;
    // Two copies, because Config may replace m_config while the link is open. Exchanges use
    // m_linkConfig, so node and timeout stay those the link was opened with.
    m_linkConfig = cfg;
    m_configValid = true;
    m_confString = cfg.toString();

    std::string rest = cfg.rest;
    if (cfg.scheme == "COM") {
        // An explicit device path wins, then the manager's path for the COM number, then the plain
        // rule by which COM1 becomes /dev/ttyS0.
        const std::string path = !cfg.serial.devicePath.empty() ? cfg.serial.devicePath
                                 : mng ? m_manager.PortPath(cfg.serial.comNumber)
                                       : cformat("/dev/ttyS%d", cfg.serial.comNumber - 1);
        rest = cfg.serial.toStringWithPort(path);
    } else if (cfg.scheme == "TCP") {
        // A host containing a colon is an IPv6 address and needs brackets to keep its colons apart
        // from the port's: "::1" with port 4000 becomes "[::1]:4000".
        rest = (cfg.host.find(':') != std::string::npos ? "[" + cfg.host + "]" : cfg.host) + cformat(":%d", cfg.port);
    }
    OpenedLink opened = OpenTransport(cfg.scheme, rest, cfg.timeoutMs);
    m_link = std::move(opened.link);
    // A link object that is not open is dropped too, so a failed Init leaves m_link null and later
    // exchanges report NotOpen.
    if (!m_link || !m_link->isOpen()) {
        m_link.reset();
        setError(DevError::OpenFailed, opened.status.reason);
        message(m_errorText);
        return 0;
    }
    // What an earlier user of the line left unread is no answer to anything of ours.
    m_link->discardInput();
    m_stats = {};
    // Forgetting the last request keeps the first call on the new link from being counted as a
    // repeat of one made on the old link.
    m_lastRequest.clear();
    m_lastCallFailed = false;
    if (mng) {
        ProfileBatch store(m_manager.File());
        m_manager.RememberConfString(m_confString);
        startSequence(m_link->portKey());
    } else {
        // An empty port means nothing is stored: the numbers start at random and are not
        // remembered.
        startSequence({});
    }
    setError(DevError::None, {});
    return 1;
}

void CDevComm::startSequence(const std::string& port) {
    // The same object reopening the same line goes on with its own numbers.
    if (m_seqStarted && port == m_seqPort)
        return;
    // A negative number means there is none to go on from, and a random start makes it unlikely
    // that a late reply to an earlier run matches.
    int next = port.empty() ? -1 : m_manager.NextSequence(port);
    if (next < 0) {
        std::random_device random;
        next = std::uniform_int_distribution<int>(0, 255)(random);
    }
    // The byte wraps as intended: a next number of 0 stores 255 here, and the first increment
    // gives 0. Zero in m_seqReserved makes the first request reserve a block before it is sent.
    m_seq = static_cast<uint8_t>(next - 1); // every request takes ++m_seq
    m_seqReserved = 0;
    m_seqStarted = true;
    m_seqPort = port;
}

uint8_t CDevComm::nextSequence() {
    // The store is written before the first number of each block goes out, so however this
    // run ends, the next one starts past every number it may have had in flight.
    if (m_seqReserved == 0) {
        // Stores the first number past the block. With m_seq at 9 the block starts at 10, and 10 +
        // kSequenceBlock is stored.
        if (!m_seqPort.empty())
            m_manager.RememberNextSequence(m_seqPort, m_seq + 1 + kSequenceBlock);
        m_seqReserved = kSequenceBlock;
    }
    --m_seqReserved;
    // Wraps from 255 to 0 because m_seq is one byte.
    return ++m_seq;
}

// With m_seqReserved at 0 there is nothing to correct: either no number has gone out since the
// last store, or the block is used up and the stored value already is the next number.
void CDevComm::rememberSequence() {
    // Every number of this run is behind the next one: a late reply to any of them is
    // still skipped by the next run.
    if (!m_seqPort.empty() && m_seqReserved != 0) {
        m_manager.RememberNextSequence(m_seqPort, m_seq + 1);
        m_seqReserved = 0;
    }
}

void CDevComm::SetRetries(int retries) {
    std::lock_guard lock(m_mutex);
    // Counts the attempts after the first, so 2 allows three in all; a negative value means none.
    m_retries = std::max(0, retries);
}

int CDevComm::GetRetries() const {
    std::lock_guard lock(m_mutex);
    return m_retries;
}

// A link that was lost stays in m_link but no longer reports itself open, hence both tests.
int CDevComm::GetActive() const {
    std::lock_guard lock(m_mutex);
    return m_link && m_link->isOpen() ? 1 : 0;
}

// Gives the COM number, or 0 when there is none to give: a bad configuration, another transport,
// or a port named by its device path.
short CDevComm::GetPort() const {
    std::lock_guard lock(m_mutex);
    if (!m_configValid || m_config.scheme != "COM" || !m_config.serial.devicePath.empty())
        return 0;
    return static_cast<short>(m_config.serial.comNumber);
}

void CDevComm::SetMsgOn(int on) {
    std::lock_guard lock(m_mutex);
    m_msgOn = on != 0;
}

// The dialog runs without m_mutex, so other calls on this object are not held up while the user
// decides. Cancelling, or a choice that does not parse, returns 0 and changes nothing.
int CDevComm::Config() {
    const DevConfigDialog dialog = InstalledProcessServices().devConfigDialog;
    if (!dialog)
        return 0;
    const std::string current = GetConfString();
    std::string chosen;
    if (!dialog(current, chosen))
        return 0;
    DevConfig cfg;
    if (!DevConfig::Parse(chosen, cfg))
        return 0;
    std::lock_guard lock(m_mutex);
    // Reported at once; an open link keeps talking as it was opened until the next Init.
    m_config = cfg;
    m_configValid = true;
    m_confString = cfg.toString();
    return 1;
}

std::string CDevComm::GetConfString() const {
    std::lock_guard lock(m_mutex);
    return m_confString;
}

long CDevComm::GetAddress() const {
    std::lock_guard lock(m_mutex);
    return m_config.node;
}

int CDevComm::GetSuccess() const {
    std::lock_guard lock(m_mutex);
    return m_success ? 1 : 0;
}

DevError CDevComm::GetError() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

// The drive's own refusal code, meaningful only while GetError gives TargetError.
uint8_t CDevComm::GetTargetError() const {
    std::lock_guard lock(m_mutex);
    return m_targetError;
}

std::string CDevComm::GetErrorText() const {
    std::lock_guard lock(m_mutex);
    return m_errorText;
}

DevLinkStats CDevComm::GetStats() const {
    std::lock_guard lock(m_mutex);
    return m_stats;
}

void CDevComm::ResetStats() {
    std::lock_guard lock(m_mutex);
    m_stats = {};
}

// For a frame that arrived whole but whose content failed the caller's check. BadReply counts as a
// line fault, so exchange asks again.
void CDevComm::failReply(const std::string& text) { setError(DevError::BadReply, text); }

void CDevComm::resync(int budgetMs) {
    // Whatever is still arriving of a broken reply is read and dropped until the line has
    // been quiet for a few milliseconds, so the next request starts on a clean stream.
    if (!m_link || !m_link->isOpen())
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    uint8_t buf[256];
    for (;;) {
        const int left = remainingMs(deadline);
        if (left == 0)
            break;
        // Five milliseconds without a byte count as quiet. The budget caps the whole drain, so a
        // line that never falls silent cannot hold the caller past its deadline.
        const long n = m_link->read(buf, sizeof buf, std::min(left, 5));
        if (n <= 0)
            break;
        m_stats.bytesReceived += static_cast<uint64_t>(n);
    }
    m_link->discardInput();
}

// Runs one request to its final outcome; the caller holds m_mutex. The check sees each reply
// before it is accepted, so a malformed answer is repeated just as a lost one is.
bool CDevComm::exchange(uint8_t func, const std::vector<uint8_t>& payload, std::vector<uint8_t>& reply,
                        const ReplyCheck& check) {
    m_targetError = 0;
    if (!m_link) {
        setError(DevError::NotOpen, "the link is not open");
        return false;
    }
    // Once the other end has gone nothing more is sent: the reason stays the answer.
    if (!m_link->isOpen()) {
        setError(DevError::LinkLost, m_link->lastError());
        return false;
    }
    // Recognises a caller that issues the same request again after a failure; this affects only
    // the repeat count. m_lastRequest holds the function byte followed by the payload, and the
    // size test must come first because it makes the index and the comparison valid.
    const bool callerRepeats = m_lastCallFailed && m_lastRequest.size() == payload.size() + 1 &&
                               m_lastRequest[0] == func &&
                               std::equal(payload.begin(), payload.end(), m_lastRequest.begin() + 1);
    if (!callerRepeats) {
        m_lastRequest.assign(1, func);
        m_lastRequest.insert(m_lastRequest.end(), payload.begin(), payload.end());
    }
    m_stats.repeats += callerRepeats ? 1 : 0;
    bool ok = false;
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0)
            ++m_stats.repeats;
        const auto start = Clock::now();
        // Each attempt gets the full timeout and a new sequence number. With a timeout of 100 ms
        // and 2 retries, a silent drive holds the call for about 300 ms.
        ok = transact(func, payload, start + std::chrono::milliseconds(m_linkConfig.timeoutMs), reply);
        if (ok && check) {
            std::string why;
            if (!check(reply, why)) {
                failReply(why);
                ok = false;
            }
        }
        m_stats.wireMicroseconds +=
            static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        if (m_error == DevError::Timeout)
            ++m_stats.timeouts;
        // What a noisy line does to one exchange is asked again; what the drive or the
        // caller said, and a link that has gone, are the answer.
        const bool lineFault = m_error == DevError::Timeout || m_error == DevError::BadCrc ||
                               m_error == DevError::WrongNode || m_error == DevError::BadReply;
        if (ok || !lineFault || attempt >= m_retries)
            break;
    }
    m_lastCallFailed = !ok;
    // Only a lost link is announced; other failures are left to the error state. Later calls on a
    // closed link return near the top and do not announce it again.
    if (!ok && m_error == DevError::LinkLost)
        message(m_errorText);
    return ok;
}

// One attempt: sends the frame and reads until its answer, an error or the deadline, which covers
// sending and waiting together. Each way out sets the error state, which exchange reads to decide
// on a repeat.
bool CDevComm::transact(uint8_t func, const std::vector<uint8_t>& payload, Clock::time_point deadline,
                        std::vector<uint8_t>& reply) {
    const uint8_t node = static_cast<uint8_t>(m_linkConfig.node);
    const uint8_t seq = nextSequence();
    // Bytes left from before this request cannot be its answer, so they go before it is sent.
    m_link->discardInput();

    proto::Frame req;
    req.sof = proto::kSofRequest;
    req.node = node;
    req.seq = seq;
    req.func = func;
    req.payload = payload;
    const auto bytes = proto::EncodeFrame(req);
    ++m_stats.requests;
    // At least 1 ms is allowed, so the write is still tried when the deadline is already due.
    if (!m_link->write(bytes.data(), bytes.size(), std::max(1, remainingMs(deadline)))) {
        if (m_link->isOpen())
            setError(DevError::Timeout, "the request could not be sent in time");
        else
            setError(DevError::LinkLost, m_link->lastError());
        return false;
    }
    m_stats.bytesSent += bytes.size();

    // A new parser for each attempt, so half a frame from a failed one cannot join this reply.
    proto::FrameParser parser(proto::kSofReply);
    std::vector<uint8_t> buf(kReadChunk);
    proto::Frame f;
    for (;;) {
        const int left = remainingMs(deadline);
        if (left == 0) {
            setError(DevError::Timeout, cformat("no reply within %d ms", m_linkConfig.timeoutMs));
            m_link->discardInput();
            return false;
        }
        const long n = m_link->read(buf.data(), buf.size(), left);
        if (n < 0) {
            setError(DevError::LinkLost, m_link->lastError());
            return false;
        }
        // Nothing arrived in time; the top of the loop finds the deadline passed and reports the
        // timeout.
        if (n == 0)
            continue;
        m_stats.bytesReceived += static_cast<uint64_t>(n);
        parser.feed(buf.data(), static_cast<std::size_t>(n));
        // One read can bring several frames, such as a late answer followed by ours, so the parser
        // is emptied before more is read.
        for (;;) {
            const auto ev = parser.next(f);
            if (ev == proto::FrameParser::Event::None)
                break;
            if (ev == proto::FrameParser::Event::BadCrc) {
                ++m_stats.crcErrors;
                setError(DevError::BadCrc, "a reply failed its CRC check");
                // The damaged frame may have been our answer, so the attempt ends here. Draining
                // uses only the time this attempt has left.
                resync(remainingMs(deadline));
                return false;
            }
            // Tested before the sequence number: a foreign node ends the attempt, while a stale
            // number from our own node is merely skipped.
            if (f.node != node) {
                ++m_stats.foreignReplies;
                setError(DevError::WrongNode, cformat("a reply came from node %u instead of %u", f.node, node));
                resync(remainingMs(deadline));
                return false;
            }
            // Another number, or this number with another function: the late answer to a
            // request that timed out, of this run or of an earlier one. Ours may follow.
            if (f.seq != seq || (f.func != func && f.func != (func | proto::kFuncErrorFlag))) {
                ++m_stats.foreignReplies;
                continue;
            }
            ++m_stats.replies;
            if (f.func == (func | proto::kFuncErrorFlag)) {
                // A refusal without a payload gives code 0.
                m_targetError = f.payload.empty() ? 0 : f.payload[0];
                setError(DevError::TargetError, cformat("the target refused: %s (code %u)",
                                                        proto::ErrorCodeText(m_targetError), m_targetError));
                return false;
            }
            reply = std::move(f.payload);
            setError(DevError::None, {});
            return true;
        }
    }
}

bool CDevComm::checkIpa(short ipa) {
    // -1 is what the control's lookups give for a command nothing defines; such an access
    // must fail here, whatever the drive would answer to 0xFFFF.
    if (ipa != kNoParameter)
        return true;
    // Nothing is sent, so a refusal code left by an earlier call must not seem to belong to this
    // one.
    m_targetError = 0;
    setError(DevError::BadArgument, "parameter -1 is not defined");
    return false;
}

// The two unnamed arguments are ignored. A failed read still returns a value, so the caller has to
// ask GetSuccess.
Variant CDevComm::GetPar(short ipa, long, short) { return GetParValue(ipa).toVariant(); }

void CDevComm::SetPar(short ipa, const VARIANT& value, long, short) {
    {
        // Held only for the check, because SetParValue takes the lock itself. Checking the
        // parameter first lets an undefined one be reported ahead of an unsuitable value.
        std::lock_guard lock(m_mutex);
        if (!checkIpa(ipa))
            return;
    }
    DevValue v;
    if (!DevValue::FromVariant(value, v)) {
        std::lock_guard lock(m_mutex);
        setError(DevError::BadArgument, "a value of type " + varTypeName(value.vt) + " cannot be sent");
        return;
    }
    SetParValue(ipa, v);
}

DevValue CDevComm::GetParValue(short ipa) {
    std::lock_guard lock(m_mutex);
    if (!checkIpa(ipa))
        return {};
    std::vector<uint8_t> reply;
    DevValue v;
    const auto decode = [&v](const std::vector<uint8_t>& r, std::string& why) {
        std::size_t used = 0;
        // The value must fill the reply exactly; trailing bytes make it malformed.
        if (proto::DecodeValue(r.data(), r.size(), v, &used) && used == r.size())
            return true;
        why = "the value in the reply is malformed";
        return false;
    };
    // On failure an empty value is returned instead of v, which a rejected attempt may have partly
    // filled.
    if (!exchange(proto::kFuncReadPar, proto::ReadParRequest(ipa), reply, decode))
        return {};
    return v;
}

void CDevComm::SetParValue(short ipa, const DevValue& value) {
    std::lock_guard lock(m_mutex);
    if (!checkIpa(ipa))
        return;
    // A wire size of 0 marks a type that has no form on the line.
    if (DevVarWireSize(value.vt) == 0) {
        setError(DevError::BadArgument, cformat("a value of variant type %u cannot be sent", value.vt));
        return;
    }
    std::vector<uint8_t> reply;
    exchange(proto::kFuncWritePar, proto::WriteParRequest(ipa, value), reply,
             [](const std::vector<uint8_t>& r, std::string& why) {
                 // Set on every call but read only when the check fails.
                 why = "the write acknowledgement carries data";
                 return r.empty();
             });
}

short CDevComm::GetParInt(short ipa, long) {
    const DevValue v = GetParValue(ipa);
    // Keeps the low 16 bits, so an unsigned 40000 comes back as -25536 and the caller can recover
    // it by casting to uint16_t.
    return static_cast<short>(static_cast<uint16_t>(v.toInt()));
}

int32_t CDevComm::GetParDWord(short ipa, long) {
    const DevValue v = GetParValue(ipa);
    // Keeps the low 32 bits in the same way: 4294967295 comes back as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(v.toInt()));
}

float CDevComm::GetParFloat(short ipa, long) {
    const DevValue v = GetParValue(ipa);
    // A float holds 24 significant bits, so large integers are rounded: 16777217 becomes 16777216.
    return static_cast<float>(v.toDouble());
}

// Sent as a 32-bit signed value, whatever type the parameter has.
void CDevComm::SetParDWord(short ipa, int32_t value, long) { SetParValue(ipa, DevValue::I4(value)); }

int CDevComm::Packet(short cmd, const void* req, long reqLen, void* reply, long replyLen) {
    std::lock_guard lock(m_mutex);
    // The four bytes held back match the two 16-bit numbers, command and reply length, that
    // accompany the data.
    const long maxReq = static_cast<long>(proto::kMaxPayload) - 4;
    // A null request is accepted only with length 0. The reply needs a buffer and at least one
    // byte, so a packet without an answer is refused here.
    if (reqLen < 0 || reqLen > maxReq || (reqLen > 0 && !req) || replyLen < 1 ||
        replyLen > static_cast<long>(proto::kMaxPayload) || !reply) {
        setError(DevError::BadArgument, cformat("packet lengths out of range (request %ld, reply %ld)", reqLen, replyLen));
        return 0;
    }
    std::vector<uint8_t> answer;
    const auto payload = proto::PacketRequest(static_cast<uint16_t>(cmd), static_cast<uint16_t>(replyLen),
                                              static_cast<const uint8_t*>(req), static_cast<std::size_t>(reqLen));
    // A reply of another length counts as a bad reply and is asked for again.
    const auto sized = [replyLen](const std::vector<uint8_t>& r, std::string& why) {
        if (r.size() == static_cast<std::size_t>(replyLen))
            return true;
        why = cformat("packet reply of %zu bytes, %ld expected", r.size(), replyLen);
        return false;
    };
    if (!exchange(proto::kFuncPacket, payload, answer, sized))
        return 0;
    // The length check has made answer.size() equal to replyLen, so the copy fills the caller's
    // buffer exactly. On failure the buffer is left untouched.
    std::memcpy(reply, answer.data(), answer.size());
    return 1;
}

} // namespace kym
