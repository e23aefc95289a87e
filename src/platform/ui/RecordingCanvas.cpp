/*
 * Logs each drawing call with its arguments and the drawing state, then lets RasterCanvas carry it
 * out, so both the calls and the pixels can be checked. An override opens a Scope, fills a
 * CanvasCall from make(), passes it to record() and only then calls the base, so the entry shows
 * the state before the call took effect. Offscreen canvases share their creator's log and are told
 * apart by surface number, which gives one sequence across all surfaces. calls() and dump() read
 * that shared log.
 */
#include "platform/ui/RecordingCanvas.h"

#include "platform/sys/CNum.h"

namespace kym {

// The table is indexed by the enumerator's value, so its order must match CanvasOp: an operation
// added in the middle of one needs its name at the same place in the other. Values past the table
// give "?".
const char* canvasOpName(CanvasOp op)
{
    static const char* const names[] = {
        "SelectPen", "SelectBrush", "SelectFont", "SetTextColor", "SetBkColor", "SetBkMode",
        "SetTextAlign", "Save", "Restore", "SetClipRect", "IntersectClipRect", "ExcludeClipRect",
        "ResetClip", "MoveTo", "LineTo", "Rectangle", "FillRect", "FrameRect", "Polygon",
        "Ellipse", "SetPixel", "TextOut", "DrawText", "Draw3dRect", "DrawEdge", "DrawBitmap",
        "CreateOffscreen", "CopyFrom",
    };
    auto i = static_cast<std::size_t>(op);
    return i < std::size(names) ? names[i] : "?";
}

// Builds one line from the surface number, the operation and the fields that matter to it: a
// MoveTo to (3,4) on surface 1 reads "[1] MoveTo (3,4)".
std::string describe(const CanvasCall& c)
{
    std::string s = cformat("[%d] %s", c.surface, canvasOpName(c.op));
    switch (c.op) {
    case CanvasOp::MoveTo:
        s += cformat(" (%d,%d)", c.to.x, c.to.y);
        break;
    case CanvasOp::LineTo:
        s += cformat(" (%d,%d)-(%d,%d) pen %d/%d/%06X", c.from.x, c.from.y, c.to.x, c.to.y,
                     static_cast<int>(c.pen.style), c.pen.width, c.pen.color);
        break;
    case CanvasOp::SetPixel:
        s += cformat(" (%d,%d) %06X", c.to.x, c.to.y, c.color);
        break;
    case CanvasOp::TextOut:
    case CanvasOp::DrawText:
        s += cformat(" \"%s\" box (%d,%d,%d,%d) flags %X colour %06X", c.text.c_str(), c.rect.left,
                     c.rect.top, c.rect.right, c.rect.bottom, c.flags, c.textColor);
        break;
    case CanvasOp::Polygon:
        for (const Point& p : c.points)
            s += cformat(" (%d,%d)", p.x, p.y);
        break;
    case CanvasOp::DrawBitmap:
    case CanvasOp::CopyFrom:
        s += cformat(" at (%d,%d) source %d size %dx%d", c.to.x, c.to.y, c.source, c.size.cx, c.size.cy);
        break;
    // Shared by the operations without a case of their own, whether or not they set a rectangle or
    // colour. Details such as the flags of SetBkMode or DrawEdge are not printed; read them from
    // the CanvasCall.
    default:
        s += cformat(" (%d,%d,%d,%d) colour %06X", c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, c.color);
        break;
    }
    return s;
}

// Counts how deep the canvas is inside its own overrides. When a base method calls another
// overridden method on the same canvas, the depth is 2 and record() drops the inner call, so the
// log holds what the caller asked for and not how it was drawn. The destructor lowers the count on
// every way out, exceptions included.
class RecordingCanvas::Scope {
public:
    explicit Scope(RecordingCanvas& c) : m_canvas(c) { ++m_canvas.m_depth; }
    ~Scope() { --m_canvas.m_depth; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    RecordingCanvas& m_canvas;
};

// Starts a new log; the other constructor joins an existing one.
RecordingCanvas::RecordingCanvas(int width, int height, COLORREF background, CellFont cell)
    : RasterCanvas(width, height, background, cell), m_log(std::make_shared<Log>())
{
}

// Black background, as in RasterCanvas::createOffscreen, so recording does not change the pixels
// an offscreen starts with.
RecordingCanvas::RecordingCanvas(std::shared_ptr<Log> log, int surface, int width, int height, CellFont cell)
    : RasterCanvas(width, height, RGB(0, 0, 0), cell), m_log(std::move(log)), m_surface(surface)
{
}

// Searches the whole shared log, so calls on offscreen surfaces are included, in the order they
// were made; use `surface` to separate them.
std::vector<CanvasCall> RecordingCanvas::calls(CanvasOp op) const
{
    std::vector<CanvasCall> out;
    for (const CanvasCall& c : m_log->calls) {
        if (c.op == op)
            out.push_back(c);
    }
    return out;
}

std::string RecordingCanvas::dump() const
{
    std::string s;
    for (const CanvasCall& c : m_log->calls)
        s += describe(c) + "\n";
    return s;
}

// Copies the state in force now. It has to run before the base method, which may change that
// state; the caller then adds the arguments.
CanvasCall RecordingCanvas::make(CanvasOp op) const
{
    CanvasCall c;
    c.op = op;
    c.surface = m_surface;
    c.pen = pen();
    c.brush = brush();
    c.font = font();
    c.textColor = textColor();
    c.bkColor = bkColor();
    c.bkMode = bkMode();
    c.textAlign = textAlign();
    return c;
}

void RecordingCanvas::record(CanvasCall call)
{
    // Needs a Scope open in the calling override: at depth 0 nothing is logged either.
    if (m_depth == 1)
        m_log->calls.push_back(std::move(call));
}

Pen RecordingCanvas::selectPen(const Pen& p)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::SelectPen);
    // Overwrites the old pen that make() stored, so the entry shows the new one; the brush and
    // font selections do the same.
    c.pen = p;
    record(c);
    return RasterCanvas::selectPen(p);
}

