// RecordingCanvas: a software canvas that also keeps every call made on it, with its
// arguments and the drawing state it used, so tests can assert both what was asked and
// which pixels it covered. Off-screen surfaces it makes record into the same log, tagged
// with their surface number. Not thread-safe.
#pragma once

#include "platform/ui/RasterCanvas.h"

#include <string>
#include <vector>

namespace kym {

enum class CanvasOp {
    SelectPen, SelectBrush, SelectFont, SetTextColor, SetBkColor, SetBkMode, SetTextAlign,
    Save, Restore, SetClipRect, IntersectClipRect, ExcludeClipRect, ResetClip,
    MoveTo, LineTo, Rectangle, FillRect, FrameRect, Polygon, Ellipse, SetPixel,
    TextOut, DrawText, Draw3dRect, DrawEdge, DrawBitmap, CreateOffscreen, CopyFrom,
};

const char* canvasOpName(CanvasOp op);

struct CanvasCall {
    CanvasOp op = CanvasOp::MoveTo;
    int surface = 0; // 0: the recording canvas itself; n: the n-th off-screen surface
    Point from;      // LineTo: the current position before the call
    Point to;        // MoveTo, LineTo, SetPixel, TextOut, DrawBitmap, CopyFrom: the point given
    Rect rect;       // shapes, clip calls, DrawText's box; TextOut: where the text went
    std::vector<Point> points;
    std::string text;
    COLORREF color = 0;  // FillRect, FrameRect, SetPixel, the set colour; Draw3dRect top-left
    COLORREF color2 = 0; // Draw3dRect bottom-right
    unsigned flags = 0;  // text alignment, drawText format, Edge, BkMode
    Size size;           // DrawBitmap, CreateOffscreen
    int source = 0;      // CopyFrom: the surface copied
    // State in effect for the call.
    Pen pen;
    Brush brush;
    Font font;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    BkMode bkMode = BkMode::Opaque;
    unsigned textAlign = 0;
};

std::string describe(const CanvasCall& call);

class RecordingCanvas : public RasterCanvas {
public:
    RecordingCanvas(int width, int height, COLORREF background = RGB(255, 255, 255), CellFont cell = {});

    const std::vector<CanvasCall>& calls() const { return m_log->calls; }
    std::vector<CanvasCall> calls(CanvasOp op) const;
    void clearCalls() { m_log->calls.clear(); }
    int surface() const { return m_surface; }
    // Every call, one line each, for failure messages.
    std::string dump() const;

    Pen selectPen(const Pen& p) override;
    Brush selectBrush(const Brush& b) override;
    Font selectFont(const Font& f) override;
    COLORREF setTextColor(COLORREF c) override;
    COLORREF setBkColor(COLORREF c) override;
    BkMode setBkMode(BkMode m) override;
    unsigned setTextAlign(unsigned flags) override;
    void save() override;
    void restore() override;
    void setClipRect(const Rect& r) override;
    void intersectClipRect(const Rect& r) override;
    void excludeClipRect(const Rect& r) override;
    void resetClip() override;
    Point moveTo(int x, int y) override;
    void lineTo(int x, int y) override;
    void rectangle(const Rect& r) override;
    void fillRect(const Rect& r, COLORREF c) override;
    void frameRect(const Rect& r, COLORREF c) override;
    void polygon(std::span<const Point> points) override;
    void ellipse(const Rect& r) override;
    void setPixel(int x, int y, COLORREF c) override;
    void textOut(int x, int y, std::string_view text) override;
    void drawText(const Rect& box, std::string_view text, unsigned format) override;
    void draw3dRect(const Rect& r, COLORREF topLeft, COLORREF bottomRight) override;
    void drawEdge(const Rect& r, Edge e) override;
    void drawBitmap(int x, int y, const Bitmap& bmp) override;
    std::unique_ptr<Canvas> createOffscreen(int width, int height) override;
    bool copyFrom(Canvas& offscreen, int x, int y) override;

private:
    struct Log {
        std::vector<CanvasCall> calls;
        int surfaces = 0;
    };
    RecordingCanvas(std::shared_ptr<Log> log, int surface, int width, int height, CellFont cell);

    // Only the outermost call is recorded: a drawEdge is one entry, not two frames.
    class Scope;
    CanvasCall make(CanvasOp op) const;
    void record(CanvasCall call);

    std::shared_ptr<Log> m_log;
    int m_surface = 0;
    int m_depth = 0;
};

} // namespace kym
