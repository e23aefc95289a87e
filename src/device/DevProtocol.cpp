/*
 * Turns requests into framed bytes, and received bytes back into frames and typed values. Outgoing
 * payloads come from the request builders, and EncodeFrame puts the header and CRC around them.
 * Incoming bytes go into FrameParser::feed, after which next is called until it returns None;
 * DecodeValue can then read a value from a payload. Multi-byte fields travel low byte first. The
 * parser consumes its buffer by moving m_pos and drops used bytes only in a later feed.
 */
#include "device/DevProtocol.h"

#include <array>
#include <cstring>

namespace kym::devproto {

namespace {

// Each entry is the CRC effect of one byte, shifted out low bit first. For n = 128, seven plain
// shifts leave 1 and the eighth gives 0xA001.
constexpr std::array<uint16_t, 256> makeCrcTable() {
    std::array<uint16_t, 256> t{};
    for (unsigned n = 0; n < 256; ++n) {
        uint16_t c = static_cast<uint16_t>(n);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
        t[n] = c;
    }
    return t;
}

constexpr auto kCrcTable = makeCrcTable();

// Low byte first: 0x1234 is appended as 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

const char* ErrorCodeText(uint8_t code) {
    switch (code) {
    case kErrNone: return "no error";
    case kErrUnknownParameter: return "unknown parameter";
    case kErrWrongType: return "wrong type";
    case kErrReadOnly: return "read-only parameter";
    case kErrBadRequest: return "malformed request";
    case kErrUnknownCommand: return "unknown packet command";
    case kErrBadAddress: return "memory address out of range";
    default: return "unknown error code";
    }
}

// With no final XOR, a result can be passed back as crc to continue over the next block. The text
// "123456789" gives 0x4B37.
uint16_t Crc16(const uint8_t* data, std::size_t size, uint16_t crc) {
    for (std::size_t k = 0; k < size; ++k)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ data[k]) & 0xFF]);
    return crc;
}

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
    // The same cut length goes into the header and limits the copy, so the two agree and the
    // parser's limit is respected.
    const std::size_t len = frame.payload.size() < kMaxPayload ? frame.payload.size() : kMaxPayload;
    std::vector<uint8_t> out;
    out.reserve(len + kFrameOverhead);
    out.push_back(frame.sof);
    out.push_back(frame.node);
    out.push_back(frame.seq);
    out.push_back(frame.func);
    put16(out, static_cast<uint16_t>(len));
    out.insert(out.end(), frame.payload.begin(), frame.payload.begin() + static_cast<std::ptrdiff_t>(len));
    // The CRC covers everything before it, start byte included. An empty payload makes a frame of
    // 8 bytes.
    put16(out, Crc16(out.data(), out.size()));
    return out;
}

// Appends to out, which stays untouched when the type has no wire size.
bool EncodeValue(const DevValue& v, std::vector<uint8_t>& out) {
    const std::size_t n = DevVarWireSize(v.vt);
    if (n == 0)
        return false;
    out.push_back(static_cast<uint8_t>(v.vt));
    uint8_t bytes[8] = {};
    switch (v.vt) {
    case DEV_VT_R4: {
        const float f = static_cast<float>(v.r);
        std::memcpy(bytes, &f, 4);
        break;
    }
    case DEV_VT_R8:
        std::memcpy(bytes, &v.r, 8);
        break;
    case DEV_VT_BOOL:
        bytes[0] = v.i != 0 ? 1 : 0;
        break;
    default: {
        // Two's complement cut to n bytes: I2 with -2 becomes FE FF. The value is not checked
        // against the type's range here.
        const uint64_t u = static_cast<uint64_t>(v.i);
        for (std::size_t k = 0; k < n; ++k)
            bytes[k] = static_cast<uint8_t>(u >> (8 * k));
    }
    }
    out.insert(out.end(), bytes, bytes + n);
    return true;
}

// Writes out and used only on success, so a caller's old value survives a failed read.
bool DecodeValue(const uint8_t* data, std::size_t size, DevValue& out, std::size_t* used) {
    if (size < 1)
        return false;
    const uint16_t vt = data[0];
    const std::size_t n = DevVarWireSize(vt);
    // The tag counts too: an I4 needs five bytes.
    if (n == 0 || size < 1 + n)
        return false;
    const uint8_t* p = data + 1;
    uint64_t u = 0;
    for (std::size_t k = 0; k < n; ++k)
        u |= static_cast<uint64_t>(p[k]) << (8 * k);
    DevValue v;
    v.vt = vt;
    switch (vt) {
    // The cast to the narrow signed type brings the sign back: byte 0xFE is 254 in u and -2 in
    // v.i.
    case DEV_VT_I1: v.i = static_cast<int8_t>(u); break;
    case DEV_VT_UI1: v.i = static_cast<uint8_t>(u); break;
    case DEV_VT_I2: v.i = static_cast<int16_t>(u); break;
    case DEV_VT_UI2: v.i = static_cast<uint16_t>(u); break;
    case DEV_VT_I4: v.i = static_cast<int32_t>(u); break;
    case DEV_VT_UI4: v.i = static_cast<uint32_t>(u); break;
    case DEV_VT_BOOL:
        // Only 0 and 1 are valid on the wire. 1 is stored as -1, so the result equals
        // DevValue::Bool(true).
        if (u > 1)
            return false;
        v.i = u ? -1 : 0;
        break;
    case DEV_VT_R4: {
        float f;
        const uint32_t w = static_cast<uint32_t>(u);
        std::memcpy(&f, &w, 4);
        v.r = f;
        break;
    }
    case DEV_VT_R8:
        std::memcpy(&v.r, &u, 8);
        break;
    default:
        return false;
    }
    out = v;
    if (used)
        *used = 1 + n;
    return true;
}

