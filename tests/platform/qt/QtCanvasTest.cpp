/*
 * Holds the Qt drawing code to pixel results: fixed pictures, the software canvas, or Qt's own
 * grab of a widget. drawScene() takes the abstract Canvas, so the same calls run on an image, a
 * widget and the software canvas, and the results can be compared pixel by pixel. Text is judged
 * by where its ink falls, through inkBox(), and not against stored glyphs. qtApp() comes before
 * any Qt drawing object in each test, and the printer test checks only that a page file of some
 * size results.
 */
#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtHost.h"
#include "platform/ui/RasterCanvas.h"

#include "tests/harness/QtHarness.h"
#include "tests/platform/ui/CanvasCases.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTableWidget>
#include <QWidget>

#include <cstring>
#include <functional>

namespace kym {
namespace {

using namespace kym::test;

class QtCanvasPixelRules : public ::testing::TestWithParam<PixelCase> {
protected:
    // Runs once before the first case of the suite, so the parameterised tests need no qtApp() of
    // their own.
    static void SetUpTestSuite() { qtApp(); }
};

TEST_P(QtCanvasPixelRules, ImageGetsTheSamePixels)
{
    // Size, pen, brush and background are set before the case draws, so a case that does not
    // choose its own is drawn with these.
    QtImageCanvas c(8, 6);
    c.selectPen(Pen::solid(kBlack));
    c.selectBrush(Brush::solid(kGrey));
    c.setBkColor(kBlue);
    GetParam().draw(c);
    EXPECT_EQ(picture(c), GetParam().expected);
}

// googletest builds test names from these strings, so each must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, QtCanvasPixelRules, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines in every direction, shapes of odd and even sizes, wide and dotted pens, clipping.
void drawScene(Canvas& c)
{
    c.fillRect({0, 0, 64, 64}, kWhite);
    // Comes after the white fill, so the excluded square is white on both canvases and must stay
    // so. The rectangle drawn later, {20, 36, 44, 44}, reaches into it and has to lose its corner
    // from (40, 40) on.
    c.excludeClipRect({40, 40, 48, 48});
    for (int k = 0; k < 16; ++k) {
        // Every third line is dotted. Among the solid ones, k = 5 and k = 10 are three pixels
        // wide; 0 and 15 also divide by 5 but are dotted already.
        c.selectPen(k % 3 == 0 ? Pen::dotted(RGB(k * 15, 0, 0)) : Pen::solid(RGB(0, k * 15, 0), k % 5 == 0 ? 3 : 1));
        c.moveTo(32, 32);
        // The ends run from x = 0 to x = 60 in steps of 4, odd k going up to y = 0 and even k down
        // to y = 63, which gives steep and flat slopes to both sides.
        c.lineTo(32 + (k - 8) * 4, k % 2 ? 0 : 63);
    }
    c.selectPen(Pen::solid(kBlack));
    c.selectBrush(Brush::solid(kBlue));
    // Widths grow from 3 to 7 and heights from 4 to 12 by twos, so odd and even widths are both
    // covered; rounding differs between them.
    for (int k = 0; k < 5; ++k)
        c.ellipse({2 + k * 9, 2, 2 + k * 9 + 3 + k, 2 + 4 + k * 2});
    Point arrow[] = {{50, 20}, {45, 15}, {30, 15}, {30, 25}, {45, 25}, {50, 20}};
    c.polygon(arrow);
    Point tri[] = {{5, 50}, {25, 50}, {15, 60}};
    // Without a pen only the brush fills the triangle, which shows the fill's own edge that an
    // outline would hide. The black pen has to come back for the rectangle.
    c.selectPen(Pen::null());
    c.polygon(tri);
    c.selectPen(Pen::solid(kBlack));
    c.rectangle({20, 36, 44, 44});
    c.drawEdge({50, 50, 62, 62}, Edge::Raised);
}

TEST(QtCanvas, ImageMatchesTheSoftwareCanvasOnAScene)
{
    qtApp();
    RasterCanvas soft(64, 64);
    QtImageCanvas qt(64, 64);
    drawScene(soft);
    drawScene(qt);
    Bitmap got = fromQImage(qt.image());
    int wrong = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Counts every wrong pixel but names only the first five, so a shifted scene does not
            // flood the log with thousands of failures.
            if (got.pixel(x, y) != soft.pixel(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ")";
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The box of everything that is not white, or an empty rectangle.
Rect inkBox(const QtImageCanvas& c)
{
    // Starts inside out, so the first ink pixel sets all four sides: ink at (3, 4) alone gives {3,
    // 4, 4, 5}, right and bottom being exclusive. If right is still -1 at the end, nothing was
    // drawn.
    Rect box{1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < c.size().cy; ++y) {
        for (int x = 0; x < c.size().cx; ++x) {
            if (c.pixel(x, y) != kWhite)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
        }
    }
    return box.right < 0 ? Rect{} : box;
}

TEST(QtCanvas, TextIsDrawnInsideTheBoxItsAlignmentNames)
{
    qtApp();
    const unsigned aligns[] = {TA_TOP | TA_LEFT, TA_TOP | TA_CENTER, TA_BOTTOM | TA_RIGHT, TA_BASELINE | TA_LEFT};
    for (unsigned a : aligns) {
        QtImageCanvas c(120, 60);
        // With an opaque background the box behind the text could count as ink, and the check
        // would say nothing about the glyphs.
        c.setBkMode(BkMode::Transparent);
        c.setTextAlign(a);
        c.textOut(60, 30, "Triggered");
        Rect box = c.textBox(60, 30, "Triggered");
        Rect ink = inkBox(c);
        ASSERT_FALSE(ink.isEmpty()) << "align " << a;
        // The intersection equals the ink only if no ink lies outside the box.
        EXPECT_EQ(ink.intersected(box), ink) << "align " << a;
        // The glyphs fill most of the box's width: the box is where the text is.
        EXPECT_GT(ink.width(), box.width() * 3 / 4) << "align " << a;
    }
}

TEST(QtCanvas, FontVariantsAndOpaqueBackground)
{
    qtApp();
    QtImageCanvas c(200, 100);
    // Measured before any selectFont() call, so the canvas's initial font is the yardstick for the
    // bold and enlarged ones.
    Size normal = c.textExtent("Stop");
    c.selectFont(Font::stockVariable().bold());
    EXPECT_GT(c.textExtent("Stop").cx, normal.cx);
    c.selectFont(Font::stockVariable().enlarged(4, 4));
    Size big = c.textExtent("Stop");
    // The font is enlarged four times but only three are demanded, since glyph sizes and spacing
    // need not scale exactly.
    EXPECT_GE(big.cy, normal.cy * 3);
    EXPECT_GE(big.cx, normal.cx * 3);

    c.selectFont(Font::stockVariable());
    c.setBkMode(BkMode::Opaque);
    c.setBkColor(kGrey);
    c.textOut(10, 10, "Ready");
    Rect box = c.textBox(10, 10, "Ready");
    // Both corners just inside the box carry the background colour, and the pixel at box.right
    // does not: the opaque fill covers the text box and stops at its exclusive edge.
    EXPECT_EQ(c.pixel(box.left, box.top), kGrey);
    EXPECT_EQ(c.pixel(box.right - 1, box.bottom - 1), kGrey);
    EXPECT_EQ(c.pixel(box.right, box.top), kWhite);
}

TEST(QtCanvas, CentredTextWithEllipsisStaysInItsBox)
{
    qtApp();
    QtImageCanvas c(100, 30);
    c.setBkMode(BkMode::Transparent);
    Rect box{20, 5, 60, 25};
    std::string text = "A very long track name";
    // The box is 40 pixels wide. The shortened text must fit with its three dots included, not
    // just the part before them.
    EXPECT_LE(c.textExtent(c.elideEnd(text, box.width())).cx, box.width());
    EXPECT_EQ(c.elideEnd(text, box.width()).substr(c.elideEnd(text, box.width()).size() - 3), "...");
    c.drawText(box, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    Rect ink = inkBox(c);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_EQ(ink.intersected(box), ink);
}

TEST(QtCanvas, OffscreenImageIsCopiedInOneTransfer)
{
    qtApp();
    QtImageCanvas screen(30, 20);
    std::unique_ptr<Canvas> off = screen.createOffscreen(10, 10);
    off->fillRect({0, 0, 10, 10}, kBlue);
    off->setPixel(9, 9, kBlack);
    RasterCanvas foreign(4, 4);
    // A canvas of another kind is refused, and the target must stay as it was.
    EXPECT_FALSE(screen.copyFrom(foreign, 0, 0));
    EXPECT_EQ(screen.pixel(5, 5), kWhite);
    ASSERT_TRUE(screen.copyFrom(*off, 5, 5));
    EXPECT_EQ(screen.pixel(5, 5), kBlue);
    // The 10 by 10 copy placed at (5, 5) covers 5 to 14 on both axes, so the source's last pixel
    // (9, 9) lands on (14, 14) and (15, 15) stays white.
    EXPECT_EQ(screen.pixel(14, 14), kBlack);
    EXPECT_EQ(screen.pixel(15, 15), kWhite);
}

// draw must be set before the widget is first painted, because calling an empty std::function
// throws.
class PaintedWidget : public QWidget {
public:
    std::function<void(Canvas&)> draw;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Made anew for each paint event, since Qt allows painting on a widget only while its
        // paintEvent runs.
        QtCanvas c(this);
        draw(c);
    }
};

TEST(QtCanvas, WidgetPaintsThroughTheCanvas)
{
    qtApp();
    PaintedWidget w;
    w.resize(64, 64);
    w.draw = [](Canvas& c) { drawScene(c); };
    // grab() renders the widget without showing it and so triggers paintEvent. The scene first
    // fills all 64 by 64 pixels, so the widget's own background cannot show through.
    Bitmap shown = fromQImage(w.grab().toImage());
    RasterCanvas soft(64, 64);
    drawScene(soft);
    EXPECT_EQ(shown, soft.bitmap());
}

TEST(QtCanvas, PrinterPageIsWritten)
{
    qtApp();
    QTemporaryDir dir;
    QString path = dir.filePath("page.pdf");
    {
        // Declared before the canvas, so it outlives it. Both are gone at the end of the block,
        // and only then is the file's size read.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // The scale relates the printer's resolution to 96 dots per inch: 1200 would give 12.5.
        QtCanvas c(&printer, printer.resolution() / 96.0);
        ASSERT_GT(c.size().cx, 1000);
        c.selectPen(Pen::solid(kBlack, 5));
        c.rectangle({100, 100, c.size().cx - 100, c.size().cy / 4 * 3});
        c.selectFont(Font::stockVariable().enlarged(4, 4));
        c.textOut(200, 200, "Graph print");
    }
    EXPECT_GT(QFileInfo(path).size(), 500);
}

// The image's own fills go straight to its pixels where the painter would only copy a
// colour: the same pixels as the painter, under every clip.
TEST(QtCanvas, ImageLinesCoverThePixelsOfTheStepByStepDivision)
{
    qtApp();
    QtImageCanvas canvas(97, 61);
    expectLinesLikeReference(canvas, 23, 250);
}

// A canvas painting on an image through the painter alone (as on a widget or a printer).
struct PaintedImage {
    QImage image{97, 61, QImage::Format_RGB32};
};
// The order of the bases matters: the image is constructed before QtCanvas receives its address
// and destroyed after it.
struct PainterCanvas : PaintedImage, QtCanvas {
    PainterCanvas() : QtCanvas(&image) {}
    COLORREF pixel(int x, int y) const { return fromQColor(QColor(image.pixel(x, y))); }
};

TEST(QtCanvas, PainterLinesCoverThePixelsOfTheStepByStepDivision)
{
    qtApp();
    PainterCanvas canvas;
    expectLinesLikeReference(canvas, 23, 250);
}

// A clip region set after the clip was lifted holds (the painter's clipping was left off).
TEST(QtCanvas, ExcludedRectangleHoldsAfterTheClipWasReset)
{
    qtApp();
    PainterCanvas c;
    // QImage does not initialise its pixels, so the white expected below has to be painted first.
    c.fillRect({0, 0, 97, 61}, kWhite);
    c.intersectClipRect({10, 10, 60, 50});
    c.resetClip();
    c.excludeClipRect({15, 0, 47, 30});
    c.fillRect({40, 20, 50, 40}, kBlack);
    // The excluded area ends before x = 47 and y = 30. Of the three pixels, all inside the black
    // fill, (46, 28) is its last column, (47, 28) lies just to the right and (46, 30) just below.
    EXPECT_EQ(c.pixel(46, 28), kWhite);
    EXPECT_EQ(c.pixel(47, 28), kBlack);
    EXPECT_EQ(c.pixel(46, 30), kBlack);
}

// The unencoded frame is the widget's own grab, pixel for pixel: text, a table, a slider,
// a child that paints nothing and one that paints half see-through; in a window that
// fills its background, one that leaves it to the window, and a see-through one.
TEST(QtHost, FrameBytesAreTheWidgetsGrab)
{
    qtApp();
    class HalfSeeThrough : public QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.fillRect(rect(), QColor(200, 40, 10, 100));
        }
    };
    for (const char* mode : {"filled", "plain", "see-through"}) {
        QWidget top;
        top.resize(230, 170);
        // One side is a std::string, so this compares the text and not two pointers.
        top.setAutoFillBackground(mode == std::string("filled"));
        top.setAttribute(Qt::WA_TranslucentBackground, mode == std::string("see-through"));
        // The parent owns the children and deletes them when top goes out of scope, so each mode
        // starts with a fresh window.
        auto* label = new QLabel(QStringLiteral("Speed [rpm] 1500"), &top);
        label->setGeometry(5, 5, 150, 20);
        auto* table = new QTableWidget(3, 2, &top);
        table->setGeometry(5, 30, 160, 90);
        table->setItem(1, 1, new QTableWidgetItem(QStringLiteral("12.5")));
        auto* slider = new QSlider(Qt::Horizontal, &top);
        slider->setGeometry(5, 125, 150, 20);
        (new QWidget(&top))->setGeometry(170, 5, 50, 50);
        (new HalfSeeThrough(&top))->setGeometry(170, 60, 50, 50);
        top.show();
        // Converted to bytes in the order red, green, blue, alpha, so that the comparison can work
        // on raw memory.
        QImage want = top.grab().toImage().convertToFormat(QImage::Format_RGBA8888);
        std::vector<std::uint8_t> got;
        int w = 0, h = 0;
        ASSERT_TRUE(grabWindowRgba(top, got, w, h));
        ASSERT_EQ(w, want.width());
        ASSERT_EQ(h, want.height());
        int differing = 0;
        std::string first;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The grabbed frame has no padding between rows, so the offset follows from w
                // alone; QImage may pad its rows and is asked for each line's start.
                const std::uint8_t* a = got.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
                const std::uint8_t* b = want.constScanLine(y) + size_t(x) * 4;
                // The counter goes up only on a difference, and its old value 0 marks the first
                // one, whose position and colours are kept for the message.
                if (std::memcmp(a, b, 4) != 0 && differing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(a[0]) + " " +
                            std::to_string(a[1]) + " " + std::to_string(a[2]) + " " + std::to_string(a[3]) + " for " +
                            std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
                            std::to_string(b[3]);
            }
        EXPECT_EQ(differing, 0) << "first at " << first << ", window " << mode;
        // A second frame after a change shows the change and nothing of the first.
        label->setText(QStringLiteral("Torque"));
        slider->setValue(60);
        want = top.grab().toImage().convertToFormat(QImage::Format_RGBA8888);
        // Reuses the same buffer and sizes, so bytes left over from the first frame would show up
        // as differences.
        ASSERT_TRUE(grabWindowRgba(top, got, w, h));
        differing = 0;
        // Compares whole rows this time, so the count is of rows, not pixels.
        for (int y = 0; y < h; ++y)
            differing += std::memcmp(got.data() + size_t(y) * size_t(w) * 4, want.constScanLine(y), size_t(w) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows of the second frame, window " << mode;
    }
}

} // namespace
} // namespace kym
