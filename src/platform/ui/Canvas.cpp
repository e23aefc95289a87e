/*
 * Turns drawing calls into horizontal runs and boxes of cells, using the pen, brush, font,
 * colours, clip and position held in m_state. Lines, shapes, frames and backgrounds end in
 * fillCells(), which cuts them to the surface and calls deviceFill(); text is placed here and
 * handed to deviceText(). Changes to the clip are announced through clipChanged(), and save() and
 * restore() stack whole copies of m_state. The dot phase lives outside that state and is carried
 * from one line to the next until moveTo() or a new outline resets it.
 */
#include "platform/ui/Canvas.h"

#include "platform/sys/TextCodec.h"

#include <cmath>
#include <cstdlib>

namespace kym {

namespace {

// Products of two line lengths need more than 64 bits.
__extension__ typedef __int128 Wide;

} // namespace

COLORREF sysColor(SysColor c)
{
    switch (c) {
    case SysColor::BtnFace: return RGB(240, 240, 240);
    case SysColor::BtnShadow: return RGB(160, 160, 160);
    case SysColor::BtnHighlight: return RGB(255, 255, 255);
    case SysColor::DkShadow3D: return RGB(105, 105, 105);
    case SysColor::Light3D: return RGB(227, 227, 227);
    case SysColor::Window: return RGB(255, 255, 255);
    case SysColor::WindowText: return RGB(0, 0, 0);
    }
    return RGB(0, 0, 0);
}

Canvas::~Canvas() = default;

// The select and set methods return the previous value, so a caller can put it back without
// save().
Pen Canvas::selectPen(const Pen& p)
{
    Pen old = m_state.pen;
    m_state.pen = p;
    return old;
}

Brush Canvas::selectBrush(const Brush& b)
{
    Brush old = m_state.brush;
    m_state.brush = b;
    return old;
}

Font Canvas::selectFont(const Font& f)
{
    Font old = m_state.font;
    m_state.font = f;
    return old;
}

COLORREF Canvas::setTextColor(COLORREF c)
{
    COLORREF old = m_state.textColor;
    m_state.textColor = c;
    return old;
}

COLORREF Canvas::setBkColor(COLORREF c)
{
    COLORREF old = m_state.bkColor;
    m_state.bkColor = c;
    return old;
}

BkMode Canvas::setBkMode(BkMode m)
{
    BkMode old = m_state.bkMode;
    m_state.bkMode = m;
    return old;
}

unsigned Canvas::setTextAlign(unsigned flags)
{
    unsigned old = m_state.textAlign;
    m_state.textAlign = flags;
    return old;
}

void Canvas::save()
{
    m_saved.push_back(m_state);
}

void Canvas::restore()
{
    // An unmatched restore() changes nothing.
    if (m_saved.empty())
        return;
    m_state = std::move(m_saved.back());
    m_saved.pop_back();
    // The saved clip may differ from the current one, so the device has to be told.
    clipChanged();
}

void Canvas::setClipRect(const Rect& r)
{
    // Replaces the whole clip: areas excluded earlier are forgotten too.
    m_state.clip = {true, r.normalized(), {}};
    clipChanged();
}

void Canvas::intersectClipRect(const Rect& r)
{
    Clip& c = m_state.clip;
    // Without a limit yet, the rectangle becomes the limit itself; excluded areas are kept in both
    // cases.
    c.rect = c.limited ? c.rect.intersected(r.normalized()) : r.normalized();
    c.limited = true;
    clipChanged();
}

void Canvas::excludeClipRect(const Rect& r)
{
    if (r.normalized().isEmpty())
        return;
    // Excluded areas are collected in a list, as a rectangle with a hole is no longer one
    // rectangle. isVisible() checks them one by one.
    m_state.clip.excluded.push_back(r.normalized());
    clipChanged();
}

void Canvas::resetClip()
{
    m_state.clip = {};
    clipChanged();
}

bool Canvas::isVisible(int x, int y) const
{
    Size s = size();
    if (x < 0 || y < 0 || x >= s.cx || y >= s.cy)
        return false;
    const Clip& c = m_state.clip;
    if (c.limited && !c.rect.contains(x, y))
        return false;
    for (const Rect& e : c.excluded) {
        if (e.contains(x, y))
            return false;
    }
    return true;
}

Point Canvas::moveTo(int x, int y)
{
    Point old = m_state.position;
    m_state.position = {x, y};
    // A new path starts with a pen-coloured dot. lineTo() leaves the phase alone, so the dots run
    // on evenly round the corners of a path.
    m_dotPhase = 0;
    return old;
}

void Canvas::lineTo(int x, int y)
{
    // The end pixel is left out because the next segment starts on it; it would otherwise be
    // painted twice and upset the dot rhythm.
    strokeLine(m_state.position, {x, y}, false);
    m_state.position = {x, y};
}

// Walks the Bresenham path from a towards b along the longer axis. Solid one-pixel lines
// go to the device as runs, dotted lines pixel by pixel, wide pens as round stamps. Only
// the steps whose major coordinate can touch the surface are walked, so a line to a point
// far outside costs no more than one across the surface.
void Canvas::strokeLine(Point a, Point b, bool includeEnd)
{
    const Pen& p = m_state.pen;
    if (p.style == PenStyle::Null)
        return;
    // Width counts for solid pens; a dotted line is one pixel thick whatever its width.
    bool wide = p.style == PenStyle::Solid && p.width > 1;
    // The last stamp gives a wide line its round end, and makes a line of zero length a single
    // dot.
    if (wide)
        includeEnd = true;
    // Widened before subtracting, since the difference of two ints can overflow an int.
    long long dx = std::llabs(static_cast<long long>(b.x) - a.x);
    long long dy = std::llabs(static_cast<long long>(b.y) - a.y);
    int sx = b.x >= a.x ? 1 : -1;
    int sy = b.y >= a.y ? 1 : -1;
    bool xMajor = dx >= dy;
    long long major = xMajor ? dx : dy;
    long long minor = xMajor ? dy : dx;
    // Rounding offset: halves round toward the start when the minor coordinate grows.
    long long halfway = (xMajor ? sy : sx) > 0 ? major - 1 : major;
    // The number of pixels on the path. A thin line whose ends coincide has none and draws
    // nothing.
    long long steps = major + (includeEnd ? 1 : 0);

    long long pad = wide ? p.width : 1;
    long long start = xMajor ? a.x : a.y;
    long long sMajor = xMajor ? sx : sy;
    long long limit = xMajor ? size().cx : size().cy;
    // lo and hi are the step numbers between which the major coordinate is within `pad` of the
    // surface. On a surface 100 wide, a thin line going right from x = -1000 gives lo = -1 + 1000
    // = 999 and hi = 100 + 1000 = 1100, so the first 999 steps are skipped. The pad keeps wide
    // stamps whose centre is just outside but whose rim is visible.
    long long lo = sMajor > 0 ? -pad - start : start - (limit - 1 + pad);
    long long hi = sMajor > 0 ? limit - 1 + pad - start : start + pad;
    long long first = std::max(0LL, lo);
    long long last = std::min(steps - 1, hi);
    long long phase = m_dotPhase;
    // Advances by the full length, including steps skipped off the surface, so the next segment's
    // dots don't depend on how much of this one was walked.
    m_dotPhase = static_cast<int>((phase + steps) & 1);

    // Step i along the major axis and offset m along the minor one, turned back into x and y.
    auto pointAt = [&](long long i, long long m) {
        return xMajor ? Point{static_cast<int>(a.x + sx * i), static_cast<int>(a.y + sy * m)}
                      : Point{static_cast<int>(a.x + sx * m), static_cast<int>(a.y + sy * i)};
    };
    // Run of pixels sharing the minor coordinate, flushed when it changes.
    long long runStart = first;
    long long runMinor = -1;
    auto flushRun = [&](long long endExclusive) {
        if (endExclusive <= runStart)
            return;
        Point s = pointAt(runStart, runMinor);
        Point e = pointAt(endExclusive - 1, runMinor);
        // The run may have been walked right to left or upwards, so its ends are put in order
        // first; the +1 makes the far edges exclusive.
        fillCells(Rect{std::min(s.x, e.x), std::min(s.y, e.y), std::max(s.x, e.x) + 1, std::max(s.y, e.y) + 1},
                   p.color);
    };

    // The minor coordinate rounds to the nearest pixel; a line passing halfway between two
    // pixels takes the upper or the left one, whichever way it is drawn:
    // m = (2 i minor + halfway) / (2 major). The quotient is divided out once, at the first
    // step walked, and then carried: each step adds 2 minor <= 2 major to the remainder.
    // Coordinates are ints, so 2 major fits 34 bits; only the first numerator needs more.
    const long long denominator = 2 * major;
    long long m = 0;
    long long remainder = 0;
    // With major 0 the denominator is 0 too. That is the single stamp of a wide pen, for which m
    // stays 0.
    if (major != 0 && first <= last) {
        // From (0,0) to (2,1), halfway is 1 and step 1 gives (2+1)/4 = 0, row 0. From (2,1) back,
        // halfway is 2 and step 1 gives (2+2)/4 = 1, row 1-1 = 0: the same pixel both ways.
        Wide numerator = 2 * static_cast<Wide>(first) * minor + halfway;
        m = static_cast<long long>(numerator / denominator);
        remainder = static_cast<long long>(numerator % denominator);
    }
    const long long increment = 2 * minor;
    for (long long i = first; i <= last; ++i) {
        if (i != first && major != 0) {
            remainder += increment;
            // The remainder was below the denominator and grew by at most that much, so one
            // subtraction is enough and m moves by at most one pixel per step.
            if (remainder >= denominator) {
                remainder -= denominator;
                ++m;
            }
        }
        if (wide) {
            Point q = pointAt(i, m);
            stamp(q.x, q.y, p.width, p.color);
        } else if (p.style == PenStyle::Dot) {
            Point q = pointAt(i, m);
            // Even positions take the pen colour; odd ones take the background colour in opaque
            // mode and are left untouched otherwise.
            if (((phase + i) & 1) == 0)
                fillCells({q.x, q.y, q.x + 1, q.y + 1}, p.color);
            else if (m_state.bkMode == BkMode::Opaque)
                fillCells({q.x, q.y, q.x + 1, q.y + 1}, m_state.bkColor);
        } else if (i == first) {
            runMinor = m;
        } else if (m != runMinor) {
            // Flush before moving runStart and runMinor, because flushRun() reads them.
            flushRun(i);
            runStart = i;
            runMinor = m;
        }
    }
    // The loop flushes a run when the next one begins, so the last run is still pending here.
    if (!wide && p.style == PenStyle::Solid && last >= first)
        flushRun(last + 1);
}

// A round dot of diameter `width` centred on pixel (x, y), as one run per row.
void Canvas::stamp(int x, int y, int width, COLORREF c)
{
    double r = width / 2.0;
    int reach = width / 2 + 1;
    for (int oy = -reach; oy <= reach; ++oy) {
        double h = r * r - double(oy) * oy;
        if (h < 0)
            continue;
        // For width 5, r*r is 6.25: rows 0 and ±1 get half 2 (five cells), rows ±2 get half 1
        // (three cells), rows ±3 are skipped. The small addend keeps a root just under a whole
        // number from losing a cell.
        int half = static_cast<int>(std::floor(std::sqrt(h) + 1e-9));
        fillCells({x - half, y + oy, x + half + 1, y + oy + 1}, c);
    }
}

void Canvas::rectangle(const Rect& rIn)
{
    Rect r = rIn.normalized();
    if (r.isEmpty())
        return;
    const Pen& p = m_state.pen;
    const Brush& b = m_state.brush;
    if (p.style == PenStyle::Null) {
        // Without a pen the last column and row stay unpainted: a box from 0 to 10 fills cells 0
        // to 8.
        if (b.style == BrushStyle::Solid)
            fillCells({r.left, r.top, r.right - 1, r.bottom - 1}, b.color);
        return;
    }
    // The fill comes before the outline, so a wide pen reaching inwards paints over it.
    if (b.style == BrushStyle::Solid)
        fillCells(r.deflated(1, 1), b.color);
    if (p.style == PenStyle::Solid && p.width <= 1) {
        frameCells(r, p.color);
        return;
    }
    // Right and bottom are exclusive, so the corners sit on the last cells inside. Each side
    // leaves its end to the next side, which starts there.
    Point corners[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    m_dotPhase = 0;
    for (int i = 0; i < 4; ++i)
        strokeLine(corners[i], corners[(i + 1) % 4], false);
}

void Canvas::fillRect(const Rect& r, COLORREF c)
{
    // The rectangle is taken as given, not normalized as in rectangle().
    if (!r.isEmpty())
        fillCells(r, c);
}

void Canvas::frameRect(const Rect& r, COLORREF c)
{
    frameCells(r, c);
}

void Canvas::frameCells(const Rect& r, COLORREF c)
{
    if (r.isEmpty())
        return;
    fillCells({r.left, r.top, r.right, r.top + 1}, c);
    fillCells({r.left, r.bottom - 1, r.right, r.bottom}, c);
    // The sides skip the first and last rows, which already hold the corners.
    fillCells({r.left, r.top + 1, r.left + 1, r.bottom - 1}, c);
    fillCells({r.right - 1, r.top + 1, r.right, r.bottom - 1}, c);
}

void Canvas::fillPolygonInside(std::span<const Point> pts, COLORREF c)
{
    // Needs at least one point; polygon() calls it with two or more.
    int minY = pts[0].y;
    int maxY = pts[0].y;
    for (const Point& q : pts) {
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    std::vector<double> xs;
    // Rows outside the surface are skipped here, so a huge polygon costs no more than the surface
    // height.
    minY = std::max(minY, 0);
    maxY = std::min(maxY, size().cy);
    for (int y = minY; y < maxY; ++y) {
        xs.clear();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            Point a = pts[i];
            Point b = pts[(i + 1) % pts.size()];
            // A horizontal edge has no single crossing with a row, and would divide by zero below.
            if (a.y == b.y)
                continue;
            // An edge owns its upper end but not its lower one. A vertex where one edge ends and
            // the next goes on is thus counted once, which keeps the number of crossings in a row
            // even.
            if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y))
                xs.push_back(a.x + (double(y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings are taken in pairs, inside between the first and second, outside up to
        // the third. Areas that the outline covers twice therefore stay empty.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Cells from the left crossing up to, but not including, the right one: crossings 0
            // and 4 fill cells 0 to 3. The tolerance stops a rounding error just above a whole
            // number from moving the edge by one cell.
            int x0 = static_cast<int>(std::ceil(xs[k] - 1e-9));
            int x1 = static_cast<int>(std::ceil(xs[k + 1] - 1e-9));
            if (x1 > x0)
                fillCells({x0, y, x1, y + 1}, c);
        }
    }
}

void Canvas::polygon(std::span<const Point> pts)
{
    if (pts.size() < 2)
        return;
    if (m_state.brush.style == BrushStyle::Solid)
        fillPolygonInside(pts, m_state.brush.color);
    // Reset once for the whole outline, so the dots continue round its corners.
    m_dotPhase = 0;
    for (std::size_t i = 0; i < pts.size(); ++i)
        strokeLine(pts[i], pts[(i + 1) % pts.size()], false);
}

// The ellipse inscribed in the cells left ... right-1 × top ... bottom-1: a cell belongs
// to it when its centre lies inside the ellipse through the cells' outer edges. The
// outline is the ring of cells with a neighbour outside. A wide pen is centred on the
// ellipse through the centres of the edge cells, as it is on the edge of a rectangle, so
// half of it lies outside the box.
void Canvas::ellipse(const Rect& rIn)
{
    Rect r = rIn.normalized();
    if (r.isEmpty())
        return;
    const Pen& p = m_state.pen;
    const Brush& b = m_state.brush;
    // Centre in cell coordinates, radii to the outer edges: a box from 0 to 5 has centre 2 and
    // radius 2.5, reaching from -0.5 to 4.5, which is cells 0 to 4.
    double cx = (r.left + r.right - 1) / 2.0;
    double cy = (r.top + r.bottom - 1) / 2.0;
    double ra = (double(r.right) - r.left) / 2.0;
    double rb = (double(r.bottom) - r.top) / 2.0;
    // 0 means no outline. Any pen other than Null gives an unbroken ring, a dotted one included.
    int ring = p.style == PenStyle::Null ? 0 : std::max(1, p.width);

    double surfaceWidth = size().cx;
    // Finds the first and last cell, both inclusive, of an ellipse in the row `dy` from its
    // centre; false when the row misses it. The ends are limited to one cell outside the surface,
    // not to its edge: an outline that lies off the surface then stays off it instead of appearing
    // in the first or last column.
    auto span = [surfaceWidth](double c, double ra, double rb, double dy, int* x0, int* x1) {
        if (ra <= 0 || rb <= 0)
            return false;
        double t = 1.0 - (dy / rb) * (dy / rb);
        if (t < -1e-9)
            return false;
        double half = ra * std::sqrt(std::max(0.0, t)) + 1e-9;
        *x0 = static_cast<int>(std::max(std::ceil(c - half), -1.0));
        *x1 = static_cast<int>(std::min(std::floor(c + half), surfaceWidth));
        return *x1 >= *x0;
    };

    // The radii run to the cell edges, so ra - 0.5 reaches the centres of the edge cells; half the
    // pen goes on either side. A box 10 wide with a pen of 4 has an outer radius of 6.5 and an
    // inner one of 2.5.
    if (ring > 1) {
        double half = p.width / 2.0;
        int reach = (p.width + 1) / 2;
        for (int y = std::max(r.top - reach, 0); y < std::min(r.bottom + reach, size().cy); ++y) {
            int x0, x1, i0, i1;
            if (!span(cx, ra - 0.5 + half, rb - 0.5 + half, y - cy, &x0, &x1))
                continue;
            // Rows above or below the hole, or a pen so thick that no hole is left, are pen colour
            // throughout.
            if (!span(cx, ra - 0.5 - half, rb - 0.5 - half, y - cy, &i0, &i1)) {
                fillCells({x0, y, x1 + 1, y + 1}, p.color);
                continue;
            }
            fillCells({x0, y, i0, y + 1}, p.color);
            if (b.style == BrushStyle::Solid)
                fillCells({i0, y, i1 + 1, y + 1}, b.color);
            fillCells({i1 + 1, y, x1 + 1, y + 1}, p.color);
        }
        return;
    }

    for (int y = std::max(r.top, 0); y < std::min(r.bottom, size().cy); ++y) {
        int x0, x1;
        if (!span(cx, ra, rb, y - cy, &x0, &x1))
            continue;
        if (ring == 0) {
            if (b.style == BrushStyle::Solid)
                fillCells({x0, y, x1 + 1, y + 1}, b.color);
            continue;
        }
        // Inner span: cells of this row that are not on the outline.
        int i0 = x1 + 1;
        // i0 greater than i1 stands for an empty inner span.
        int i1 = x1;
        int a0, a1, b0, b1;
        // Rows outside the box count as outside the ellipse, so its top and bottom rows are all
        // outline.
        bool up = span(cx, ra, rb, y - 1 - cy, &a0, &a1) && y - 1 >= r.top;
        bool down = span(cx, ra, rb, y + 1 - cy, &b0, &b1) && y + 1 < r.bottom;
        bool inner = up && down;
        if (inner) {
            // An inner cell needs its left, right, upper and lower neighbours inside. In a 5 by 5
            // box, row 0 spans 1 to 3 and rows 1 and 2 span 0 to 4, so row 1 has inner cells 1 to
            // 3 and outline cells 0 and 4.
            i0 = std::max({x0 + 1, a0, b0});
            i1 = std::min({x1 - 1, a1, b1});
        }
        if (!inner || i1 < i0) {
            fillCells({x0, y, x1 + 1, y + 1}, p.color);
            continue;
        }
        fillCells({x0, y, i0, y + 1}, p.color);
        if (b.style == BrushStyle::Solid)
            fillCells({i0, y, i1 + 1, y + 1}, b.color);
        fillCells({i1 + 1, y, x1 + 1, y + 1}, p.color);
    }
}

// Everything reaches the device through here, cut to the surface.
void Canvas::fillCells(const Rect& r, COLORREF c)
{
    // This cut knows the surface bounds alone; the clip in m_state is not applied here.
    Rect cut = r.intersected({0, 0, size().cx, size().cy});
    if (!cut.isEmpty())
        deviceFill(cut, c);
}

void Canvas::setPixel(int x, int y, COLORREF c)
{
    fillCells({x, y, x + 1, y + 1}, c);
}

Rect Canvas::textBox(int x, int y, std::string_view text)
{
    int w = deviceTextWidth(text);
    TextMetrics m = deviceTextMetrics();
    unsigned a = m_state.textAlign;
    int left = x;
    // In GDI's numbering the centre flag contains the bit of the right flag, so it is compared
    // whole and tested first; baseline and bottom are related in the same way. With x = 100 and a
    // width of 30, left becomes 85 when centred and 70 when right-aligned.
    if ((a & TA_CENTER) == TA_CENTER)
        left = x - w / 2;
    else if (a & TA_RIGHT)
        left = x - w;
    int top = y;
    if ((a & TA_BASELINE) == TA_BASELINE)
        top = y - m.ascent;
    else if (a & TA_BOTTOM)
        top = y - m.height;
    return {left, top, left + w, top + m.height};
}

void Canvas::textOut(int x, int y, std::string_view text)
{
    Rect box = textBox(x, y, text);
    // The background goes first, or it would cover the text.
    if (m_state.bkMode == BkMode::Opaque && !box.isEmpty())
        fillCells(box, m_state.bkColor);
    deviceText(box.left, box.top, text);
}

Size Canvas::textExtent(std::string_view text)
{
    // The height comes from the font, so empty text still has the height of a line.
    return {deviceTextWidth(text), deviceTextMetrics().height};
}

std::string Canvas::elideEnd(std::string_view text, int width)
{
    if (deviceTextWidth(text) <= width)
        return std::string(text);
    // Widths grow with the prefix, so the longest fitting prefix is found by bisection.
    std::vector<std::size_t> cuts = characterBoundaries(text);
    std::size_t lo = 0;
    // The cuts fall between characters, so a multi-byte character is never split. They include the
    // end, so there is at least one.
    std::size_t hi = cuts.size() - 1;
    while (lo < hi) {
        // Rounded up: with lo = 0 and hi = 1 a middle of 0 that fits would leave lo where it was
        // and never end.
        std::size_t mid = (lo + hi + 1) / 2;
        std::string candidate = std::string(text.substr(0, cuts[mid])) + "...";
        if (deviceTextWidth(candidate) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When no character fits beside the dots, lo is 0 and the dots are returned alone, even if
    // they are wider than `width`.
    return std::string(text.substr(0, cuts[lo])) + "...";
}

void Canvas::drawText(const Rect& box, std::string_view textIn, unsigned format)
{
    std::string text = (format & DT_END_ELLIPSIS) ? elideEnd(textIn, box.width()) : std::string(textIn);
    Size ext = textExtent(text);
    // The place comes from `format` and the box; the text alignment in m_state plays no part.
    // Centred text wider than the box sticks out on both sides.
    int x = box.left;
    if (format & DT_CENTER)
        x = box.left + (box.width() - ext.cx) / 2;
    else if (format & DT_RIGHT)
        x = box.right - ext.cx;
    // As on the platform, vertical placement needs the single-line format; otherwise the
    // line stays at the top of the box.
    bool singleLine = format & DT_SINGLELINE;
    int y = box.top;
    if (singleLine && (format & DT_VCENTER))
        y = box.top + (box.height() - ext.cy) / 2;
    else if (singleLine && (format & DT_BOTTOM))
        y = box.bottom - ext.cy;

    bool clipped = !(format & DT_NOCLIP);
    if (clipped) {
        // Pairs with the pop after the text is drawn, using the same stack as save(). The box
        // narrows the caller's clip and does not replace it.
        m_saved.push_back(m_state);
        Clip& c = m_state.clip;
        c.rect = c.limited ? c.rect.intersected(box.normalized()) : box.normalized();
        c.limited = true;
        clipChanged();
    }
    if (m_state.bkMode == BkMode::Opaque)
        fillCells({x, y, x + ext.cx, y + ext.cy}, m_state.bkColor);
    deviceText(x, y, text);
    if (clipped) {
        m_state = std::move(m_saved.back());
        m_saved.pop_back();
        // The device is told again, or it would keep the box as its clip for later drawing.
        clipChanged();
    }
}

void Canvas::draw3dRect(const Rect& r, COLORREF topLeft, COLORREF bottomRight)
{
    if (r.isEmpty())
        return;
    // The light edges stop one cell short, so the top right and bottom left corners belong to the
    // bottomRight colour.
    fillCells({r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    fillCells({r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    fillCells({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    fillCells({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

void Canvas::drawEdge(const Rect& r, Edge e)
{
    // Two nested one-cell frames; any value other than Raised gets the sunken look, dark at the
    // top left and light at the bottom right.
    if (e == Edge::Raised) {
        draw3dRect(r, sysColor(SysColor::Light3D), sysColor(SysColor::DkShadow3D));
        draw3dRect(r.deflated(1, 1), sysColor(SysColor::BtnHighlight), sysColor(SysColor::BtnShadow));
    } else {
        draw3dRect(r, sysColor(SysColor::BtnShadow), sysColor(SysColor::BtnHighlight));
        draw3dRect(r.deflated(1, 1), sysColor(SysColor::DkShadow3D), sysColor(SysColor::Light3D));
    }
}

void Canvas::drawBitmap(int x, int y, const Bitmap& bmp)
{
    deviceBitmap(x, y, bmp);
}

void Canvas::deviceBitmap(int x, int y, const Bitmap& bmp)
{
    // Goes cell by cell through fillCells(), so a bitmap partly off the surface is cut there. Each
    // pixel is painted; no colour counts as transparent.
    for (int j = 0; j < bmp.height(); ++j) {
        for (int i = 0; i < bmp.width(); ++i)
            fillCells({x + i, y + j, x + i + 1, y + j + 1}, bmp.pixel(i, j));
    }
}

} // namespace kym
