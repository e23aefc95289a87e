// Canvas: GDI-like drawing with the platform's pixel rules, the one surface the chart,
// the toolbar indicator and the colour button draw on. Backends: the software canvas
// (RasterCanvas, and RecordingCanvas for tests) and the QPainter canvas in platform/qt.
// A canvas belongs to the thread that draws on it; nothing here is thread-safe.
//
// Pixel rules, the same on every backend (they live in this class, not in the backends):
//  - pixel (x, y) is the unit square whose top-left corner is (x, y);
//  - a line from A to B covers A but not B (one pixel per step along the longer axis, the
//    nearest to the line; where the line passes halfway between two, the upper or the
//    left one, in either direction);
//    a pen wider than 1 draws round-ended strokes that cover both ends;
//  - a dotted pen covers every second pixel of a line, starting with the first; with the
//    opaque background mode the gaps take the background colour; the pattern restarts at
//    every moveTo;
//  - rectangle, fillRect, frameRect and ellipse cover left ... right-1 × top ... bottom-1;
//    rectangle draws its outline with the pen and its inside with the brush; with the
//    null pen the platform fills one pixel less to the right and the bottom; a pen wider
//    than 1 is centred on the outline of a rectangle or an ellipse, so half of it lies
//    outside;
//  - a polygon's inside is filled with the alternate (even-odd) rule, sampled at pixel
//    corners, left and top edges in, right and bottom edges out; its outline is the closed
//    chain of lines through its points.
#pragma once

#include "platform/ui/Bitmap.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

enum class PenStyle { Solid, Dot, Null };

struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1; // 0 and 1 both draw one pixel
    COLORREF color = RGB(0, 0, 0);

    static Pen solid(COLORREF c, int width = 1) { return {PenStyle::Solid, width, c}; }
    static Pen dotted(COLORREF c) { return {PenStyle::Dot, 1, c}; }
    static Pen null() { return {PenStyle::Null, 0, 0}; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle { Solid, Null };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    COLORREF color = RGB(255, 255, 255);

    static Brush solid(COLORREF c) { return {BrushStyle::Solid, c}; }
    static Brush null() { return {BrushStyle::Null, 0}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

// The stock variable-pitch font and its variants: heavier, or scaled in height and width
// (the printed labels use four times the current font).
struct Font {
    int weight = 400; // 400 normal, 700 bold
    int scaleX = 1;
    int scaleY = 1;

    static Font stockVariable() { return {}; }
    Font bold() const { return {700, scaleX, scaleY}; }
    Font withWeight(int w) const { return {w, scaleX, scaleY}; }
    Font enlarged(int sx, int sy) const { return {weight, scaleX * sx, scaleY * sy}; }
    friend bool operator==(const Font&, const Font&) = default;
};

enum class BkMode { Transparent, Opaque };

// Text alignment flags of textOut, with the platform's values.
enum : unsigned {
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};

// Format flags of drawText, with the platform's values. Text is always one line;
// DT_VCENTER and DT_BOTTOM place it only together with DT_SINGLELINE, as on the platform.
enum : unsigned {
    DT_LEFT = 0x0,
    DT_TOP = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_END_ELLIPSIS = 0x8000,
};

enum class Edge { Raised, Sunken };

// The system colours the drawing uses, fixed so that every machine draws the same pixels.
enum class SysColor { BtnFace, BtnShadow, BtnHighlight, DkShadow3D, Light3D, Window, WindowText };
COLORREF sysColor(SysColor c);

struct TextMetrics {
    int height = 0;
    int ascent = 0;
};

class Canvas {
public:
    Canvas() = default;
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    virtual Size size() const = 0;

    // Drawing state; each setter returns the previous value.
    virtual Pen selectPen(const Pen& p);
    virtual Brush selectBrush(const Brush& b);
    virtual Font selectFont(const Font& f);
    virtual COLORREF setTextColor(COLORREF c);
    virtual COLORREF setBkColor(COLORREF c);
    virtual BkMode setBkMode(BkMode m);
    virtual unsigned setTextAlign(unsigned flags);
    const Pen& pen() const { return m_state.pen; }
    const Brush& brush() const { return m_state.brush; }
    const Font& font() const { return m_state.font; }
    COLORREF textColor() const { return m_state.textColor; }
    COLORREF bkColor() const { return m_state.bkColor; }
    BkMode bkMode() const { return m_state.bkMode; }
    unsigned textAlign() const { return m_state.textAlign; }

    // Saves and restores the whole drawing state, clipping included (nesting allowed).
    virtual void save();
    virtual void restore();

    // Clipping: a rectangle (the whole surface by default) minus excluded rectangles.
    virtual void setClipRect(const Rect& r);       // replaces the clip region
    virtual void intersectClipRect(const Rect& r); // shrinks it
    virtual void excludeClipRect(const Rect& r);
    virtual void resetClip();
    bool isVisible(int x, int y) const;

    // Lines and shapes, with the current pen and brush.
    virtual Point moveTo(int x, int y);
    Point currentPosition() const { return m_state.position; }
    virtual void lineTo(int x, int y);
    virtual void rectangle(const Rect& r);
    virtual void fillRect(const Rect& r, COLORREF c);
    virtual void frameRect(const Rect& r, COLORREF c);
    virtual void polygon(std::span<const Point> points);
    virtual void ellipse(const Rect& r);
    virtual void setPixel(int x, int y, COLORREF c);

    // Text, with the current font, text colour, background mode and colour. Text bytes
    // are UTF-8 when valid and Windows-1252 otherwise.
    virtual void textOut(int x, int y, std::string_view text);
    virtual Size textExtent(std::string_view text);
    virtual void drawText(const Rect& box, std::string_view text, unsigned format);
    // Where textOut(x, y) puts the text under the current alignment.
    Rect textBox(int x, int y, std::string_view text);
    // `text` cut at the end with "..." so that it is at most `width` wide.
    std::string elideEnd(std::string_view text, int width);

    // 3-D frames: top and left side in one colour, bottom and right in the other.
    virtual void draw3dRect(const Rect& r, COLORREF topLeft, COLORREF bottomRight);
    // The platform's two-pixel raised or sunken edge in the system 3-D colours.
    virtual void drawEdge(const Rect& r, Edge e);

    virtual void drawBitmap(int x, int y, const Bitmap& bmp);

    // An off-screen surface of the same kind, drawn into and then copied to this one in
    // one transfer with copyFrom. copyFrom only accepts surfaces this canvas made and
    // returns false for any other.
    virtual std::unique_ptr<Canvas> createOffscreen(int width, int height) = 0;
    virtual bool copyFrom(Canvas& offscreen, int x, int y) = 0;

protected:
    // Device operations the backends provide. Coordinates are device pixels; backends
    // honour the clip region (clipChanged tells them it moved).
    virtual void deviceFill(const Rect& r, COLORREF c) = 0;
    virtual void deviceText(int left, int top, std::string_view text) = 0;
    virtual void deviceBitmap(int x, int y, const Bitmap& bmp);
    virtual int deviceTextWidth(std::string_view text) = 0;
    virtual TextMetrics deviceTextMetrics() = 0;
    virtual void clipChanged() {}

    struct Clip {
        bool limited = false; // false: the whole surface
        Rect rect;
        std::vector<Rect> excluded;
    };
    const Clip& clip() const { return m_state.clip; }

private:
    struct State {
        Pen pen;
        Brush brush;
        Font font;
        COLORREF textColor = RGB(0, 0, 0);
        COLORREF bkColor = RGB(255, 255, 255);
        BkMode bkMode = BkMode::Opaque;
        unsigned textAlign = TA_LEFT | TA_TOP;
        Point position;
        Clip clip;
    };

    void strokeLine(Point a, Point b, bool includeEnd);
    void frameCells(const Rect& r, COLORREF c);
    void fillCells(const Rect& r, COLORREF c);
    void stamp(int x, int y, int width, COLORREF c);
    void fillPolygonInside(std::span<const Point> points, COLORREF c);

    State m_state;
    std::vector<State> m_saved;
    int m_dotPhase = 0;
};

} // namespace kym
