// --sample-time and --duration worked out into the divider and the sample count the way
// the acquisition properties' Signal page works them out, with its limits, from what the
// drive reported (minimum sample time, buffer size, its divider and sample count).
// Plain functions; thread-safe.
#pragma once

#include "acq/OscSetup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kym::capture {

struct TimingRequest {
    std::optional<double> sampleTimeMs;
    std::optional<double> durationMs;
    std::optional<int> rate;    // --rate: excludes sampleTimeMs
    std::optional<int> samples; // --samples: excludes durationMs
};

struct TimingChoice {
    std::optional<uint16_t> rate;    // none: the drive's divider stays
    std::optional<uint16_t> samples; // none: the drive's count stays
    std::vector<std::string> notes;  // limits the request ran into, one line each
    std::string error;               // the request cannot be met; nothing else is set
};

// `drive` is the set-up the drive reported on connection; `signalCount` the signals chosen.
TimingChoice ResolveTiming(const TimingRequest& request, const OscSetup& drive, int signalCount);

// "0.25", "16384", "0.0125": a time in ms without trailing zeros.
std::string FormatMs(double ms);

} // namespace kym::capture
