// The device link's wire protocol: frames, CRC-16, typed values, error codes, and an
// incremental frame parser that resynchronises after noise. docs/protocol.md is the
// reference a drive's firmware follows. Pure functions and one parser object (not
// thread-safe per object).
#pragma once

#include "device/DevValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kym::devproto {

inline constexpr uint8_t kSofRequest = 0xA5;
inline constexpr uint8_t kSofReply = 0x5A;
inline constexpr std::size_t kHeaderSize = 6; // SOF, node, seq, func, length (2)
inline constexpr std::size_t kCrcSize = 2;
inline constexpr std::size_t kFrameOverhead = kHeaderSize + kCrcSize;
inline constexpr std::size_t kMaxPayload = 1024;

enum Func : uint8_t {
    kFuncReadPar = 0x01,
    kFuncWritePar = 0x02,
    kFuncPacket = 0x03,
    kFuncErrorFlag = 0x80, // set in a reply that carries an error code instead of a result
};

enum ErrorCode : uint8_t {
    kErrNone = 0,
    kErrUnknownParameter = 1,
    kErrWrongType = 2,
    kErrReadOnly = 3,
    kErrBadRequest = 4,
    kErrUnknownCommand = 5,
    kErrBadAddress = 6,
};

const char* ErrorCodeText(uint8_t code);

// CRC-16 with polynomial 0x8005 (reflected 0xA001), initial value 0xFFFF, no final XOR.
uint16_t Crc16(const uint8_t* data, std::size_t size, uint16_t crc = 0xFFFF);

struct Frame {
    uint8_t sof = kSofRequest;
    uint8_t node = 0;
    uint8_t seq = 0;
    uint8_t func = 0;
    std::vector<uint8_t> payload;
};

// The frame's bytes with its CRC; payloads longer than kMaxPayload are cut.
std::vector<uint8_t> EncodeFrame(const Frame& frame);

// A value as tag byte (its variant type) and little-endian bytes. False when the type
// cannot travel.
bool EncodeValue(const DevValue& v, std::vector<uint8_t>& out);
// Reads one value at data; `used` gets its size. False on an unknown tag or short data.
bool DecodeValue(const uint8_t* data, std::size_t size, DevValue& out, std::size_t* used = nullptr);

// Payload builders and readers for the three functions.
std::vector<uint8_t> ReadParRequest(int16_t ipa);
std::vector<uint8_t> WriteParRequest(int16_t ipa, const DevValue& v);
std::vector<uint8_t> PacketRequest(uint16_t cmd, uint16_t replyLen, const uint8_t* req, std::size_t reqLen);

// Incremental parser of frames that begin with one start byte. Bytes that cannot begin a
// frame are skipped; a frame whose CRC fails is reported once and scanning restarts one
// byte after its start byte, so a good frame behind noise is still found.
class FrameParser {
public:
    enum class Event { None, Frame, BadCrc };

    explicit FrameParser(uint8_t sof) : m_sof(sof) {}

    void feed(const uint8_t* data, std::size_t size);
    // The next event from the bytes fed so far; Frame fills `out`.
    Event next(Frame& out);
    void reset() { m_buf.clear(); m_pos = 0; }
    std::size_t pending() const { return m_buf.size() - m_pos; }

    std::size_t skippedBytes() const { return m_skipped; }

private:
    void compact();
    std::size_t findCompleteFrame(std::size_t from) const;

    uint8_t m_sof;
    std::vector<uint8_t> m_buf;
    std::size_t m_pos = 0;
    std::size_t m_skipped = 0;
};

} // namespace kym::devproto
