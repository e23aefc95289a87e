// The oscilloscope set-up record held by value in every acquisition: the channel
// selections, sample timing, trigger and what the target reports about its channel
// buffers. Plain data; copied whole. Not thread-safe (belongs to its acquisition).
#pragma once

#include <cstdint>

namespace kym {

inline constexpr int kOscChannels = 4;
inline constexpr int32_t kTrgIndexUnknown = 0x7FFFFFFF;
inline constexpr int32_t kChTypeUnknown = 0x7FFFFFFF;
inline constexpr uint32_t kChAddrUnknown = 0xFFFFFFFF;

struct OscSetup {
    uint16_t scope[kOscChannels] = {0, 0, 0, 0};
    uint16_t rate = 0;
    uint16_t dimBufferMax = 8192;
    uint16_t samples = 8192;
    uint32_t minSampleTime = 2500; // 0.1 µs units
    uint16_t numCh = 0;
    double maxDuration = 0.0;      // ms
    uint16_t chDim[kOscChannels] = {0, 0, 0, 0};
    int32_t chType[kOscChannels] = {kChTypeUnknown, kChTypeUnknown, kChTypeUnknown, kChTypeUnknown};
    uint32_t chAddrM[kOscChannels] = {kChAddrUnknown, kChAddrUnknown, kChAddrUnknown, kChAddrUnknown};
    uint32_t chAddrD[kOscChannels] = {kChAddrUnknown, kChAddrUnknown, kChAddrUnknown, kChAddrUnknown};
    uint16_t trgSource = 0;
    float trgLevel = 0.0f;         // raw target units
    uint16_t trgSlope = 1;         // 1 positive, 2 negative
    int32_t trgOffset = 0;         // samples
    int32_t trgStartIdx = kTrgIndexUnknown;
    int32_t trgEndIdx = kTrgIndexUnknown;
    double gain[kOscChannels] = {1.0, 1.0, 1.0, 1.0};
    double offset[kOscChannels] = {0.0, 0.0, 0.0, 0.0};
    uint16_t bitPos[kOscChannels] = {0, 0, 0, 0};

    void Reset() { *this = OscSetup{}; }

    // (rate + 1) × minSampleTime, in 0.1 µs; 64 bits because 65536 × 2^32 does not fit 32.
    uint64_t SamplePeriodUnits() const { return (uint64_t(rate) + 1) * minSampleTime; }
    double SamplePeriodMs() const { return double(SamplePeriodUnits()) * 0.0001; }

    bool operator==(const OscSetup&) const = default;
};

} // namespace kym
