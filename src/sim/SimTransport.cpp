/*
 * Builds a simulated drive from the text after "SIM:" and puts it behind a byte link, all in the
 * caller's thread. A write runs the request bytes through the server at once and queues the
 * replies, each with the moment it may be seen. A read sleeps until the reply at the front of the
 * queue is due or its timeout ends, so delays and line pacing cost time in read, not in write. A
 * dropped connection shows only once the queued replies have been read.
 */
#include "sim/SimTransport.h"

#include "platform/sys/CNum.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace kym::sim {

namespace {

// Empty items are kept: ",speed=10" gives "" and "speed=10", and Parse relies on that empty first
// item to mean the default drive.
std::vector<std::string> splitCommas(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = s.find(',', start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            return out;
        start = p + 1;
    }
}

// The number must take up the whole text, so trailing characters fail. An empty text needs its own
// test because used and size are then both 0. `out` is written even when the result is false.
bool wholeNumber(const std::string& v, long lo, long hi, long& out) {
    std::size_t used = 0;
    out = catol(v, &used);
    return !v.empty() && used == v.size() && out >= lo && out <= hi;
}

// A NaN fails both range comparisons and is refused like any value outside 0 to 1.
bool share(const std::string& v, double& out) {
    std::size_t used = 0;
    out = catof(v, &used);
    return !v.empty() && used == v.size() && out >= 0.0 && out <= 1.0;
}

} // namespace

Status SimOptions::Parse(const std::string& text, SimOptions& out) {
    // Work starts from the caller's values, so options the text doesn't name keep the defaults set
    // there, and an error return leaves `out` untouched. When a key is repeated the last one wins.
    SimOptions o = out;
    if (text.empty()) {
        out = o;
        return Status::Ok();
    }
    const auto items = splitCommas(text);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string& item = items[k];
        const std::size_t eq = item.find('=');
        // Only the first item may lack a '='; it is the file name. "a.osc,node=3" sets defsPath to
        // "a.osc" and then node to 3, while "node=3" alone keeps the default file. A file name
        // therefore can't contain a comma or '='.
        if (eq == std::string::npos) {
            if (k == 0 && item.empty())
                continue; // "SIM:,speed=10": the default drive
            if (k != 0)
                return Status::Fail(kSimBadOption, "simulator option without a value: \"" + item + "\"");
            o.defsPath = item;
            continue;
        }
        const std::string key = item.substr(0, eq);
        const std::string val = item.substr(eq + 1);
        long n = 0;
        bool ok = true;
        const char* want = "";
        if (key == "speed") {
            want = "a factor above 0";
            std::size_t used = 0;
            o.speed = catof(val, &used);
            ok = used == val.size() && o.speed > 0.0;
        } else if (key == "node") {
            want = "a node address from 0 to 255";
            ok = wholeNumber(val, 0, 255, n);
            // The narrowing happens before `ok` is tested, which does no harm: a value out of
            // range returns below before `o` reaches the caller.
            o.node = static_cast<uint8_t>(n);
        } else if (key == "drop") {
            want = "a share from 0 to 1";
            ok = share(val, o.faults.dropShare);
        } else if (key == "corrupt") {
            want = "a share from 0 to 1";
            ok = share(val, o.faults.corruptShare);
        } else if (key == "delay") {
            want = "milliseconds from 0 to 600000";
            ok = wholeNumber(val, 0, 600000, n);
            o.faults.delayMs = static_cast<int>(n);
        } else if (key == "disconnect") {
            want = "a number of requests from 0";
            ok = wholeNumber(val, 0, 1L << 30, n);
            o.faults.disconnectAfter = n;
        } else if (key == "error-ipa") {
            want = "a parameter number from -32768 to 32767";
            std::size_t used = 0;
            n = catol(val, &used);
            // The range is that of int16_t, the type in which the server compares parameter
            // numbers. The default 0x7FFFFFFF lies outside it and so matches no request.
            ok = used == val.size() && n >= -32768 && n <= 32767;
            o.faults.errorIpa = static_cast<int>(n);
        } else if (key == "baud") {
            want = "a baud rate from 1 to 10000000";
            ok = wholeNumber(val, 1, 10000000, n);
            o.faults.baud = static_cast<int>(n);
        } else {
            return Status::Fail(kSimBadOption, "unknown simulator option \"" + key + "\"");
        }
        if (!ok)
            return Status::Fail(kSimBadOption,
                                "bad value for simulator option \"" + key + "\": \"" + val + "\" (" + want + ")");
    }
    out = o;
    return Status::Ok();
}

