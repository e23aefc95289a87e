#include "target/SampleDecode.h"

#include "defs/OscDefRecords.h"

#include <bit>

namespace kym {

double DecodeSlot(uint32_t slot, int32_t type, int32_t bitPos, bool swappedFloat) {
    switch (type) {
    case kTypeInt16: return double(int16_t(uint16_t(slot)));
    case kTypeInt32: return double(int32_t(slot));
    case kTypeUInt16: return double(uint16_t(slot));
    case kTypeUInt32: return double(slot);
    case kTypeBit: return (bitPos >= 0 && bitPos < 16) ? double((slot >> bitPos) & 1u) : 0.0;
    case kTypeInt8: return double(int8_t(uint8_t(slot)));
    case kTypeUInt8: return double(uint8_t(slot));
    default:
        if (swappedFloat) slot = (slot << 16) | (slot >> 16);
        return double(std::bit_cast<float>(slot));
    }
}

namespace {

// One run of slots into values; the decoding is chosen once per run so that the loop is
// straight and the compiler can widen it.
template <class Decode>
void scaleRun(const uint32_t* src, std::size_t n, double* dst, double g, double o, bool reverseLinear, Decode decode) {
    if (reverseLinear) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = (decode(src[i]) - o) / g;
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = decode(src[i]) * g + o;
    }
}

void decodeRun(const uint32_t* src, std::size_t n, double* dst, const ChannelTransform& t) {
    const double g = t.gain == 0.0 ? 1.0 : t.gain;
    const double o = t.offset;
    const bool rl = t.reverseLinear;
    // The narrow integer forms go through a signed 32-bit value, which the vector units
    // turn into a real in one step; the shifts sign-extend.
    switch (t.type) {
    case kTypeInt16: return scaleRun(src, n, dst, g, o, rl, [](uint32_t w) { return double(int32_t(w << 16) >> 16); });
    case kTypeInt32: return scaleRun(src, n, dst, g, o, rl, [](uint32_t w) { return double(int32_t(w)); });
    case kTypeUInt16: return scaleRun(src, n, dst, g, o, rl, [](uint32_t w) { return double(int32_t(w & 0xFFFFu)); });
    case kTypeUInt32: return scaleRun(src, n, dst, g, o, rl, [](uint32_t w) { return double(w); });
    case kTypeInt8: return scaleRun(src, n, dst, g, o, rl, [](uint32_t w) { return double(int32_t(w << 24) >> 24); });
    case kTypeUInt8: return scaleRun(src, n, dst, g, o, rl, [](uint32_t w) { return double(int32_t(w & 0xFFu)); });
    case kTypeBit: {
        if (t.bitPos < 0 || t.bitPos >= 16)
            return scaleRun(src, n, dst, g, o, rl, [](uint32_t) { return 0.0; });
        const unsigned bit = unsigned(t.bitPos);
        return scaleRun(src, n, dst, g, o, rl, [bit](uint32_t w) { return double(int32_t((w >> bit) & 1u)); });
    }
    default:
        if (t.swappedFloat)
            return scaleRun(src, n, dst, g, o, rl,
                            [](uint32_t w) { return double(std::bit_cast<float>((w << 16) | (w >> 16))); });
        return scaleRun(src, n, dst, g, o, rl, [](uint32_t w) { return double(std::bit_cast<float>(w)); });
    }
}

} // namespace

std::size_t ChannelValues(std::span<const uint32_t> slots, int first, int last, const ChannelTransform& t,
                          std::vector<double>& values) {
    const int count = int(slots.size());
    // A window index the target got wrong must not reach outside the buffer.
    if (first < 0 || first >= count) first = 0;
    const bool wrap = last >= 0 && last < count - 1;
    const std::size_t head = std::size_t(count - first);
    const std::size_t tail = wrap ? std::size_t(last) + 1 : 0;
    values.resize(head + tail);
    decodeRun(slots.data() + first, head, values.data(), t);
    decodeRun(slots.data(), tail, values.data() + head, t);
    return head + tail;
}

void PointTimes(std::size_t count, double period, std::vector<double>& times) {
    times.resize(count);
    // A 32-bit index converts to a real in the vector units; a 64-bit one does not.
    const int n = int(count);
    double* tm = times.data();
    for (int k = 0; k < n; ++k) tm[k] = double(k) * period;
}

void ChannelPoints(std::span<const uint32_t> slots, int first, int last, const ChannelTransform& t,
                   std::vector<double>& values, std::vector<double>& times) {
    PointTimes(ChannelValues(slots, first, last, t, values), t.period, times);
}

} // namespace kym
