// The link diagnostics kymoris-capture gives after a run: the device library's counts, and
// the rate of the memory read-out beside what the configured line can carry.
// Plain functions; thread-safe.
#pragma once

#include "device/DevComm.h"

#include <cstdint>
#include <string>

namespace kym::capture {

// What the memory reader did, measured from its start to its end.
struct MemoryReadFigures {
    uint64_t bytes = 0;    // memory bytes read
    double seconds = 0.0;  // the read-out's time, pauses included
    uint32_t packets = 0;  // packets that came back
    uint32_t pauseMs = 0;  // the pause before each packet ("MemReadDelay")
};

// "requests 745, replies 743, repeats 2, …": short enough for one trace record.
std::string LinkStatsText(const DevLinkStats& stats);

// Bytes a second the line of `config` carries, from its baud rate and its bits a byte
// (start, data, parity and stop bits); 0 when the link is no serial line. `bitsPerByte`
// receives the bits a byte when given.
double LineLimitBytesPerSecond(const std::string& config, int* baud = nullptr, int* bitsPerByte = nullptr);

// "8000 bytes in 0.84 s, 9524 bytes/s (…); the line carries at most 11520 bytes/s at
// 115200 baud, 10 bits a byte".
std::string MemoryRateText(const MemoryReadFigures& read, const std::string& config);

} // namespace kym::capture
