/*
 * Draws the labels of the value and time axes and the legend onto a canvas, for the screen or a
 * printed page. The value axis follows the selected track, the time axis ends at the first track's
 * time for the model's newest shown index, and the legend lists the tracks whose show flag is set.
 * Each drawing function returns early when the model gives it nothing to label, and keeps its
 * font, colour and clip changes between save and restore, so the caller's canvas state survives.
 */
#include "chart/ChartAxes.h"

#include "chart/AnsiText.h"
#include "chart/ChartRender.h"

#include "platform/sys/CNum.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kym {

namespace {

void selectTextFont(Canvas& c, const AxisPaint& p)
{
    // Printing enlarges the canvas's current font by a factor taken from the page's resolution and
    // sets normal weight (400); the screen uses the stock font.
    if (p.printing) {
        const int k = printFontScale(p.dpi);
        c.selectFont(c.font().enlarged(k, k).withWeight(400));
    } else {
        c.selectFont(Font::stockVariable());
    }
    c.setBkMode(BkMode::Transparent);
}

// A unit as the list and the legend show it: none while it is the track default "...".
std::string unitOf(const Track3& t)
{
    std::string u = toAnsi(t.um());
    return u == "..." ? std::string() : u;
}

const Track3* selectedTrack(const ChartModel& m)
{
    TrackCollection3* tracks = m.collection();
    if (!tracks || tracks->count() == 0)
        return nullptr;
    // When the selected index yields no track the first one stands in; null is returned for a
    // missing or empty collection.
    const Track3* t = tracks->at(tracks->selectedIndex());
    return t ? t : tracks->at(0);
}

// Screen pixels of text-related room (paddings, gaps, label boxes) on the target: the
// printed texts grow by the page's text scale, the page's lines by the drawing scale.
double textUnit(const ChartModel& m, const AxisPaint& p)
{
    return p.printing ? m.textScale() : m.drawScaleX();
}

} // namespace

std::string axisNumber(double v, double step)
{
    step = std::abs(step);
    int decimals = 0;
    // Keeps the step's leading digit and three more: a step of 0.25 gives 4 decimals, 200 gives 1,
    // and 1000 or more gives none. A zero or non-finite step leaves 0 decimals, as its logarithm
    // would be unusable.
    if (step > 0 && std::isfinite(step))
        decimals = std::clamp(3 - int(std::floor(std::log10(step))), 0, 9);
    std::string s = cformat("%.*f", decimals, v);
    // Only texts with a decimal point are trimmed, otherwise 100 would lose its zeros and become
    // 1.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    // A small negative value such as -0.00001 prints as -0.0000 at four decimals, and the trimming
    // leaves "-0".
    if (s == "-0")
        s = "0";
    return s;
}

