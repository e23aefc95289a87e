// Values and small types shared by the chart's model, drawing and interface code.
// Plain data; no threading concerns (the chart runs on its window's thread).
#pragma once

#include <cstdint>
#include <limits>

namespace kym {

// An unset real: the largest finite 8-byte real, compared exactly.
inline constexpr double kUnset = std::numeric_limits<double>::max();
// A sample equal to the largest 4-byte real is a gap in the curve.
inline constexpr double kGapValue = static_cast<double>(std::numeric_limits<float>::max());

using OleColor = uint32_t; // 0x00BBGGRR

// Colours handed to new tracks, in this order.
inline constexpr OleColor kTrackColors[8] = {
    0x0000FFFF, // yellow
    0x00FFFF00, // cyan
    0x00FF00FF, // magenta
    0x0000FF00, // green
    0x000000FF, // red
    0x00FFFFFF, // white
    0x00FF6400, // blue
    0x0000BE00, // dark green
};

// A rectangle with the platform's rule: right and bottom edges are outside it.
struct ChartRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const ChartRect&) const = default;
};

// The chart's layout in pixels at screen scale (the margins scale with a printer's).
struct ChartLayoutMetrics {
    int32_t marginSide = 5;        // left of the value labels, below the time labels
    int32_t marginLabel = 25;      // room for the labels beside and below the graph
    int32_t marginTop = 10;        // above the graph: the cursor markers
    int32_t timePosBar = 5;        // the time position bar under the graph
    int32_t divisions = 10;        // grid divisions, both ways
    int32_t listHeight = 80;       // the track list under the chart, at first
    int32_t sliderInset = 70;      // the slider's distance from both sides
    int32_t sliderHeight = 20;     // the slider's height, its gap to the list included
    int32_t splitterHeight = 3;    // the splitter between chart and list
    int32_t cursorLineTop = 11;    // the cursor lines start this far below the margin's top
    int32_t cursorMarker = 9;      // the markers' side
};
inline constexpr ChartLayoutMetrics kChartLayout{};

// The largest ring any track accepts: a larger capacity is stored as this, so a put of an
// absurd size cannot exhaust memory.
inline constexpr int32_t kMaxDimBuffer = 1 << 24;

} // namespace kym
