/*
 * Reads numbers from dialog text, clamps them to integer ranges, and serves the dialogs' strings,
 * registering them on first use.
 */
#include "dialogs/DialogText.h"

#include "platform/sys/CNum.h"
#include "settings/ControlStrings.h"
#include "support/Support.h"

#include <cmath>
#include <mutex>

namespace kym::dlg {
namespace {

constexpr ResourceString kDialogStrings[] = {
    {IDS_TRIGGER_OUT_OF_RANGE, "Trigger level is out of range\n\nMin : %g\nMax : %g\n\nSet the correct value ?"},
};

} // namespace

double num(std::string_view text) { return catof(text); }

int64_t truncClamped(double v, int64_t lo, int64_t hi)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        v = 0.0;
    v = std::trunc(v);
    if (v <= double(lo))
        return lo;
    // double(INT64_MAX) rounds up to 2^63, so >= is needed to keep that value from the cast.
    if (v >= double(hi))
        return hi;
    return int64_t(v);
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