// The server keeps a reference to the drive, so m_drive must stay declared before m_server: it is
// then initialised first and destroyed last. `drive` is already moved from here, hence *m_drive.
SimLink::SimLink(std::shared_ptr<SimDrive> drive, uint8_t node, SimFaults faults)
    : m_drive(std::move(drive)), m_server(*m_drive, node, faults) {}

bool SimLink::write(const uint8_t* data, std::size_t size, int) {
    if (m_closed)
        return false;
    std::vector<SimReply> replies;
    m_server.Feed(data, size, replies);
    // Delays of all replies of one write count from this same moment. The queue keeps their order,
    // so a reply waits for those before it even if its own time has come.
    const auto now = Clock::now();
    for (auto& r : replies)
        m_pending.push_back(Pending{now + std::chrono::microseconds(r.delayUs), std::move(r.bytes), 0});
    // With nothing left to deliver the link closes at once, though this write still succeeds and
    // the next one fails. Otherwise read closes it after the last reply.
    if (m_server.Disconnected() && m_pending.empty())
        m_closed = true;
    return true;
}

// Returns the bytes copied, 0 on timeout and -1 once the drive has disconnected. One call takes
// bytes from a single reply: 10 bytes read with size 4 come as 4, 4 and 2, and the third call
// removes the reply.
long SimLink::read(uint8_t* data, std::size_t size, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!m_pending.empty()) {
            Pending& p = m_pending.front();
            if (p.release <= Clock::now()) {
                const std::size_t n = std::min(size, p.bytes.size() - p.pos);
                std::memcpy(data, p.bytes.data() + p.pos, n);
                p.pos += n;
                if (p.pos == p.bytes.size())
                    m_pending.pop_front();
                return static_cast<long>(n);
            }
            // A reply due after the deadline stays queued for a later read.
            if (p.release > deadline) {
                std::this_thread::sleep_until(deadline);
                return 0;
            }
            std::this_thread::sleep_until(p.release);
            continue;
        }
        if (m_server.Disconnected()) {
            m_closed = true;
            return -1;
        }
        // One thread uses the link, so nothing can be queued during this sleep and the full
        // timeout passes as on a silent line.
        std::this_thread::sleep_until(deadline);
        return 0;
    }
}

// Discards only what has already arrived, including the rest of a partly read reply. A reply still
// delayed stays and turns up later.
void SimLink::discardInput() {
    const auto now = Clock::now();
    while (!m_pending.empty() && m_pending.front().release <= now)
        m_pending.pop_front();
}

void RegisterSimTransport(const std::string& defaultDefsPath) {
    // Each opened link gets its own drive, so links share no parameters or captures. The default
    // path is set before parsing so that a file in the text replaces it.
    RegisterTransport("SIM", [defaultDefsPath](const std::string& rest, int) -> OpenedLink {
        SimOptions o;
        o.defsPath = defaultDefsPath;
        if (Status parsed = SimOptions::Parse(rest, o); !parsed)
            return OpenedLink::Failed(kLinkNotOpened, std::move(parsed.reason));
        auto drive = std::make_shared<SimDrive>();
        if (!o.defsPath.empty()) {
            if (Status loaded = drive->Load(o.defsPath); !loaded)
                return OpenedLink::Failed(kLinkNotOpened, std::move(loaded.reason));
        }
        drive->SetSpeed(o.speed);
        return {std::make_unique<SimLink>(drive, o.node, o.faults), Status::Ok()};
    });
}

} // namespace kym::sim
