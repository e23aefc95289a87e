// A chart model laid out without list and slider, with helpers to fill tracks and paint
// them on the recording canvas: shared by the drawing, decimation and printing tests.
#pragma once

#include "chart/ChartRender.h"

#include "platform/ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace kym::test {

struct Sample {
    double time;
    double value;
};

class PaintedChart {
public:
    // A client of w x h: graphRect is (30, 10, w - 30, h - 30).
    explicit PaintedChart(int w = 600, int h = 400)
    {
        model.createCollection();
        model.putViewList(0);
        model.putViewTimePosBar(0);
        model.resize(w, h);
    }

    Track3& add(const std::vector<Sample>& samples)
    {
        EXPECT_TRUE(model.addTrack(u"t"));
        Track3& t = *model.track(model.tracksNo() - 1);
        for (const Sample& s : samples)
            t.addSamples(1, &s.value, &s.time);
        return t;
    }

    // Everything in one ring of `dim` samples per track, the view on the newest one.
    void setDimBuffer(int dim) { model.putDimBuffer(dim); }

    std::unique_ptr<RecordingCanvas> paint(ChartPaint p)
    {
        auto canvas = std::make_unique<RecordingCanvas>(model.clientWidth(), model.clientHeight());
        if (p.area.isEmpty())
            p.area = {0, 0, model.clientWidth(), model.clientHeight()};
        lastResult = ChartRender::paint(*canvas, model, p);
        return canvas;
    }
    // Straight onto the canvas, so the calls are the drawing's own.
    std::unique_ptr<RecordingCanvas> paintDirect()
    {
        ChartPaint p;
        p.offscreen = false;
        return paint(p);
    }

    const ChartRect& g() const { return model.graphRect(); }
    ChartRect plot() const { return model.plotRect(); }
    // Pixel column of a time in the plotting area, as the track walk puts it.
    int xOf(double tEnd, double t) const
    {
        ChartRect p = plot();
        return p.right - int((tEnd - t) / (model.viewRange() / p.width()));
    }

    ChartModel model;
    ChartPaintResult lastResult;
};

// Pixels of `colour` inside `r` of a canvas.
inline int countColour(const RasterCanvas& c, const Rect& r, COLORREF colour)
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += c.pixel(x, y) == colour ? 1 : 0;
    return n;
}

} // namespace kym::test
