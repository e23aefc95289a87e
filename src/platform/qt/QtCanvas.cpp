/*
 * Carries out a Canvas's rectangles, text and bitmaps through a QPainter, and converts colours,
 * strings and pictures between the two sides. clipChanged() passes the canvas's clip on to the
 * painter, while applyFont() hands over the font just before text is drawn or measured. begin()
 * must have run, or a painter been given, before any drawing. QtImageCanvas draws text and bitmaps
 * the same way but normally writes solid fills straight into the image memory its painter also
 * uses, so both routes have to follow the same clip.
 */
#include "platform/qt/QtCanvas.h"

#include "platform/sys/TextCodec.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QRegion>

#include <algorithm>
#include <utility>
#include <vector>

namespace kym {

namespace {

// The stock variable-pitch font: a small proportional sans face, as the platform's.
constexpr int kStockPixelSize = 11;
const char* const kStockFamily = "DejaVu Sans";

} // namespace

COLORREF fromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

QColor toQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QString toQString(std::string_view text)
{
    std::u32string s = decodeText(text);
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

// COLORREF keeps red in the lowest byte and QRgb keeps blue there, so each pixel is rebuilt:
// RGB(255, 0, 0) is 0x000000FF and becomes 0xFFFF0000.
QImage toQImage(const Bitmap& bmp)
{
    QImage img(bmp.width(), bmp.height(), QImage::Format_RGB32);
    for (int y = 0; y < bmp.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const COLORREF* src = bmp.row(y);
        for (int x = 0; x < bmp.width(); ++x)
            line[x] = qRgb(GetRValue(src[x]), GetGValue(src[x]), GetBValue(src[x]));
    }
    return img;
}

Bitmap fromQImage(const QImage& imgIn)
{
    QImage img = imgIn.convertToFormat(QImage::Format_RGB32);
    Bitmap bmp(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            bmp.setPixel(x, y, RGB(qRed(line[x]), qGreen(line[x]), qBlue(line[x])));
    }
    return bmp;
}

QtCanvas::QtCanvas(QPaintDevice* device, double fontScale) : m_fontScale(fontScale)
{
    begin(device);
}

// m_ownPainter is never begun here, so the destructor leaves the caller's painter running, with
// the settings made below.
QtCanvas::QtCanvas(QPainter& painter, Size size, double fontScale)
    : m_painter(&painter), m_size(size), m_fontScale(fontScale)
{
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, false);
    m_painter->setClipping(false);
}

QtCanvas::QtCanvas(Deferred, double fontScale) : m_fontScale(fontScale) {}

void QtCanvas::begin(QPaintDevice* device)
{
    m_size = {device->width(), device->height()};
    m_ownPainter.begin(device);
    m_painter = &m_ownPainter;
    // Beginning a painter resets its settings, so the hints have to come after it.
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, false);
}

QtCanvas::~QtCanvas()
{
    if (m_ownPainter.isActive())
        m_ownPainter.end();
}

QFont QtCanvas::qfont(const Font& f) const
{
    QFont q(QString::fromLatin1(kStockFamily));
    // Rounded to the nearest pixel and at least 1: scaleY 1 at a font scale of 1.5 gives 16.5 +
    // 0.5 = 17.
    q.setPixelSize(std::max(1, static_cast<int>(kStockPixelSize * f.scaleY * m_fontScale + 0.5)));
    q.setWeight(f.weight >= 700 ? QFont::Bold : QFont::Normal);
    // The stretch is a percentage, kept in the range Qt takes: scaleX 1 with scaleY 2 gives 50.
    // Testing scaleY also guards the division.
    if (f.scaleX != f.scaleY && f.scaleY > 0)
        q.setStretch(std::clamp(100 * f.scaleX / f.scaleY, 1, 4000));
    q.setStyleStrategy(QFont::NoAntialias);
    q.setKerning(false);
    return q;
}

void QtCanvas::applyFont()
{
    // Compares with the last font set here, so a font set directly on painter() goes unnoticed
    // while font() stays the same.
    if (m_appliedFont == font())
        return;
    m_painter->setFont(qfont(font()));
    m_appliedFont = font();
}

void QtCanvas::deviceFill(const Rect& r, COLORREF c)
{
    if (!r.isEmpty() && !m_clipEmpty)
        m_painter->fillRect(QRect(r.left, r.top, r.width(), r.height()), toQColor(c));
}

void QtCanvas::deviceText(int left, int top, std::string_view text)
{
    if (m_clipEmpty)
        return;
    applyFont();
    m_painter->setPen(toQColor(textColor()));
    // drawText() takes the baseline, not the top: top 10 with an ascent of 9 draws at 19.
    m_painter->drawText(QPoint(left, top + m_painter->fontMetrics().ascent()), toQString(text));
}

void QtCanvas::deviceBitmap(int x, int y, const Bitmap& bmp)
{
    if (m_clipEmpty)
        return;
    m_painter->drawImage(QPoint(x, y), toQImage(bmp));
}

int QtCanvas::deviceTextWidth(std::string_view text)
{
    applyFont();
    return m_painter->fontMetrics().horizontalAdvance(toQString(text));
}

TextMetrics QtCanvas::deviceTextMetrics()
{
    applyFont();
    QFontMetrics fm = m_painter->fontMetrics();
    return {fm.height(), fm.ascent()};
}

