/*
 * Implements the device drawing steps of Canvas on a Bitmap in memory. Text ends up as deviceFill
 * blocks, and copyFrom goes through deviceBitmap, so both obey the clip of the canvas drawn on.
 */
#include "platform/ui/RasterCanvas.h"

#include "platform/sys/TextCodec.h"

namespace kym {

RasterCanvas::RasterCanvas(int width, int height, COLORREF background, CellFont cell)
    : m_bitmap(width, height, background), m_cell(cell)
{
}

std::unique_ptr<Canvas> RasterCanvas::createOffscreen(int width, int height)
{
    return std::make_unique<RasterCanvas>(width, height, RGB(0, 0, 0), m_cell);
}

bool RasterCanvas::copyFrom(Canvas& offscreen, int x, int y)
{
    auto* src = dynamic_cast<RasterCanvas*>(&offscreen);
    if (!src)
        return false;
    deviceBitmap(x, y, src->m_bitmap);
    return true;
}

void RasterCanvas::deviceFill(const Rect& r, COLORREF c)
{
    Rect area = r.intersected({0, 0, m_bitmap.width(), m_bitmap.height()});
    if (area.isEmpty())
        return;
    const Clip& cl = clip();
    if (cl.limited)
        area = area.intersected(cl.rect);
    if (area.isEmpty())
        return;
    // Bitmap::fill is given no clip, so it serves only when the clip is a plain rectangle, already
    // applied to `area`. Excluded rectangles call for a test of each pixel.
    if (cl.excluded.empty()) {
        m_bitmap.fill(area, c);
        return;
    }
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            if (isVisible(x, y))
                m_bitmap.setPixel(x, y, c);
        }
    }
}

void RasterCanvas::deviceBitmap(int x, int y, const Bitmap& bmp)
{
    for (int j = 0; j < bmp.height(); ++j) {
        for (int i = 0; i < bmp.width(); ++i) {
            if (isVisible(x + i, y + j))
                m_bitmap.setPixel(x + i, y + j, bmp.pixel(i, j));
        }
    }
}

int RasterCanvas::charWidth() const
{
    // The bold pixel is added before scaling: a 6-wide cell at weight 700 and scaleX 2 gives (6 +
    // 1) * 2 = 14.
    return (m_cell.charWidth + (font().weight >= 700 ? 1 : 0)) * font().scaleX;
}

int RasterCanvas::deviceTextWidth(std::string_view text)
{
    // Counts decoded characters, not bytes, to agree with the steps deviceText takes.
    return static_cast<int>(decodeText(text).size()) * charWidth();
}

TextMetrics RasterCanvas::deviceTextMetrics()
{
    return {m_cell.height * font().scaleY, m_cell.ascent * font().scaleY};
}

// Each visible character is a block from one pixel inside its cell down to the baseline.
void RasterCanvas::deviceText(int left, int top, std::string_view text)
{
    int w = charWidth();
    // With the default cell, unscaled and not bold, a character at (0,0) fills columns 1 to 4 and
    // rows 2 to 9, and the next starts at x = 6.
    TextMetrics m = deviceTextMetrics();
    int x = left;
    for (char32_t c : decodeText(text)) {
        if (c != U' ')
            deviceFill({x + 1, top + 2, x + w - 1, top + m.ascent}, textColor());
        x += w;
    }
}

} // namespace kym
