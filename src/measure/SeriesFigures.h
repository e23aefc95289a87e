// SeriesFigures: what a bench oscilloscope measures on one series between two times, both
// ends included: minimum, maximum, mean, RMS, peak-to-peak, the values at both ends and
// their difference, and the frequency. Samples equal to the gap value are left out.
// Pure functions over the caller's arrays; thread-safe; nothing throws.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace kym {

// The value that marks a gap in a curve: the largest 4-byte real.
inline constexpr double kSeriesGap = 3.4028234663852886e38;

// A series in time order as one or two runs of (time, value) pairs, so that a ring buffer's
// older part and newer part are read in place. The caller's arrays must outlive the view.
class SeriesView {
public:
    struct Run {
        const double* times = nullptr;
        const double* values = nullptr;
        std::size_t count = 0;
    };

    SeriesView() = default;
    SeriesView(std::span<const double> times, std::span<const double> values);
    SeriesView(Run older, Run newer) : m_older(older), m_newer(newer) {}

    std::size_t size() const { return m_older.count + m_newer.count; }
    double time(std::size_t i) const { return i < m_older.count ? m_older.times[i] : m_newer.times[i - m_older.count]; }
    double value(std::size_t i) const { return i < m_older.count ? m_older.values[i] : m_newer.values[i - m_older.count]; }

private:
    Run m_older;
    Run m_newer;
};

// The figures of the samples with from <= time <= to that are not gaps. A figure without a
// value (no sample in the range; a frequency over fewer than two periods) is empty.
struct SeriesFigures {
    std::size_t samples = 0;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> mean;
    std::optional<double> rms;
    std::optional<double> peakToPeak;
    std::optional<double> atFrom;    // the first sample in the range
    std::optional<double> atTo;      // the last sample in the range
    std::optional<double> delta;     // atTo - atFrom
    std::optional<double> frequency; // periods per unit of time (the times' own unit)
};

// The hysteresis of the frequency count, as a share of the peak-to-peak value: the series
// must leave the band mean ± half of it to count as having crossed.
inline constexpr double kFrequencyHysteresis = 0.1;

// The figures between `from` and `to` (swapped when given the other way round).
//
// Frequency: a rising crossing of the mean is counted when the series, having been below
// the band, rises above it, a falling one the other way round; its time is where the line
// between the two samples around the mean meets it. Each run of samples between gaps
// counts its own crossings, so a gap never joins two halves of a period. The periods are
// those between crossings of one direction (rising to rising, falling to falling), and the
// frequency is their number over the time they span, both directions and all runs
// together; it is empty while neither direction spans two periods.
SeriesFigures measureSeries(const SeriesView& series, double from, double to);

} // namespace kym
