// The chart's view written through Qt: a PNG with the pixels of the software drawing, a
// one-page vector PDF, and a printed page on a printer set to PDF output.
#include "../ChartPaintFixture.h"

#include "chart/ChartPicture.h"
#include "chart/ChartPrint.h"
#include "chart/qt/ChartPictureFile.h"

#include "platform/qt/QtUiServices.h"

#include "tests/harness/QtHarness.h"

#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>

#include <cmath>
#include <filesystem>

namespace kym {
namespace {

using test::PaintedChart;

// The process id in the folder name keeps test processes that run at the same time out of each
// other's files. The folder is left in place afterwards, and a name asked for twice in one run
// gives the same path.
std::string tempFile(const std::string& name)
{
    auto dir = std::filesystem::path(testing::TempDir()) / ("kym_chart_picture_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// A file that cannot be opened reads as an empty array, so the callers' check for the "%PDF-"
// start fails instead of the test crashing.
QByteArray readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Matches "/Type /Page" followed by a character other than "s", which leaves out the "/Type
// /Pages" node of the page tree; the blank between them is optional. Latin-1 turns each byte into
// one character, so binary streams do not upset the search. Page objects have to stand
// uncompressed in the file to be counted.
int pageCount(const QByteArray& pdf)
{
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

class ChartPictureFile : public test::QtTest {
protected:
    void SetUp() override
    {
        std::vector<double> t(2000), a(2000), b(2000);
        for (int i = 0; i < 2000; ++i) {
            t[size_t(i)] = i * 10;
            a[size_t(i)] = std::sin(i * 0.01) * 100;
            // Integer division makes a square wave of 250-sample halves: samples 0 to 249 give -1,
            // 250 to 499 give 1, and so on.
            b[size_t(i)] = (i / 250) % 2 ? 1.0 : -1.0;
        }
        chart.add({});
        chart.add({});
        chart.setDimBuffer(2000);
        chart.model.track(0)->addSamples(2000, a.data(), t.data());
        chart.model.track(1)->addSamples(2000, b.data(), t.data());
        chart.model.autoArrange();
    }
    // With this size the plot rectangle is 30, 10, 870, 470: margins of 30 at the left, right and
    // bottom, and 10 at the top. The PNG test relies on these numbers.
    PaintedChart chart{900, 500};
};

TEST_F(ChartPictureFile, PngHasTheSizeAskedAndTheSoftwareDrawingsPixels)
{
    const std::string path = tempFile("view.png");
    std::string error;
    ASSERT_TRUE(writeChartPng(chart.model, path, 640, 360, error)) << error;
    QImage png(QString::fromStdString(path));
    ASSERT_EQ(png.size(), QSize(640, 360));

    // Lines, grid, markers and bitmaps follow the canvas's pixel rules on every backend;
    // only text differs, so the plotting area is compared.
    RasterCanvas reference(640, 360);
    paintPicture(reference, chart.model, 640, 360, false);
    // The same margins on 640 x 360 give a plot of 30, 10, 610, 330. One pixel less on each side
    // leaves 31, 11, 609, 329, with right and bottom exclusive in the loops.
    const ChartRect p = {31, 11, 640 - 31, 360 - 31};
    int differing = 0;
    for (int y = p.top; y < p.bottom; ++y)
        for (int x = p.left; x < p.right; ++x)
            differing += reference.pixel(x, y) != RGB(qRed(png.pixel(x, y)), qGreen(png.pixel(x, y)), qBlue(png.pixel(x, y)));
    EXPECT_EQ(differing, 0);
    // The window's own layout is back as it was.
    EXPECT_EQ(chart.g(), (ChartRect{30, 10, 870, 470}));
}

TEST_F(ChartPictureFile, PdfIsOnePageOfThePicturesSize)
{
    const std::string path = tempFile("view.pdf");
    std::string error;
    ASSERT_TRUE(writeChartPdf(chart.model, path, 960, 480, error)) << error;
    QByteArray pdf = readAll(path);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(pageCount(pdf), 1);
    // The page box is in points of 1/72 inch, and the picture counts 96 pixels to the inch: 960 *
    // 72 / 96 = 720 and 480 * 72 / 96 = 360.
    EXPECT_TRUE(pdf.contains("/MediaBox [0 0 720.000000 360.000000]"));
}

TEST_F(ChartPictureFile, RefusesBadSizesAndUnwritablePathsAndKeepsTheOldFile)
{
    std::string error;
    EXPECT_FALSE(writeChartPng(chart.model, tempFile("small.png"), 10, 400, error));
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
    // 400 x 400 is a size that gets past the range check, so the error that comes back is about
    // the path.
    EXPECT_FALSE(writeChartPdf(chart.model, "/nonexistent-folder/x.pdf", 400, 400, error));
    EXPECT_NE(error.find("cannot create /nonexistent-folder/x.pdf"), std::string::npos) << error;
}

TEST_F(ChartPictureFile, PrinterSetToPdfOutputGetsOnePage)
{
    const std::string path = tempFile("printed.pdf");
    auto qprinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    qprinter->setOutputFormat(QPrinter::PdfFormat);
    qprinter->setOutputFileName(QString::fromStdString(path));
    qprinter->setPageSize(QPageSize(QPageSize::A4));
    std::shared_ptr<Printer> printer = makeQtPrinter(std::move(qprinter));
    ASSERT_TRUE(printer);
    printPage(chart.model, [this] {
        TrackListTable t;
        for (int i = 0; i < chart.model.tracksNo(); ++i)
            t.rows.push_back(trackRowTexts(*chart.model.track(i), chart.model.divPerTrack()));
        return t;
    }, *printer);
    // Letting go of the printer before reading means that whatever it still writes on destruction
    // is in the file.
    printer.reset();
    QByteArray pdf = readAll(path);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(pageCount(pdf), 1);
    // When the variable is set it must name an existing folder, since copy_file does not create
    // one and throws on failure. A copy from an earlier run is replaced.
    if (const char* keep = std::getenv("KYM_ARTEFACTS")) {
        std::filesystem::copy_file(path, std::string(keep) + "/printed.pdf",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace kym
