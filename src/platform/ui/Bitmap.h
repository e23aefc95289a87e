// A small device-independent bitmap of COLORREF pixels: the chart's marker pictures, the
// software canvas's surface and the pixels tests compare. Not thread-safe.
#pragma once

#include "platform/ui/Geometry.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace kym {

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, COLORREF fill = RGB(255, 255, 255));

    // A picture written as rows of characters, each looked up in `palette` ("k" black,
    // "y" yellow...): `rows` holds height rows of width characters, row by row.
    struct PaletteEntry {
        char key;
        COLORREF color;
    };
    static Bitmap fromRows(int width, int height, std::string_view rows,
                           std::initializer_list<PaletteEntry> palette);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Size size() const { return {m_width, m_height}; }
    bool isNull() const { return m_width == 0 || m_height == 0; }

    // Out-of-range reads give 0xFFFFFFFF (no colour); out-of-range writes are ignored.
    COLORREF pixel(int x, int y) const;
    void setPixel(int x, int y, COLORREF c);
    void fill(const Rect& r, COLORREF c);

    const COLORREF* row(int y) const { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
    COLORREF* row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<COLORREF> m_pixels;
};

constexpr COLORREF kNoColor = 0xFFFFFFFFu;

} // namespace kym
