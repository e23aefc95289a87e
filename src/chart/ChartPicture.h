// ChartPicture: the chart's current view drawn at another size: laid out for a picture of
// the given size (no list, no slider), with the measuring cursors at the same places
// relative to the graph, painted as on screen, and laid out again for its window after.
// Single-threaded (the chart's window thread).
#pragma once

#include "chart/ChartRender.h"

namespace kym {

// The picture sizes accepted: from 60 x 60 up to 20000 x 20000 pixels.
inline constexpr int kPictureMinSize = 60;
inline constexpr int kPictureMaxSize = 20000;
bool validPictureSize(int width, int height);

// Paints the chart into `canvas` (at least width x height). `offscreen` false draws
// straight onto it, for vector output.
void paintPicture(Canvas& canvas, ChartModel& model, int width, int height, bool offscreen = true);

} // namespace kym