Brush RecordingCanvas::selectBrush(const Brush& b)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::SelectBrush);
    c.brush = b;
    record(c);
    return RasterCanvas::selectBrush(b);
}

Font RecordingCanvas::selectFont(const Font& f)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::SelectFont);
    c.font = f;
    record(c);
    return RasterCanvas::selectFont(f);
}

COLORREF RecordingCanvas::setTextColor(COLORREF col)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::SetTextColor);
    // The new colour goes into `color`, while `textColor` still holds the one being replaced.
    // setBkColor does likewise with `bkColor`.
    c.color = col;
    record(c);
    return RasterCanvas::setTextColor(col);
}

COLORREF RecordingCanvas::setBkColor(COLORREF col)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::SetBkColor);
    c.color = col;
    record(c);
    return RasterCanvas::setBkColor(col);
}

BkMode RecordingCanvas::setBkMode(BkMode m)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::SetBkMode);
    // The new mode is kept in `flags`; `bkMode` in the same entry is still the old one.
    // setTextAlign follows the same pattern.
    c.flags = static_cast<unsigned>(m);
    record(c);
    return RasterCanvas::setBkMode(m);
}

unsigned RecordingCanvas::setTextAlign(unsigned flags)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::SetTextAlign);
    c.flags = flags;
    record(c);
    return RasterCanvas::setTextAlign(flags);
}

void RecordingCanvas::save()
{
    Scope s(*this);
    record(make(CanvasOp::Save));
    RasterCanvas::save();
}

void RecordingCanvas::restore()
{
    Scope s(*this);
    // Logged before the base restores, so the entry carries the state about to be given up.
    record(make(CanvasOp::Restore));
    RasterCanvas::restore();
}

void RecordingCanvas::setClipRect(const Rect& r)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::SetClipRect);
    // The rectangle is logged as passed, here and in the two clip methods below; the clip that
    // results is not part of the entry.
    c.rect = r;
    record(c);
    RasterCanvas::setClipRect(r);
}

void RecordingCanvas::intersectClipRect(const Rect& r)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::IntersectClipRect);
    c.rect = r;
    record(c);
    RasterCanvas::intersectClipRect(r);
}

void RecordingCanvas::excludeClipRect(const Rect& r)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::ExcludeClipRect);
    c.rect = r;
    record(c);
    RasterCanvas::excludeClipRect(r);
}

void RecordingCanvas::resetClip()
{
    Scope s(*this);
    record(make(CanvasOp::ResetClip));
    RasterCanvas::resetClip();
}

Point RecordingCanvas::moveTo(int x, int y)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::MoveTo);
    // Must be read before the base call moves the position.
    c.from = currentPosition();
    c.to = {x, y};
    record(c);
    return RasterCanvas::moveTo(x, y);
}

void RecordingCanvas::lineTo(int x, int y)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::LineTo);
    // The start of the line is not an argument, so it is taken from the current position before
    // the base call.
    c.from = currentPosition();
    c.to = {x, y};
    record(c);
    RasterCanvas::lineTo(x, y);
}