void QtCanvas::clipChanged()
{
    const Clip& c = clip();
    m_clipEmpty = false;
    if (!c.limited && c.excluded.empty()) {
        m_painter->setClipping(false);
        return;
    }
    // Without a limit the exclusions are cut from the whole canvas: 100 x 50 less its left 50 x 50
    // leaves x from 50 to 99.
    Rect base = c.limited ? c.rect : Rect{0, 0, m_size.cx, m_size.cy};
    QRegion region(base.left, base.top, base.width(), base.height());
    for (const Rect& e : c.excluded)
        region -= QRegion(e.left, e.top, e.width(), e.height());
    // An empty clip region does not stop a painter whose clipping was switched off, so
    // an empty clip is kept here and nothing reaches the painter while it holds.
    if (region.isEmpty()) {
        m_clipEmpty = true;
        return;
    }
    // A painter whose clipping was switched off keeps ignoring a clip region replaced
    // afterwards (it drew inside excluded rectangles): switched on again first.
    m_painter->setClipping(true);
    m_painter->setClipRegion(region);
}

std::unique_ptr<Canvas> QtCanvas::createOffscreen(int width, int height)
{
    return std::make_unique<QtImageCanvas>(width, height, RGB(0, 0, 0), m_fontScale);
}

bool QtCanvas::copyFrom(Canvas& offscreen, int x, int y)
{
    auto* src = dynamic_cast<QtImageCanvas*>(&offscreen);
    if (!src)
        return false;
    // With an empty clip there is nothing to copy, which still counts as done; false means that
    // the source is another kind of canvas.
    if (!m_clipEmpty)
        m_painter->drawImage(QPoint(x, y), src->image());
    return true;
}

QtImageCanvas::QtImageCanvas(int width, int height, COLORREF fill, double fontScale)
    : QtCanvas(Deferred{}, fontScale), m_image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32)
{
    m_image.fill(toQColor(fill));
    // Direct fills and the painter must share this memory, so m_image must not be replaced or
    // detached afterwards, or m_bits would no longer point at its pixels.
    m_bits = reinterpret_cast<std::uint32_t*>(m_image.bits());
    m_stride = m_image.bytesPerLine() / qsizetype(sizeof(std::uint32_t));
    begin(&m_image);
}

void QtImageCanvas::deviceFill(const Rect& r, COLORREF c)
{
    QPainter& p = painter();
    // Callers can reach painter() and change it, so pixels are written directly only while the
    // painter would put the plain colour at the same place.
    if (!p.isActive() || p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0 ||
        !p.worldTransform().isIdentity()) {
        QtCanvas::deviceFill(r, c);
        return;
    }
    const Clip& k = clip();
    // Nothing else stops a direct write at the image's edge: in an image 100 wide, -5 to 20
    // becomes 0 to 20.
    Rect cut = r.intersected({0, 0, m_image.width(), m_image.height()});
    if (k.limited)
        cut = cut.intersected(k.rect);
    if (cut.isEmpty())
        return;
    const std::uint32_t pixel = qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); // as toQColor(c).rgba()
    if (k.excluded.empty()) {
        std::uint32_t* p = m_bits + qsizetype(cut.top) * m_stride + cut.left;
        const int w = cut.width();
        for (int y = cut.top; y < cut.bottom; ++y, p += m_stride) {
            if (w == 1)
                *p = pixel; // the runs of steep lines, one pixel a row
            else
                std::fill(p, p + w, pixel);
        }
        return;
    }
    // Each row less the excluded rectangles across it, from left to right.
    std::vector<std::pair<int, int>> out;
    for (int y = cut.top; y < cut.bottom; ++y) {
        out.clear();
        for (const Rect& e : k.excluded)
            if (y >= e.top && y < e.bottom && e.left < cut.right && e.right > cut.left)
                out.emplace_back(e.left, e.right);
        std::sort(out.begin(), out.end());
        int x = cut.left;
        // x is the first pixel not yet dealt with. In a row from 0 to 100 with 10 to 30 and 20 to
        // 50 excluded, 0 to 10 is filled, x moves to 30 and then 50, and the rest is filled after
        // the loop. Taking the maximum keeps x from moving back when one rectangle lies inside
        // another.
        for (auto [from, to] : out) {
            if (from > x)
                fillRow(y, x, std::min(from, cut.right), pixel);
            x = std::max(x, to);
        }
        if (x < cut.right)
            fillRow(y, x, cut.right, pixel);
    }
}

// Checks nothing: y must be a row of the image, and 0 <= left <= right <= its width.
void QtImageCanvas::fillRow(int y, int left, int right, std::uint32_t pixel)
{
    std::uint32_t* row = m_bits + qsizetype(y) * m_stride;
    std::fill(row + left, row + right, pixel);
}

QtImageCanvas::~QtImageCanvas()
{
    // m_image is destroyed before the base class that holds the painter, so painting has to end
    // here.
    if (painter().isActive())
        painter().end();
}

COLORREF QtImageCanvas::pixel(int x, int y) const
{
    if (!m_image.rect().contains(x, y))
        return kNoColor;
    return fromQColor(QColor(m_image.pixel(x, y)));
}

} // namespace kym
