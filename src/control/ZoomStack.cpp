/*
 * Computes the value ranges that zooming and centring give a track, and hands back undo records.
 * The range functions change nothing themselves; the caller has to apply the result.
 */
#include "control/ZoomStack.h"

#include <cmath>

namespace kym {

std::optional<ZoomRecord> ZoomUndoStack::pop()
{
    if (m_records.empty())
        return std::nullopt;
    ZoomRecord r = std::move(m_records.back());
    m_records.pop_back();
    return r;
}

double ZoomStep(double r, bool zoomIn)
{
    // log10 of zero or less has no integer part; such a range stays (or becomes) empty.
    if (!(r > 0.0) || !std::isfinite(r))
        return r > 0.0 ? r : 0.0;
    // A width of 300 gives p = 100 and m = 3: in returns 200, out 500.
    const double e = std::trunc(std::log10(r));
    const double p = std::pow(10.0, e);
    const double m = std::trunc(r / p);
    if (zoomIn) {
        if (m > 2)
            return 2 * p;
        if (m == 2)
            return p;
        return 0.5 * p;
    }
    if (m < 2)
        return 2 * p;
    if (m < 5)
        return 5 * p;
    if (m < 10)
        return 10 * p;
    return p;
}

ValueRange ZoomTrackRange(ValueRange range, bool zoomIn)
{
    const double s = ZoomStep(range.max - range.min, zoomIn);
    const double centre = range.min + (range.max - range.min) * 0.5;
    return {centre - 0.5 * s, centre + 0.5 * s};
}

ValueRange SelectTrackRange(ValueRange range, double vb, double vt)
{
    const double d = range.max - range.min;
    // The fractions count down from the top: 0 to 100 with 0.75 and 0.25 becomes 25 to 75.
    return {range.max - d * vb, range.max - d * vt};
}

ValueRange UnselectTrackRange(ValueRange range, double b, double c)
{
    if (b == c || b == 0.0)
        return range;
    // 25 to 75 with 0.75 and 0.25 gives max0 = (56.25 - 6.25) / 0.5 = 100, then min0 = (-25 + 25)
    // / 0.75 = 0.
    const double max0 = (range.max * b - range.min * c) / (b - c);
    const double min0 = ((b - 1.0) * max0 + range.min) / b;
    return {min0, max0};
}

ValueRange CentreTrackRange(double lo, double hi)
{
    if (lo > 0 && hi > 0)
        lo = -hi;
    else if (lo < 0 && hi < 0)
        hi = -lo;
    else if (hi > std::fabs(lo))
        lo = -hi;
    else if (hi < std::fabs(lo))
        hi = -lo;
    // Data from -3 to 10 is now -10 to 10, so u is 2.2 and the result -11 to 11.
    const double u = (hi - lo) * 0.1 * 1.1;
    return {-5 * u, 5 * u};
}

} // namespace kym
