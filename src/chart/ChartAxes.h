// ChartAxes: what the chart draws beyond its own drawing when asked: the selected track's
// value scale on the left edge, a time axis at the divisions with its unit, and a legend of
// the shown tracks. Drawn by the chart's paint, on screen, in pictures and on the page.
// Single-threaded (the chart's window thread); reads the model only.
#pragma once

#include "chart/ChartModel.h"

#include "platform/ui/Canvas.h"

#include <string>

namespace kym {

struct AxisPaint {
    bool printing = false; // texts in the page's font, enlarged as the printed labels are
    int dpi = 96;
};

// Values at the eleven horizontal grid lines in the selected track's colour, the top one
// with its unit.
void drawValueAxis(Canvas& canvas, const ChartModel& model, const AxisPaint& paint);
// Times at the vertical grid lines (as many as fit), the rightmost with the time unit.
void drawTimeAxis(Canvas& canvas, const ChartModel& model, const AxisPaint& paint);
// Name and unit of every shown track in its colour, in list order, in the graph's
// top-right corner.
void drawLegend(Canvas& canvas, const ChartModel& model, const AxisPaint& paint);

// A grid label: v with the decimals a step of `step` needs (four significant digits of
// the step), trailing zeros dropped, never "-0".
std::string axisNumber(double v, double step);

} // namespace kym
