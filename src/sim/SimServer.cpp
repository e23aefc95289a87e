#include "sim/SimServer.h"

namespace kym::sim {

namespace proto = devproto;

SimServer::SimServer(SimDrive& drive, uint8_t node, SimFaults faults)
    : m_drive(drive), m_node(node), m_faults(faults) {}

bool SimServer::due(double share, double& acc) {
    if (share <= 0.0)
        return false;
    acc += share;
    if (acc + 1e-9 >= 1.0) {
        acc -= 1.0;
        return true;
    }
    return false;
}

std::vector<uint8_t> SimServer::handle(const proto::Frame& req) {
    proto::Frame rep;
    rep.sof = proto::kSofReply;
    rep.node = m_node;
    rep.seq = req.seq;
    rep.func = req.func;
    uint8_t err = proto::kErrNone;
    const auto& p = req.payload;
    const auto ipaOf = [&] { return static_cast<int16_t>(p[0] | (p[1] << 8)); };
    switch (req.func) {
    case proto::kFuncReadPar: {
        if (p.size() != 2) {
            err = proto::kErrBadRequest;
            break;
        }
        if (ipaOf() == m_faults.errorIpa) {
            err = m_faults.errorCode;
            break;
        }
        DevValue v;
        err = m_drive.ReadPar(ipaOf(), v);
        if (err == proto::kErrNone)
            proto::EncodeValue(v, rep.payload);
        break;
    }
    case proto::kFuncWritePar: {
        DevValue v;
        std::size_t used = 0;
        if (p.size() < 3 || !proto::DecodeValue(p.data() + 2, p.size() - 2, v, &used) || used != p.size() - 2) {
            err = p.size() >= 3 && DevVarWireSize(p[2]) == 0 ? proto::kErrWrongType : proto::kErrBadRequest;
            break;
        }
        err = ipaOf() == m_faults.errorIpa ? m_faults.errorCode : m_drive.WritePar(ipaOf(), v);
        break;
    }
    case proto::kFuncPacket: {
        if (p.size() < 4) {
            err = proto::kErrBadRequest;
            break;
        }
        const uint16_t cmd = static_cast<uint16_t>(p[0] | (p[1] << 8));
        const std::size_t replyLen = static_cast<std::size_t>(p[2] | (p[3] << 8));
        err = m_drive.Packet(cmd, p.data() + 4, p.size() - 4, replyLen, rep.payload);
        break;
    }
    default:
        err = proto::kErrBadRequest;
        break;
    }
    if (err != proto::kErrNone) {
        rep.func = static_cast<uint8_t>(req.func | proto::kFuncErrorFlag);
        rep.payload.assign(1, err);
    }
    return proto::EncodeFrame(rep);
}

void SimServer::Feed(const uint8_t* data, std::size_t size, std::vector<SimReply>& out) {
    if (m_disconnected)
        return;
    m_parser.feed(data, size);
    proto::Frame req;
    for (;;) {
        const auto ev = m_parser.next(req);
        if (ev == proto::FrameParser::Event::None)
            return;
        if (ev == proto::FrameParser::Event::BadCrc || req.node != m_node)
            continue; // a drive stays silent on a damaged request or one for another node
        // The link drops when the request after the last one served arrives: by then the
        // client has read every reply, so none is lost with the connection.
        if (m_faults.disconnectAfter > 0 && m_requests >= m_faults.disconnectAfter) {
            m_disconnected = true;
            return;
        }
        ++m_requests;
        if (m_requestLog)
            m_requestLog(req);
        const std::size_t reqBytes = req.payload.size() + proto::kFrameOverhead;
        SimReply r;
        r.bytes = handle(req);
        r.delayUs = static_cast<long>(m_faults.delayMs) * 1000;
        if (m_faults.baud > 0)
            r.delayUs += static_cast<long>((reqBytes + r.bytes.size()) * 10'000'000ULL / static_cast<unsigned>(m_faults.baud));
        // The corrupt share is spread over the replies that are sent, so the two faults fall
        // on different replies, as independent faults of a line would. The first requests
        // (up to --faults-after) pass clean.
        const bool faulty = m_requests > m_faultsAfter;
        if (faulty && due(m_faults.dropShare, m_dropAcc))
            continue;
        if (faulty && due(m_faults.corruptShare, m_corruptAcc) && r.bytes.size() > proto::kHeaderSize)
            r.bytes[proto::kHeaderSize + (m_requests % (r.bytes.size() - proto::kHeaderSize))] ^= 0x5A;
        out.push_back(std::move(r));
    }
}

} // namespace kym::sim
