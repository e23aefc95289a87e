// The target side of the wire protocol: turns request bytes into reply frames for one
// SimDrive, with the fault injection the failure tests need. Used by the in-process
// "SIM:" link and by kymoris-target-sim. One thread at a time per object.
#pragma once

#include "sim/SimDrive.h"

#include "device/DevProtocol.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kym::sim {

// Faults are spread evenly: a share of 0.5 hits every second reply, 0.25 every fourth.
// The corrupt share counts among the replies not dropped, so both faults show.
struct SimFaults {
    double dropShare = 0.0;    // replies not sent
    double corruptShare = 0.0; // of the replies sent, those with one byte flipped (the CRC then fails)
    int delayMs = 0;           // every reply sent this much later
    long disconnectAfter = 0;  // this many requests are served, the next one drops the link (0: never)
    int errorIpa = 0x7FFFFFFF; // this parameter is answered with errorCode (none by default)
    uint8_t errorCode = devproto::kErrUnknownParameter;
    int baud = 0;              // replies paced at this line speed, 10 bits a byte (0: off)
};

struct SimReply {
    std::vector<uint8_t> bytes;
    long delayUs = 0; // to wait before sending, pacing included
};

class SimServer {
public:
    SimServer(SimDrive& drive, uint8_t node = 0, SimFaults faults = {});

    // Feeds received bytes; appends the replies to send, in order.
    void Feed(const uint8_t* data, std::size_t size, std::vector<SimReply>& out);
    // True once the disconnect fault has fired: the caller drops the link.
    bool Disconnected() const { return m_disconnected; }

    // Called with every request the drive is asked, before it is answered (a request log).
    using RequestLog = std::function<void(const devproto::Frame&)>;
    void SetRequestLog(RequestLog log) { m_requestLog = std::move(log); }
    // Drops and damages replies only after the first `requests` requests (a clean set-up).
    void SetFaultsAfter(long requests) { m_faultsAfter = requests; }


private:
    bool due(double share, double& acc);
    std::vector<uint8_t> handle(const devproto::Frame& req);

    SimDrive& m_drive;
    uint8_t m_node;
    SimFaults m_faults;
    devproto::FrameParser m_parser{devproto::kSofRequest};
    double m_dropAcc = 0.0;
    double m_corruptAcc = 0.0;
    long m_requests = 0;
    bool m_disconnected = false;
    RequestLog m_requestLog;
    long m_faultsAfter = 0;
};

} // namespace kym::sim