void drawValueAxis(Canvas& c, const ChartModel& m, const AxisPaint& p)
{
    const Track3* t = selectedTrack(m);
    const ChartRect& g = m.graphRect();
    if (!t || t->scale() == 0.0 || !std::isfinite(t->scale()) || t->min() == kUnset || g.height() <= 0)
        return;
    const double u = textUnit(m, p);
    // The zero markers reach 25 pixels left of the graph (halved when printing).
    const double markers = p.printing ? m.drawScaleX() / 2 : m.drawScaleX();
    // Ten steps span the track's scale, starting at its minimum less its offset. With minimum 0,
    // offset 5 and scale 20 the step is 2, and the labels run from 15 at the top (k = 0) to -5 at
    // the bottom.
    const double bottom = t->min() - t->offset();
    const double step = t->scale() / 10.0;
    const std::string unit = unitOf(*t);
    // Right of the value texts lie the zero markers (25 pixels), left of them the margin.
    const int right = g.left - int(27 * markers);
    const int left = m.marginSide();
    const int half = int(8 * u);
    c.save();
    selectTextFont(c, p);
    c.setTextColor(t->color());
    for (int k = 0; k <= 10; ++k) {
        const int y = m.marginTop() + int(k * m.pixelsPerVDiv());
        std::string text = axisNumber(bottom + step * (10 - k), step);
        if (k == 0 && !unit.empty())
            text += " " + unit;
        c.drawText({left, y - half, right, y + half}, text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    c.restore();
}

void drawTimeAxis(Canvas& c, const ChartModel& m, const AxisPaint& p)
{
    const Track3* first = m.track(0);
    if (!first)
        return;
    const int index = m.newestShownIndex(*first);
    if (index < 0)
        return;
    const ChartRect& g = m.graphRect();
    const double s = textUnit(m, p), ts = m.drawScaleY();
    // A factor of 0 counts as 1, since the times below are divided by it.
    const double xs = m.xScale() != 0.0f ? double(m.xScale()) : 1.0;
    std::string unit = toAnsi(m.timeUnit());
    double right = first->timeAt(index) / xs;
    double span = m.viewRange() / xs;
    // Both values change together and before the left end and step are derived from them: a span
    // of 2500 ms ending at 4000 ms becomes 2.5 s ending at 4 s, so the labels start at 1.5.
    if (unit == "ms" && std::abs(span) >= 1000.0) {
        unit = "s";
        right /= 1000.0;
        span /= 1000.0;
    }
    const double left = right - span;
    const double step = span / 10.0;
    std::vector<std::string> texts;
    for (int k = 0; k <= 10; ++k)
        texts.push_back(axisNumber(left + step * k, step));
    // The unit is added before the texts are measured, so the spacing below allows for it.
    if (!unit.empty())
        texts.back() += " " + unit;

    c.save();
    selectTextFont(c, p);
    if (!p.printing)
        c.setTextColor(m.graphColor());
    int widest = 0;
    for (const std::string& text : texts)
        widest = std::max(widest, c.textExtent(text).cx);
    // Every label, every second or every fifth: the first whose texts keep apart. Each
    // divides ten, so the rightmost label, with the unit, is always drawn.
    int every = 10;
    for (int n : {1, 2, 5}) {
        if (step == 0.0)
            break; // a zero range: all labels alike, the rightmost says it

        // With a widest text of 70 pixels, a unit of 1 and divisions of 40 pixels, 78 exceeds 40
        // but fits in 80, so every second label is drawn. If even five divisions are too narrow,
        // the preset 10 leaves just the two end labels.
        if (widest + int(8 * s) <= n * m.pixelsPerHDiv()) {
            every = n;
            break;
        }
    }
    const int top = g.bottom + int(5 * ts), bottom = g.bottom + int(25 * ts);
    for (int k = step == 0.0 ? 10 : 0; k <= 10; k += every) {
        const int x = g.left + int(k * m.pixelsPerHDiv());
        const int w = c.textExtent(texts[size_t(k)]).cx;
        int l = x - w / 2;
        if (k == 10)
            l = std::min(l, g.right + m.marginSide() + m.marginLabel() - w - 2); // inside the window
        c.drawText({l, top, l + w + 2, bottom}, texts[size_t(k)], DT_LEFT | DT_SINGLELINE);
    }
    c.restore();
}

void drawLegend(Canvas& c, const ChartModel& m, const AxisPaint& p)
{
    TrackCollection3* tracks = m.collection();
    if (!tracks)
        return;
    struct Line {
        std::string text;
        OleColor color;
    };
    std::vector<Line> lines;
    for (int32_t i = 0; i < tracks->count(); ++i) {
        const Track3* t = tracks->at(i);
        if (t->show() == 0)
            continue;
        std::string text = toAnsi(t->name());
        const std::string unit = unitOf(*t);
        if (!unit.empty())
            text += " [" + unit + "]";
        lines.push_back({std::move(text), t->color()});
    }
    const ChartRect& g = m.graphRect();
    // The lines are gathered first, so that no empty box is drawn when no track is shown.
    if (lines.empty() || g.width() <= 0 || g.height() <= 0)
        return;
    const double s = textUnit(m, p), ts = s;
    c.save();
    selectTextFont(c, p);
    int widest = 0, lineH = 0;
    for (const Line& l : lines) {
        const Size e = c.textExtent(l.text);
        widest = std::max(widest, e.cx);
        lineH = std::max(lineH, e.cy);
    }
    const int pad = int(5 * s), swatch = int(18 * s), gap = int(5 * s);
    const int w = pad + swatch + gap + widest + pad;
    const int h = int(4 * ts) + int(lines.size()) * lineH + int(4 * ts);
    const int right = g.right - int(6 * s), top = g.top + int(6 * ts);
    // The box hangs from the graph's top right corner and is cut short at the left and bottom
    // edges. With a unit of 1, a graph from 100 to 300 and a widest text of 220, w is 253 and
    // right is 294; the left edge would be 41 and is held at 101.
    const Rect box{std::max(g.left + 1, right - w), top, right, std::min(g.bottom - 1, top + h)};
    // The rows below keep their full height even when the box was shortened, so this clip is what
    // stops surplus rows from running out of the graph.
    c.intersectClipRect({g.left + 1, g.top + 1, g.right - 1, g.bottom - 1});
    c.selectPen(Pen::solid(m.graphColor()));
    // The box is filled so that what was drawn beneath it does not show through the texts.
    c.selectBrush(Brush::solid(p.printing ? RGB(255, 255, 255) : m.backColor()));
    c.rectangle(box);
    int y = top + int(4 * ts);
    for (const Line& l : lines) {
        const int mid = y + lineH / 2;
        c.selectPen(Pen::solid(l.color, p.printing ? 5 : 2));
        c.moveTo(box.left + pad, mid);
        c.lineTo(box.left + pad + swatch, mid);
        c.setTextColor(l.color);
        c.drawText({box.left + pad + swatch + gap, y, box.right, y + lineH}, l.text, DT_LEFT | DT_SINGLELINE);
        y += lineH;
    }
    c.restore();
}

} // namespace kym
