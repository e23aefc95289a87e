/*
 * Computes the figures of a series in two passes over the samples in the time range. The first
 * gathers extremes, end values and compensated sums; the second needs the mean and the
 * peak-to-peak value from it, as the level and band for counting crossings. Both passes use the
 * same test for which samples count, but a rejected sample is merely skipped in the first, while
 * in the second it ends a run.
 */
#include "measure/SeriesFigures.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kym {

namespace {

// Compensated summation, so a long series around a large offset keeps its mean and RMS.
class Sum {
public:
    void add(double v)
    {
        const double t = m_sum + v;
        // The carry collects the low digits lost in each addition, taken from the smaller operand.
        // Adding 1e16, 1 and -1e16 leaves m_sum at 0 and the carry at 1, so value() gives 1.
        // Floating-point reordering by the compiler would cancel this out.
        m_carry += std::abs(m_sum) >= std::abs(v) ? (m_sum - t) + v : (v - t) + m_sum;
        m_sum = t;
    }
    double value() const { return m_sum + m_carry; }

private:
    double m_sum = 0.0;
    double m_carry = 0.0;
};

bool counted(double t, double v, double from, double to)
{
    return v != kSeriesGap && t >= from && t <= to && !std::isnan(v);
}

// Periods between crossings of one direction: their count and the time they span.
struct Periods {
    double count = 0.0;
    double duration = 0.0;
};

// Rising and falling crossings of `level` in each run of counted samples; see measureSeries.
std::optional<double> frequency(const SeriesView& s, double from, double to, double level, double band)
{
    enum class Side { Unknown, Low, High };
    const double low = level - band / 2;
    const double high = level + band / 2;

    // One direction's crossings in the current run: where the last one before the band was
    // left is the candidate, the first and last confirmed ones span its periods.
    struct Crossings {
        bool haveCandidate = false;
        double candidate = 0.0;
        int count = 0;
        double first = 0.0;
        double last = 0.0;
        void confirm()
        {
            if (haveCandidate) {
                if (count++ == 0)
                    first = candidate;
                last = candidate;
            }
            haveCandidate = false;
        }
        void endRun(Periods& p)
        {
            if (count >= 2) {
                p.count += count - 1;
                p.duration += last - first;
            }
            *this = {};
        }
    };
    Periods rising, falling;
    Crossings up, down;
    Side side = Side::Unknown;
    bool havePrev = false;
    double prevT = 0.0, prevV = 0.0;
    auto endRun = [&] {
        up.endRun(rising);
        down.endRun(falling);
        side = Side::Unknown;
        havePrev = false;
    };
    auto at = [&](double t, double v) { return v == prevV ? t : prevT + (level - prevV) / (v - prevV) * (t - prevT); };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = s.time(i), v = s.value(i);
        if (!counted(t, v, from, to)) {
            endRun();
            continue;
        }
        // The crossing is noted before the band is tested, so one step from below the band to
        // above it is both found and confirmed. With level 5, samples 3 at time 0 and 7 at time 1
        // cross at 0.5. Wobbling inside the band only replaces the candidate.
        if (havePrev && prevV < level && v >= level) {
            up.candidate = at(t, v);
            up.haveCandidate = true;
        } else if (havePrev && prevV > level && v <= level) {
            down.candidate = at(t, v);
            down.haveCandidate = true;
        }
        if (v < low) {
            if (side == Side::High)
                down.confirm();
            side = Side::Low;
            up.haveCandidate = false;
        } else if (v > high) {
            if (side == Side::Low)
                up.confirm();
            side = Side::High;
            down.haveCandidate = false;
        }
        havePrev = true;
        prevT = t;
        prevV = v;
    }
    // The last run has no gap after it to close it, so its periods are added here.
    endRun();
    const double periods = std::max(rising.count, falling.count);
    const double duration = rising.duration + falling.duration;
    if (periods < 2 || duration <= 0.0)
        return std::nullopt;
    // Rising crossings at 0, 10 and 20 and falling ones at 5 and 15 give 2 + 1 periods over 20 +
    // 10, so 0.1.
    return (rising.count + falling.count) / duration;
}

} // namespace

SeriesView::SeriesView(std::span<const double> times, std::span<const double> values)
    : m_older{times.data(), values.data(), std::min(times.size(), values.size())}
{
}

SeriesFigures measureSeries(const SeriesView& s, double from, double to)
{
    if (from > to)
        std::swap(from, to);
    SeriesFigures f;
    Sum sum, squares;
    double lo = 0.0, hi = 0.0, firstV = 0.0, lastV = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = s.time(i), v = s.value(i);
        if (!counted(t, v, from, to))
            continue;
        if (f.samples == 0) {
            lo = hi = firstV = v;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        lastV = v;
        sum.add(v);
        squares.add(v * v);
        ++f.samples;
    }
    if (f.samples == 0)
        return f;
    const double n = double(f.samples);
    // Rounding in the division could put the mean just outside the extremes.
    const double mean = std::clamp(sum.value() / n, lo, hi);
    f.min = lo;
    f.max = hi;
    f.mean = mean;
    f.rms = std::sqrt(std::max(0.0, squares.value() / n));
    f.peakToPeak = hi - lo;
    f.atFrom = firstV;
    f.atTo = lastV;
    f.delta = lastV - firstV;
    // A flat series has no crossings, so its frequency stays empty.
    if (hi > lo)
        f.frequency = frequency(s, from, to, mean, kFrequencyHysteresis * (hi - lo));
    return f;
}

} // namespace kym
