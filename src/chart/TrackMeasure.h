// TrackMeasure: a track's samples as the measure library reads them, and the range the
// track list measures over: between the blue and red cursors while they are shown, else
// the view. Single-threaded (the chart's window thread).
#pragma once

#include "chart/Track3.h"

#include "measure/SeriesFigures.h"

namespace kym {

class ChartModel;

// The stored samples in time order, read in place: for a wrapped ring the slots after
// the newest one, then those up to it. Valid until the track's samples change.
SeriesView trackSeries(const Track3& track);

// The stored times between which `track` is measured (from <= to); false when the view
// shows none of its samples.
bool measureRange(const ChartModel& model, const Track3& track, double& from, double& to);

} // namespace kym
