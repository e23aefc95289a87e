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

void ChannelPoints(std::span<const uint32_t> slots, int first, int last, const ChannelTransform& t,
                   std::vector<double>& values, std::vector<double>& times) {
    values.clear();
    times.clear();
    const int count = int(slots.size());
    // A window index the target got wrong must not reach outside the buffer.
    if (first < 0 || first >= count) first = 0;
    const bool wrap = last >= 0 && last < count - 1;
    const std::size_t points = std::size_t(count - first) + (wrap ? std::size_t(last) + 1 : 0);
    values.resize(points);
    times.resize(points);
    const double g = t.gain == 0.0 ? 1.0 : t.gain;
    const double o = t.offset;
    std::size_t k = 0;
    auto run = [&](int from, int to) {
        for (int i = from; i <= to; ++i, ++k) {
            const double r = DecodeSlot(slots[std::size_t(i)], t.type, t.bitPos, t.swappedFloat);
            values[k] = t.reverseLinear ? (r - o) / g : r * g + o;
            times[k] = double(k) * t.period;
        }
    };
    run(first, count - 1);
    if (wrap) run(0, last);
}

} // namespace kym
