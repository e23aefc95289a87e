// kymoris-info --stats: the figures of each track between two times in ms (the whole of
// the tracks when not given), as text lines or one JSON object. The series come from the
// chart file or the acquisition; the figures from the measure library the chart's track
// list uses too.
#pragma once

#include "measure/SeriesFigures.h"

#include <optional>
#include <string>
#include <vector>

namespace kym {

// One track in engineering units, its times in the chart's stored units from the chart's
// time origin; the caller keeps the samples the view reads.
struct StatsTrack {
    std::string name; // as the file holds it (UTF-8 or Windows-1252)
    std::string unit;
    SeriesView series;
    double unitsPerMs = 10000.0; // the oscilloscope's 0.1 us
};

struct StatsRange {
    std::optional<double> fromMs;
    std::optional<double> toMs;
};

// The value of --from or --to (`option`) as a time in ms; false with the message in `error`
// when `text` is none.
bool parseStatsTime(const std::string& option, const std::string& text, std::optional<double>& ms, std::string& error);

// Prints the figures to stdout; returns the exit status (0).
int printTrackStats(const std::string& file, const std::vector<StatsTrack>& tracks, const StatsRange& range, bool json);

} // namespace kym