void RecordingCanvas::rectangle(const Rect& r)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::Rectangle);
    // The call has no colours of its own; the pen and brush copied by make() show what it was
    // drawn with.
    c.rect = r;
    record(c);
    RasterCanvas::rectangle(r);
}

void RecordingCanvas::fillRect(const Rect& r, COLORREF col)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::FillRect);
    c.rect = r;
    c.color = col;
    record(c);
    RasterCanvas::fillRect(r, col);
}

void RecordingCanvas::frameRect(const Rect& r, COLORREF col)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::FrameRect);
    c.rect = r;
    c.color = col;
    record(c);
    RasterCanvas::frameRect(r, col);
}

void RecordingCanvas::polygon(std::span<const Point> points)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::Polygon);
    // The span is only borrowed, so the points are copied for the log to keep.
    c.points.assign(points.begin(), points.end());
    record(c);
    RasterCanvas::polygon(points);
}

void RecordingCanvas::ellipse(const Rect& r)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::Ellipse);
    c.rect = r;
    record(c);
    RasterCanvas::ellipse(r);
}

void RecordingCanvas::setPixel(int x, int y, COLORREF col)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::SetPixel);
    c.to = {x, y};
    c.color = col;
    record(c);
    RasterCanvas::setPixel(x, y, col);
}

void RecordingCanvas::textOut(int x, int y, std::string_view text)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::TextOut);
    c.to = {x, y};
    c.text = std::string(text);
    c.flags = textAlign();
    // Measured before the base draws, with the font and alignment this call will use. The open
    // Scope keeps overridden methods called by the measuring out of the log.
    c.rect = textBox(x, y, text);
    record(c);
    RasterCanvas::textOut(x, y, text);
}

void RecordingCanvas::drawText(const Rect& box, std::string_view text, unsigned format)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::DrawText);
    // The caller's box as given, not the measured extent that textOut logs; `flags` likewise holds
    // the format here and the alignment there.
    c.rect = box;
    c.text = std::string(text);
    c.flags = format;
    record(c);
    RasterCanvas::drawText(box, text, format);
}

void RecordingCanvas::draw3dRect(const Rect& r, COLORREF topLeft, COLORREF bottomRight)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::Draw3dRect);
    c.rect = r;
    c.color = topLeft;
    c.color2 = bottomRight;
    record(c);
    RasterCanvas::draw3dRect(r, topLeft, bottomRight);
}

void RecordingCanvas::drawEdge(const Rect& r, Edge e)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::DrawEdge);
    c.rect = r;
    c.flags = static_cast<unsigned>(e);
    record(c);
    RasterCanvas::drawEdge(r, e);
}

void RecordingCanvas::drawBitmap(int x, int y, const Bitmap& bmp)
{
    Scope s(*this);
    CanvasCall c = make(CanvasOp::DrawBitmap);
    c.to = {x, y};
    // Only the size is kept; the log cannot tell two bitmaps of equal size apart.
    c.size = bmp.size();
    record(c);
    RasterCanvas::drawBitmap(x, y, bmp);
}

std::unique_ptr<Canvas> RecordingCanvas::createOffscreen(int width, int height)
{
    Scope s(*this);
    // The counter lives in the shared log, so offscreens made from other offscreens also get
    // numbers of their own.
    int id = ++m_log->surfaces;
    CanvasCall c = make(CanvasOp::CreateOffscreen);
    c.size = {width, height};
    // In this entry `surface` is the canvas that was asked and `source` the new one, the number
    // under which a later CopyFrom names it.
    c.source = id;
    record(c);
    // The base version would return a plain RasterCanvas, whose calls would not be logged. Sharing
    // the log by pointer lets the offscreen outlive this canvas.
    return std::unique_ptr<Canvas>(new RecordingCanvas(m_log, id, width, height, cellFont()));
}

bool RecordingCanvas::copyFrom(Canvas& offscreen, int x, int y)
{
    Scope s(*this);
    auto* src = dynamic_cast<RecordingCanvas*>(&offscreen);
    CanvasCall c = make(CanvasOp::CopyFrom);
    c.to = {x, y};
    // -1 marks a canvas that is not a RecordingCanvas. The base can still copy from a plain
    // RasterCanvas; for other kinds it returns false, with the attempt already logged.
    c.source = src ? src->m_surface : -1;
    c.size = offscreen.size();
    record(c);
    return RasterCanvas::copyFrom(offscreen, x, y);
}

} // namespace kym
