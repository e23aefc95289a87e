// QtCanvas: the Canvas on a QPainter, for widgets, images and printers. The pixel rules
// come from Canvas, which hands this backend only solid rectangles, bitmaps and text, so
// a widget, an image and the software canvas cover the same pixels. No antialiasing.
// Use on the GUI thread (images: on the thread that owns the image).
#pragma once

#include "platform/ui/Canvas.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdint>

class QPaintDevice;
class QPrinter;

namespace kym {

COLORREF fromQColor(const QColor& c);
QColor toQColor(COLORREF c);
QString toQString(std::string_view text); // UTF-8 when valid, else Windows-1252
QImage toQImage(const Bitmap& bmp);
Bitmap fromQImage(const QImage& img);

class QtCanvas : public Canvas {
public:
    // Paints on `device` with a painter of its own (a widget inside its paint event, an
    // image, a printer); `fontScale` multiplies the stock font's pixel size (printers).
    explicit QtCanvas(QPaintDevice* device, double fontScale = 1.0);
    // Paints through a painter someone else began; the painter must outlive the canvas.
    QtCanvas(QPainter& painter, Size size, double fontScale = 1.0);
    ~QtCanvas() override;

    Size size() const override { return m_size; }
    QPainter& painter() { return *m_painter; }
    // The QFont that stands for `f` on this canvas.
    QFont qfont(const Font& f) const;

    std::unique_ptr<Canvas> createOffscreen(int width, int height) override;
    bool copyFrom(Canvas& offscreen, int x, int y) override;

protected:
    void deviceFill(const Rect& r, COLORREF c) override;
    void deviceText(int left, int top, std::string_view text) override;
    void deviceBitmap(int x, int y, const Bitmap& bmp) override;
    int deviceTextWidth(std::string_view text) override;
    TextMetrics deviceTextMetrics() override;
    void clipChanged() override;

    // For QtImageCanvas, whose image must exist before the painter begins.
    struct Deferred {};
    QtCanvas(Deferred, double fontScale);
    void begin(QPaintDevice* device);

private:
    void applyFont();

    QPainter m_ownPainter;
    QPainter* m_painter = nullptr;
    Size m_size;
    double m_fontScale = 1.0;
    Font m_appliedFont{-1, 0, 0};
    bool m_clipEmpty = false; // the clip region holds no pixel
};

// A canvas that owns its image (32-bit RGB): off-screen surfaces and pictures for tests.
class QtImageCanvas : public QtCanvas {
public:
    QtImageCanvas(int width, int height, COLORREF fill = RGB(255, 255, 255), double fontScale = 1.0);
    ~QtImageCanvas() override;
    const QImage& image() const { return m_image; }
    COLORREF pixel(int x, int y) const;

protected:
    // Solid rectangles are written into the pixels, clipped by the canvas's own clip: the
    // painter would only copy the opaque colour there, at many times the cost per call.
    void deviceFill(const Rect& r, COLORREF c) override;

private:
    void fillRow(int y, int left, int right, std::uint32_t pixel);

    QImage m_image;
    std::uint32_t* m_bits = nullptr; // the pixels the painter draws into, taken before it begins
    qsizetype m_stride = 0;          // in pixels
};

} // namespace kym
