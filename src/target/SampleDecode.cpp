#include "target/SampleDecode.h"

#include "acq/OscSetup.h"
#include "defs/OscDefRecords.h"

#include <bit>
#include <cstddef>
#include <iterator>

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
[[gnu::always_inline]] inline void scaleRun(const uint32_t* src, std::size_t n, double* dst, double g, double o,
                                            bool reverseLinear, Decode decode) {
    if (reverseLinear) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = (decode(src[i]) - o) / g;
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = decode(src[i]) * g + o;
    }
}

[[gnu::always_inline]] inline void decodeRunBody(const uint32_t* src, std::size_t n, double* dst,
                                                 const ChannelTransform& t) {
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

// The times k × period as a sequence, so that a vector is built from them without first
// being filled with zeros.
struct TimeIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = double;
    int k = 0;
    double period = 0.0;
    double operator*() const { return double(k) * period; }
    TimeIterator& operator++() { ++k; return *this; }
    TimeIterator operator++(int) { TimeIterator old = *this; ++k; return old; }
    bool operator==(const TimeIterator& o) const { return k == o.k; }
};

[[gnu::always_inline]] inline void timesBody(std::vector<double>& times, std::size_t count, double period) {
    // A 32-bit index converts to a real in the vector units; a 64-bit one does not.
    times.assign(TimeIterator{0, period}, TimeIterator{int(count), period});
}

void decodeRunBase(const uint32_t* src, std::size_t n, double* dst, const ChannelTransform& t) {
    decodeRunBody(src, n, dst, t);
}
void timesBase(std::vector<double>& times, std::size_t count, double period) { timesBody(times, count, period); }

#if defined(__x86_64__)
// The same loops four reals wide where the processor has AVX2. Only "avx2": with fused
// multiply-add the compiler could contract `x * g + o` and round once, which would change
// the points.
[[gnu::target("avx2")]] void decodeRunAvx2(const uint32_t* src, std::size_t n, double* dst,
                                           const ChannelTransform& t) {
    decodeRunBody(src, n, dst, t);
}
// flatten: the vector's own construction loop is compiled here too.
[[gnu::target("avx2"), gnu::flatten]] void timesAvx2(std::vector<double>& times, std::size_t count, double period) {
    timesBody(times, count, period);
}
bool hasAvx2() {
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}
#endif

void decodeRun(const uint32_t* src, std::size_t n, double* dst, const ChannelTransform& t) {
#if defined(__x86_64__)
    if (hasAvx2()) return decodeRunAvx2(src, n, dst, t);
#endif
    decodeRunBase(src, n, dst, t);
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
#if defined(__x86_64__)
    if (hasAvx2()) return timesAvx2(times, count, period);
#endif
    timesBase(times, count, period);
}

bool StoredTriggerWindow(const OscSetup& s, int& first, int& last) {
    if (s.trgStartIdx == s.trgEndIdx) {
        first = 0;
        last = int(s.samples) - 1;
        return false;
    }
    TriggerWindowEndingAt(s.trgEndIdx, s.samples, first, last);
    return true;
}

void TriggerWindowEndingAt(int32_t end, int samples, int& first, int& last) {
    last = end;
    const int64_t next = int64_t(end) + 1;
    first = next >= samples ? 0 : int(next);
}

void ChannelPoints(std::span<const uint32_t> slots, int first, int last, const ChannelTransform& t,
                   std::vector<double>& values, std::vector<double>& times) {
    PointTimes(ChannelValues(slots, first, last, t, values), t.period, times);
}

} // namespace kym
