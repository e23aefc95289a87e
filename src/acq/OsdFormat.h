// The data file (".osd") layout: a 280-byte preamble (signature "ZU_OSC", version "11",
// signal count, definitions file name, trigger window), then one block per signal: the
// 200-byte signal record, 28 bytes of channel fields and the raw 4-byte sample slots.
// All numbers little-endian, no padding. Pure functions; thread-safe.
#pragma once

#include "defs/OscDefRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kym {

struct ChannelBuffer;

inline constexpr char kOsdSignature[] = "ZU_OSC";
inline constexpr char kOsdVersion[] = "11";
inline constexpr std::size_t kOsdVersionOffset = 7;
inline constexpr std::size_t kOsdCountOffset = 12;
inline constexpr std::size_t kOsdDefsNameOffset = 16;
inline constexpr std::size_t kOsdDefsNameSize = 256; // at most 255 characters and a zero
inline constexpr std::size_t kOsdHeaderSize = 272;
inline constexpr std::size_t kOsdPreambleSize = 280; // header + trigger start and end index
inline constexpr std::size_t kOsdRecordSize = sizeof(SIGN_REC);
inline constexpr std::size_t kOsdChannelFieldsSize = 28;
inline constexpr std::size_t kOsdBlockHeadSize = kOsdRecordSize + kOsdChannelFieldsSize; // 228

struct OsdHeader {
    bool signatureOk = false; // "ZU_OSC" at 0
    bool versionOk = false;   // "11" at 7
    std::string signature;    // the text found at 0 (up to its zero, at most 7 bytes)
    std::string version;      // the text found at 7 (up to its zero, at most 5 bytes)
    int32_t signalCount = 0;
    std::string defsName;     // up to its zero, at most 256 bytes
};

// A zeroed 272-byte header with signature, version, count and the name cut to 255 characters.
void EncodeOsdHeader(uint8_t (&out)[kOsdHeaderSize], int32_t signalCount, std::string_view defsName);
OsdHeader DecodeOsdHeader(const uint8_t (&in)[kOsdHeaderSize]);

// Whether a data file of `fileSize` bytes with that header fits the acquisition file's
// "SamplesNum" (as loaded) and "SignalsNum" (nullopt when absent): the same signal count in
// both, then whole blocks, as many as the header counts or fewer (a save writes one per
// channel buffer, none when there were no buffers).
bool OsdFits(const OsdHeader& header, long long fileSize, uint16_t samples, std::optional<int32_t> signalsNum);

// The channel fields of a block, in file order: scope parameter, data size, data type,
// bit position, scale, offset.
void EncodeChannelFields(uint8_t (&out)[kOsdChannelFieldsSize], const ChannelBuffer& ch);
void DecodeChannelFields(const uint8_t (&in)[kOsdChannelFieldsSize], ChannelBuffer& ch);

inline void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Sample slots between memory and file byte order (a plain copy on little-endian hosts).
void SamplesToLE(const uint32_t* in, std::size_t count, uint8_t* out);
void SamplesFromLE(const uint8_t* in, std::size_t count, uint32_t* out);

} // namespace kym
