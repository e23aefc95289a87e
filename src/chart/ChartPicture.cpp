#include "chart/ChartPicture.h"

namespace kym {

namespace {

// A cursor moved from one graph rectangle to another, keeping its place in it.
MeasureCursor moved(const MeasureCursor& c, const ChartRect& from, const ChartRect& to, bool vertical)
{
    // From the first to the last pixel of the graph, so the edges stay the edges.
    auto map = [](int v, int a0, int a1, int b0, int b1) {
        int span = a1 - 1 - a0;
        return span > 0 ? b0 + int((long long)(v - a0) * (b1 - 1 - b0) / span) : b0;
    };
    MeasureCursor r = c;
    if (vertical) {
        int x = map(c.line.left, from.left, from.right, to.left, to.right);
        int dx = x - c.line.left;
        r.line = {x, to.top + c.line.top - from.top, x + 1, to.top + c.line.top - from.top + to.height() - 1};
        r.marker = {c.marker.left + dx, c.marker.top, c.marker.right + dx, c.marker.bottom};
    } else {
        int y = map(c.line.top, from.top, from.bottom, to.top, to.bottom);
        r.line = {to.left + 1, y, to.left + 1 + to.width() - 2, y + 1};
        r.marker = {to.right + (c.marker.left - from.right), y - 4, to.right + (c.marker.right - from.right), y + 5};
    }
    return r;
}

} // namespace

bool validPictureSize(int width, int height)
{
    return width >= kPictureMinSize && height >= kPictureMinSize && width <= kPictureMaxSize &&
           height <= kPictureMaxSize;
}

void paintPicture(Canvas& canvas, ChartModel& model, int width, int height, bool offscreen)
{
    const ChartRect windowGraph = model.graphRect();
    const MeasureCursor saved[3] = {model.cursor(kBlueCursor), model.cursor(kRedCursor), model.cursor(kHorzCursor)};
    const bool wasPrinting = model.printing();
    // Laid out as a page is, so the list and the slider take no room; drawn as on screen.
    model.setPrinting(true);
    model.layout(width, height);
    model.setPrinting(false);
    const ChartRect g = model.graphRect();
    if (windowGraph.width() > 0 && windowGraph.height() > 0) {
        model.cursor(kBlueCursor) = moved(saved[0], windowGraph, g, true);
        model.cursor(kRedCursor) = moved(saved[1], windowGraph, g, true);
        model.cursor(kHorzCursor) = moved(saved[2], windowGraph, g, false);
    }

    ChartPaint paint;
    paint.area = {0, 0, width, height};
    paint.offscreen = offscreen;
    paint.storeMarkerRects = false;
    ChartRender::paint(canvas, model, paint);

    model.setPrinting(wasPrinting);
    model.layout(model.clientWidth(), model.clientHeight());
    model.cursor(kBlueCursor) = saved[0];
    model.cursor(kRedCursor) = saved[1];
    model.cursor(kHorzCursor) = saved[2];
}

} // namespace kym
