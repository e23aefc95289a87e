/*
 * Translates between the data file's bytes and the program's header, channel fields and samples,
 * with numbers stored low byte first whatever the machine. The encoders and decoders come in pairs
 * that must agree on each offset. OsdFits judges a decoded header against the file's size before a
 * caller relies on its counts. No function here opens a file or keeps state.
 */
#include "acq/OsdFormat.h"

#include "acq/AcqData.h"

#include <bit>
#include <cstring>

namespace kym {
namespace {

void putLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t getLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void putLE64(uint8_t* p, uint64_t v) {
    PutLE32(p, uint32_t(v));
    PutLE32(p + 4, uint32_t(v >> 32));
}
uint64_t getLE64(const uint8_t* p) { return uint64_t(GetLE32(p)) | uint64_t(GetLE32(p + 4)) << 32; }

std::string boundedText(const uint8_t* p, std::size_t size) {
    // A text that fills its field has no zero, so the field's size bounds it.
    const void* zero = std::memchr(p, 0, size);
    std::size_t n = zero ? std::size_t(static_cast<const uint8_t*>(zero) - p) : size;
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace

void EncodeOsdHeader(uint8_t (&out)[kOsdHeaderSize], int32_t signalCount, std::string_view defsName) {
    // Clearing first leaves no stray memory in the file and gives the name its closing zero, as
    // the copy below stops one byte short of the field.
    std::memset(out, 0, sizeof out);
    std::memcpy(out, kOsdSignature, sizeof kOsdSignature);
    std::memcpy(out + kOsdVersionOffset, kOsdVersion, sizeof kOsdVersion);
    PutLE32(out + kOsdCountOffset, uint32_t(signalCount));
    std::size_t n = defsName.size() < kOsdDefsNameSize - 1 ? defsName.size() : kOsdDefsNameSize - 1;
    std::memcpy(out + kOsdDefsNameOffset, defsName.data(), n);
}

OsdHeader DecodeOsdHeader(const uint8_t (&in)[kOsdHeaderSize]) {
    OsdHeader h;
    h.signature = boundedText(in, kOsdVersionOffset);
    h.version = boundedText(in + kOsdVersionOffset, kOsdCountOffset - kOsdVersionOffset);
    h.signatureOk = h.signature == kOsdSignature;
    h.versionOk = h.version == kOsdVersion;
    h.signalCount = int32_t(GetLE32(in + kOsdCountOffset));
    h.defsName = boundedText(in + kOsdDefsNameOffset, kOsdDefsNameSize);
    return h;
}

bool OsdFits(const OsdHeader& header, long long fileSize, uint16_t samples, std::optional<int32_t> signalsNum) {
    if (header.signalCount < 0 || fileSize < static_cast<long long>(kOsdPreambleSize)) return false;
    if (signalsNum && *signalsNum != header.signalCount) return false;
    // The size is worked out in 64 bits. For 8192 samples, 32768 sample bytes follow the block
    // head.
    const long long block = static_cast<long long>(kOsdBlockHeadSize) + 4LL * samples;
    const long long body = fileSize - static_cast<long long>(kOsdPreambleSize);
    // Blocks may be missing but not cut: with a count of 4, three whole blocks fit, while five, or
    // three and a half, do not.
    return body % block == 0 && body / block <= header.signalCount;
}

// The fields fill 28 bytes, at offsets 0, 2, 4, 8, 12 and 20. The two addresses of the channel are
// not stored, so decoding leaves them as they were.
void EncodeChannelFields(uint8_t (&out)[kOsdChannelFieldsSize], const ChannelBuffer& ch) {
    putLE16(out, ch.scopeParam);
    putLE16(out + 2, ch.dataSize);
    PutLE32(out + 4, uint32_t(ch.dataType));
    PutLE32(out + 8, uint32_t(ch.bitPos));
    // The bits of the double are stored, so the value returns exactly, unlike the decimal text in
    // the settings.
    putLE64(out + 12, std::bit_cast<uint64_t>(ch.scale));
    putLE64(out + 20, std::bit_cast<uint64_t>(ch.offset));
}

void DecodeChannelFields(const uint8_t (&in)[kOsdChannelFieldsSize], ChannelBuffer& ch) {
    ch.scopeParam = getLE16(in);
    ch.dataSize = getLE16(in + 2);
    ch.dataType = int32_t(GetLE32(in + 4));
    ch.bitPos = int32_t(GetLE32(in + 8));
    ch.scale = std::bit_cast<double>(getLE64(in + 12));
    ch.offset = std::bit_cast<double>(getLE64(in + 20));
}

void SamplesToLE(const uint32_t* in, std::size_t count, uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        // With no samples the pointers may be null, which memcpy does not allow even for zero
        // bytes.
        if (count) std::memcpy(out, in, count * 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) PutLE32(out + 4 * i, in[i]);
    }
}

void SamplesFromLE(const uint8_t* in, std::size_t count, uint32_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        if (count) std::memcpy(out, in, count * 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = GetLE32(in + 4 * i);
    }
}

} // namespace kym
