// Sample slots: a 4-byte slot of a channel buffer (target memory order, read little-endian)
// decoded by the channel's target data type, and a channel's points for the chart with the
// trigger window unwrapped. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kym {

struct ChannelBuffer;
struct OscSetup;

// The raw value of a slot: type 1, 3, 12, 13 its low bytes as signed or unsigned 16 or 8
// bits, 2 and 4 all four bytes as signed or unsigned 32 bits, 6 bit `bitPos` of the low
// 16 bits (0 from bit 16 on), any other code a 32-bit float (with `swappedFloat` its two
// 16-bit halves exchanged).
double DecodeSlot(uint32_t slot, int32_t type, int32_t bitPos, bool swappedFloat);

// How a channel's points are computed.
struct ChannelTransform {
    int32_t type = 5;
    int32_t bitPos = 0;
    bool swappedFloat = false;
    bool reverseLinear = false;
    double gain = 1.0;   // 0 counts as 1
    double offset = 0.0;
    double period = 1.0; // time between two points
};

// The slots first … end of the buffer, then, when 0 <= last < count - 1, the slots 0 … last,
// decoded and scaled into `values` (replaced); the number of points.
std::size_t ChannelValues(std::span<const uint32_t> slots, int first, int last, const ChannelTransform& t,
                          std::vector<double>& values);
// `count` times from 0 on by `period` (replaced): the times of any channel's points.
void PointTimes(std::size_t count, double period, std::vector<double>& times);
// The trigger window the set-up holds: the slots after `trgEndIdx` first (0 when it is
// the last slot), up to `trgEndIdx`. False, and the buffer in order (0 … samples − 1),
// when the indices were never read (start and end equal).
bool StoredTriggerWindow(const OscSetup& s, int& first, int& last);
// The window that ends at slot `end` of `samples`.
void TriggerWindowEndingAt(int32_t end, int samples, int& first, int& last);
// Both at once.
void ChannelPoints(std::span<const uint32_t> slots, int first, int last, const ChannelTransform& t,
                   std::vector<double>& values, std::vector<double>& times);

} // namespace kym
