// RasterCanvas: the software canvas. Draws with the platform's pixel rules into a Bitmap,
// with no display and no Qt: tests, headless runs and reference pictures use it.
// Its font is a fixed cell font (CellFont) and glyphs are solid blocks, so text position,
// extent and colour are exact and the same on every machine. Not thread-safe.
#pragma once

#include "platform/ui/Canvas.h"

namespace kym {

// Metrics of the cell font: every character is `charWidth` wide (one more when bold),
// and the line `height` high with `ascent` above the baseline, times the font's scales.
struct CellFont {
    int charWidth = 6;
    int height = 13;
    int ascent = 10;
};

class RasterCanvas : public Canvas {
public:
    RasterCanvas(int width, int height, COLORREF background = RGB(255, 255, 255), CellFont cell = {});

    Size size() const override { return m_bitmap.size(); }
    const Bitmap& bitmap() const { return m_bitmap; }
    COLORREF pixel(int x, int y) const { return m_bitmap.pixel(x, y); }
    const CellFont& cellFont() const { return m_cell; }

    std::unique_ptr<Canvas> createOffscreen(int width, int height) override;
    bool copyFrom(Canvas& offscreen, int x, int y) override;

protected:
    void deviceFill(const Rect& r, COLORREF c) override;
    void deviceText(int left, int top, std::string_view text) override;
    void deviceBitmap(int x, int y, const Bitmap& bmp) override;
    int deviceTextWidth(std::string_view text) override;
    TextMetrics deviceTextMetrics() override;

private:
    int charWidth() const;

    Bitmap m_bitmap;
    CellFont m_cell;
};

} // namespace kym
