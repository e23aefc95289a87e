// ChartRender: paints the chart on a platform Canvas, so one drawing serves the window, a
// picture, a printer page and the recording canvas of the tests: background and frame,
// grid, division ticks, zero markers, time labels, tracks, trigger mark, user strings,
// measuring cursors and the selection outline. Geometry comes from the model's layout.
// Painting reads the model and writes only each track's zero marker rectangle.
// Single-threaded (the chart's window thread); nothing throws.
#pragma once

#include "chart/ChartModel.h"

#include "platform/ui/Canvas.h"

#include <memory>
#include <optional>
#include <vector>

namespace kym {

// Where the trigger sample lies, as the trigger mark shows it.
enum class TriggerState : int { BeforeView = 0, AfterView = 1, InView = 2 };

// What one paint draws and where: the paint parameters handed to every part of it.
struct ChartPaint {
    Rect area;                // the chart's client area, or the page when printing
    bool printing = false;    // page frame, wide pens, halved markers, t/div label; no cursors
    bool offscreen = true;    // compose in one bitmap of the area's size, copied in one transfer
    bool cursors = true;      // the measuring cursors, while MeasureBar is on
    bool listShown = false;   // the track list covers the bottom listHeight pixels
    Rect slider;              // kept out of the target's clip (empty: nothing)
    Rect stringArea;          // whose edges user strings are placed from (empty: the area without the list)
    std::optional<Rect> selection; // the selection being dragged, two corners
    bool decimate = true;     // many samples per pixel column: first, min, max, last only
    bool envelope = true;     // and whole blocks of them from each track's min/max pyramid
    bool storeMarkerRects = true; // remember where the zero markers went, for the mouse
    int dpi = 96;             // of the page, for the printed texts
};

struct ChartPaintResult {
    TriggerState trigger = TriggerState::InView;
    int triggerDistance = 0; // pixels from the right edge, when the trigger sample is in view
    long long samplesRead = 0; // samples the curves were walked through one by one
    long long blocksRead = 0;  // envelope blocks that stood in for the samples under them
    bool fromCache = false;    // the frame before was shown again: nothing it shows had changed
};

// The last frame composed off-screen for one window, with everything it was drawn from:
// the paint's parameters, the chart's view, layout, cursors, colours, switches and user
// strings, and every track's settings, samples (by revision) and zero marker rectangle.
// While all of that is the same the frame is copied again instead of drawn.
class ChartFrameCache {
public:
    void clear()
    {
        m_key.clear();
        m_frame.reset();
    }

private:
    friend class ChartRender;
    std::vector<unsigned char> m_key;
    std::unique_ptr<Canvas> m_frame;
    ChartPaintResult m_result;
};

// How much the printed texts enlarge the page's font: four times a font of screen pixels,
// and the page's font already grows with the resolution from 96 dpi on.
int printFontScale(int dpi);

class ChartRender {
public:
    // The parameters of a paint of the chart window as it is laid out now.
    static ChartPaint windowPaint(const ChartModel& model);
    static ChartPaintResult paint(Canvas& target, ChartModel& model, const ChartPaint& paint);
    // As paint, composing off-screen, and showing the cached frame again when nothing it was
    // drawn from has changed.
    static ChartPaintResult paint(Canvas& target, ChartModel& model, const ChartPaint& paint, ChartFrameCache& cache);
};

} // namespace kym
