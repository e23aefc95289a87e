// Any text as a number field: the lenient reading never gives a NaN, ignores leading
// blanks and what follows the number, and the conversions of what it read stay in range.
#include "dialogs/DialogText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double v = kym::dlg::num(text);
    if (std::isnan(v)) std::abort();
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (!same(kym::dlg::num(" \t" + text), v) || !same(kym::dlg::num(text + "#1"), v)) std::abort();
    const int64_t lo = -1000000, hi = 1000000;
    const int64_t t = kym::dlg::truncClamped(v, lo, hi);
    if (t < lo || t > hi) std::abort();
    (void)kym::dlg::truncClamped(v, INT64_MIN, INT64_MAX); // no undefined conversion at the ends
    for (const uint64_t units : {uint64_t(1), uint64_t(625), uint64_t(1) << 40}) {
        const double w = kym::dlg::wholePeriods(v, units);
        if (std::isfinite(v) && std::isfinite(w) && w != std::trunc(w)) std::abort();
    }
    return 0;
}
