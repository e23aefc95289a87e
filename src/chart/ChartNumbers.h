// Number text of the chart file: "%f" output (fixed, six decimals, C locale) and a lenient
// decimal reader (leading blanks skipped, the longest number prefix taken, 0 when there is
// none), both independent of the process locale and much faster than printf and strtod.
// Thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace kym {

// Room for any double in "%f" form: 309 integer digits, sign, point and six decimals.
inline constexpr std::size_t kFixedTextMax = 320;

// Writes v as printf("%f") would under the C locale, byte for byte; returns the end.
// `out` must have room for kFixedTextMax characters.
char* formatFixed6(char* out, double v);

// Reads the leading decimal number of `text` as atof would under the C locale.
double parseReal(std::string_view text);
// Reads the leading decimal integer of `text` as atoi would (saturating at the 32-bit range).
long parseInt(std::string_view text);

} // namespace kym
