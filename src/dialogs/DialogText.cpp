#include "dialogs/DialogText.h"

#include "platform/sys/CNum.h"
#include "settings/ControlStrings.h"
#include "support/Support.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kym::dlg {
namespace {

constexpr ResourceString kDialogStrings[] = {
    {IDS_TRIGGER_OUT_OF_RANGE, "Trigger level is out of range\n\nMin : %g\nMax : %g\n\nSet the correct value ?"},
};

} // namespace

double num(std::string_view text)
{
    // Only a decimal prefix is handed to the parser: it would also take "inf", "nan" and
    // hexadecimal forms, and a NaN level slips through every range check.
    auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    auto sign = [&](std::size_t i) { return i < text.size() && (text[i] == '+' || text[i] == '-'); };
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    const std::size_t start = i;
    if (sign(i))
        ++i;
    std::size_t digits = 0;
    for (; digit(i); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; digit(i); ++i)
            ++digits;
    if (digits == 0)
        return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = sign(i + 1) ? i + 2 : i + 1;
        if (digit(e)) {
            for (i = e; digit(i);)
                ++i;
        }
    }
    return catof(text.substr(start, i - start));
}

int64_t truncClamped(double v, int64_t lo, int64_t hi)
{
    if (std::isnan(v))
        v = 0.0;
    v = std::trunc(v);
    if (v <= double(lo))
        return lo;
    if (v >= double(hi))
        return hi;
    return int64_t(v);
}

double wholePeriods(double ms, uint64_t units)
{
    const double q = ms * 10000.0 / double(units);
    const double whole = std::round(q);
    return std::fabs(q - whole) <= 1e-9 * std::max(1.0, std::fabs(whole)) ? whole : std::trunc(q);
}

void RegisterStrings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterControlStrings();
        AddResourceStrings(kDialogStrings);
    });
}

std::string String(unsigned id)
{
    RegisterStrings();
    return GetResourceString(id);
}

} // namespace kym::dlg
