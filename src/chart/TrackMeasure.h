// TrackMeasure: a track's samples as the measure library reads them, and the range the
// track list measures over: between the blue and red cursors while they are shown, else
// the view. Single-threaded (the chart's window thread).
#pragma once

#include "chart/Track3.h"

#include "chart/TrackListTable.h"

#include "measure/SeriesFigures.h"

#include <array>
#include <string>

namespace kym {

class ChartModel;

// The stored samples in time order, read in place: for a wrapped ring the slots after
// the newest one, then those up to it. Valid until the track's samples change.
SeriesView trackSeries(const Track3& track);

// The stored times between which `track` is measured (from <= to); false when the view
// shows none of its samples.
bool measureRange(const ChartModel& model, const Track3& track, double& from, double& to);

// The measurement cells of a track's row (columns "min" to "frequency"): the figures over
// measureRange in "%.6g" (the track's unit is in the list's "Um" column), the frequency in
// Hz when the chart's time unit is s, ms or us and per time unit otherwise; empty where a
// figure has no value.
std::array<std::string, kListColumns - kColMeasMin> measureCells(const ChartModel& model, const Track3& track);

// The unit frequencies are given in: Hz when the chart's time unit is s, ms or us, else
// periods per user time unit ("/div", "/t" without a unit); `perStoredUnit` is the factor
// from periods per stored time unit.
struct FrequencyUnit {
    double perStoredUnit = 1.0;
    std::string name;
};
FrequencyUnit frequencyUnit(const ChartModel& model);

// Periods per stored time unit as a frequency text in the chart's user time ("50 Hz").
std::string frequencyText(double perStoredUnit, const ChartModel& model);

// The figures the track list shows, one CSV row per track in list order, as the data CSV
// is written (RFC 4180, UTF-8, '.', LF, shortest round-trip numbers, an empty field where a
// figure has no value): name, unit, samples, the range measured in the chart's time unit,
// then min, max, mean, rms, peakToPeak, atFrom, atTo, delta and the frequency.
std::string measurementsCsv(const ChartModel& model);

} // namespace kym