std::vector<uint8_t> ReadParRequest(int16_t ipa) {
    std::vector<uint8_t> p;
    put16(p, static_cast<uint16_t>(ipa));
    return p;
}

// The number comes first, then the tagged value: ipa 3 with I2 5 gives 03 00 02 05 00.
std::vector<uint8_t> WriteParRequest(int16_t ipa, const DevValue& v) {
    std::vector<uint8_t> p;
    put16(p, static_cast<uint16_t>(ipa));
    EncodeValue(v, p);
    return p;
}

std::vector<uint8_t> PacketRequest(uint16_t cmd, uint16_t replyLen, const uint8_t* req, std::size_t reqLen) {
    std::vector<uint8_t> p;
    p.reserve(4 + reqLen);
    put16(p, cmd);
    put16(p, replyLen);
    // Without request bytes req is not touched, so it may be null.
    if (reqLen)
        p.insert(p.end(), req, req + reqLen);
    return p;
}

// Accepts a start byte only when the whole frame is buffered and its CRC matches. It leaves the
// parser's position alone and returns an index into m_buf, or npos.
std::size_t FrameParser::findCompleteFrame(std::size_t from) const {
    for (std::size_t q = from; q + kHeaderSize + kCrcSize <= m_buf.size(); ++q) {
        if (m_buf[q] != m_sof)
            continue;
        const uint8_t* h = m_buf.data() + q;
        const std::size_t len = static_cast<std::size_t>(h[4]) | (static_cast<std::size_t>(h[5]) << 8);
        if (len > kMaxPayload || q + kHeaderSize + len + kCrcSize > m_buf.size())
            continue;
        const uint16_t want = static_cast<uint16_t>(h[kHeaderSize + len] | (h[kHeaderSize + len + 1] << 8));
        if (Crc16(h, kHeaderSize + len) == want)
            return q;
    }
    return std::string::npos;
}

void FrameParser::feed(const uint8_t* data, std::size_t size) {
    compact();
    m_buf.insert(m_buf.end(), data, data + size);
}

void FrameParser::compact() {
    // Erasing moves the remaining bytes down, so it waits until all are used, which moves nothing,
    // or until more than 4096 are.
    if (m_pos > 0 && (m_pos == m_buf.size() || m_pos > 4096)) {
        m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(m_pos));
        m_pos = 0;
    }
}

FrameParser::Event FrameParser::next(Frame& out) {
    for (;;) {
        while (m_pos < m_buf.size() && m_buf[m_pos] != m_sof) {
            ++m_pos;
            ++m_skipped;
        }
        // m_pos now stands on a start byte or at the end. A partial header stays buffered for the
        // next feed.
        const std::size_t avail = m_buf.size() - m_pos;
        if (avail < kHeaderSize)
            return Event::None;
        const uint8_t* h = m_buf.data() + m_pos;
        const std::size_t len = static_cast<std::size_t>(h[4]) | (static_cast<std::size_t>(h[5]) << 8);
        if (len > kMaxPayload) {
            // Cannot be a frame: a start byte inside noise.
            ++m_pos;
            ++m_skipped;
            continue;
        }
        if (avail < kHeaderSize + len + kCrcSize) {
            // A start byte in noise can announce a frame longer than what follows. When a
            // complete frame with a good CRC already stands behind it, that one wins.
            const std::size_t later = findCompleteFrame(m_pos + 1);
            if (later == std::string::npos)
                return Event::None;
            // The bytes jumped over count as noise. The next pass returns the frame found, as its
            // length and CRC have already been checked.
            m_skipped += later - m_pos;
            m_pos = later;
            continue;
        }
        const uint16_t want = static_cast<uint16_t>(h[kHeaderSize + len] | (h[kHeaderSize + len + 1] << 8));
        if (Crc16(h, kHeaderSize + len) != want) {
            // Stepping over the whole announced length could swallow a good frame, because the
            // length itself may be damaged. The caller goes on calling next after BadCrc.
            ++m_pos;
            ++m_skipped;
            return Event::BadCrc;
        }
        out.sof = h[0];
        out.node = h[1];
        out.seq = h[2];
        out.func = h[3];
        // The payload is copied, so out stays valid when a later feed moves the buffer.
        out.payload.assign(h + kHeaderSize, h + kHeaderSize + len);
        m_pos += kHeaderSize + len + kCrcSize;
        return Event::Frame;
    }
}

} // namespace kym::devproto
