/*
 * Stores a picture as one vector of colours, row after row, so pixel (x, y) lies at y * width + x.
 * Single-pixel access and fills are cut to the picture's bounds.
 */
#include "platform/ui/Bitmap.h"

namespace kym {

// Negative sizes become 0. m_pixels is sized from the members, so they must stay declared before
// it.
Bitmap::Bitmap(int width, int height, COLORREF fill)
    : m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0),
      m_pixels(static_cast<std::size_t>(m_width) * m_height, fill)
{
}

Bitmap Bitmap::fromRows(int width, int height, std::string_view rows,
                        std::initializer_list<PaletteEntry> palette)
{
    // Cells that `rows` doesn't reach, or whose character isn't in the palette, stay black.
    Bitmap b(width, height, RGB(0, 0, 0));
    for (int y = 0; y < b.m_height; ++y) {
        for (int x = 0; x < b.m_width; ++x) {
            // In a picture 3 wide, x = 1 and y = 2 read character 7.
            std::size_t i = static_cast<std::size_t>(y) * width + x;
            if (i >= rows.size())
                return b;
            for (const PaletteEntry& e : palette) {
                if (e.key == rows[i]) {
                    b.setPixel(x, y, e.color);
                    break;
                }
            }
        }
    }
    return b;
}

COLORREF Bitmap::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return kNoColor;
    return m_pixels[static_cast<std::size_t>(y) * m_width + x];
}

void Bitmap::setPixel(int x, int y, COLORREF c)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    m_pixels[static_cast<std::size_t>(y) * m_width + x] = c;
}

void Bitmap::fill(const Rect& r, COLORREF c)
{
    Rect clipped = r.intersected({0, 0, m_width, m_height});
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        COLORREF* p = row(y);
        std::fill(p + clipped.left, p + clipped.right, c);
    }
}

} // namespace kym
