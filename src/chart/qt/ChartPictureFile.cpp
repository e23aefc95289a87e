#include "chart/qt/ChartPictureFile.h"

#include "chart/ChartPicture.h"

#include "platform/qt/QtCanvas.h"
#include "platform/sys/CNum.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

namespace kym {

namespace {

bool checkSize(int width, int height, std::string& error)
{
    if (validPictureSize(width, height))
        return true;
    error = cformat("picture size %dx%d is out of range (%d to %d pixels each way)", width, height, kPictureMinSize,
                    kPictureMaxSize);
    return false;
}

bool openFile(QSaveFile& file, const std::string& path, std::string& error)
{
    if (path.empty()) {
        error = "no file name given";
        return false;
    }
    if (!file.open(QIODevice::WriteOnly)) {
        error = "cannot create " + path + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

bool commit(QSaveFile& file, const std::string& path, std::string& error)
{
    if (file.commit())
        return true;
    error = "cannot write " + path + ": " + file.errorString().toStdString();
    return false;
}

} // namespace

bool writeChartPng(ChartModel& model, const std::string& path, int width, int height, std::string& error)
{
    if (!checkSize(width, height, error))
        return false;
    QtImageCanvas canvas(width, height, model.backColor());
    // The image is already off-screen; a second bitmap would only be copied into it.
    paintPicture(canvas, model, width, height, false);
    QSaveFile file(QString::fromStdString(path));
    if (!openFile(file, path, error))
        return false;
    // Drawn without antialiasing, the picture has a handful of colours: as a palette image
    // it is a quarter of the data to compress, and fast compression keeps it small anyway.
    QImage picture = canvas.image().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    // More colours than that come back as an approximate palette: those keep every pixel.
    if (picture.colorCount() == 0 || picture.colorCount() > 200)
        picture = canvas.image();
    if (!picture.save(&file, "PNG", 80)) {
        file.cancelWriting();
        error = "cannot write " + path + ": PNG encoding failed";
        return false;
    }
    return commit(file, path, error);
}

bool writeChartPdf(ChartModel& model, const std::string& path, int width, int height, std::string& error)
{
    if (!checkSize(width, height, error))
        return false;
    QSaveFile file(QString::fromStdString(path));
    if (!openFile(file, path, error))
        return false;
    {
        // One page of exactly the picture's size at 96 dpi, so a pixel of the drawing is a
        // unit of the page and everything stays vector (rectangles and text).
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Kymoris chart"));
        writer.setResolution(96);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width * 72.0 / 96.0, height * 72.0 / 96.0), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QtCanvas canvas(&writer);
        if (!canvas.painter().isActive()) {
            file.cancelWriting();
            error = "cannot write " + path + ": the PDF could not be started";
            return false;
        }
        paintPicture(canvas, model, width, height, false);
    }
    return commit(file, path, error);
}

bool writeChartPicture(ChartModel& model, const std::string& path, int width, int height, bool pdf, std::string& error)
{
    return pdf ? writeChartPdf(model, path, width, height, error) : writeChartPng(model, path, width, height, error);
}

} // namespace kym
