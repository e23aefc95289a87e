// Comma-separated values as RFC 4180 has them, for spreadsheets and pandas: UTF-8 without
// byte-order mark, '.' as the decimal separator, LF line ends, a header row `time [ms]`,
// `Speed [rpm]`, … and one row per point. Thread-safe (pure functions).
#pragma once

#include "export/EngValues.h"
#include "platform/sys/Status.h"

#include <span>
#include <string>

namespace kym {

// The shortest text that reads back to the same value at the sample's precision: within a
// float's relative precision (2^-24) for SamplePrecision::Float (87.1f gives "87.1"), 15
// significant digits for Double; locale-independent; "NaN", "inf", "-inf" for the values
// that are not finite.
std::string EngValueText(double value, SamplePrecision precision);

// The whole file: the header, then row k with the time of the first series that has a
// point k and each series' value k (an empty field where a series is shorter).
std::string CsvText(std::span<const ChannelSeries> channels);

// Writes CsvText to `path` through a temporary file renamed into place, so a failed write
// leaves the previous file (or none); false with the reason in `error`.
Status WriteCsvFile(const std::string& path, std::span<const ChannelSeries> channels);

} // namespace kym
