#include "platform/qt/QtHost.h"

#include "platform/sys/SysServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kym {

QApplication& ensureQtApplication(bool offscreen)
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if ((!platform || !*platform) && (offscreen || !hasDisplay))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ensureRuntimeDir();
    // Lives as long as the process: widgets of any later caller need it.
    static int argc = 1;
    static char name[] = "kymoris";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    // The tick only looks at `done`; the time limit has a precise timer of its own, or a
    // limit under one tick would last the whole tick.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(std::max(timeoutMs, 0));
    tick.start();
    loop.exec();
    return done();
}

namespace {

// Whether the widget paints every pixel of its frame, by the rules the widget's own grab
// goes by (only the sure cases; the others are grabbed afresh).
bool paintsEveryPixel(const QWidget& w)
{
    if (w.testAttribute(Qt::WA_OpaquePaintEvent))
        return true;
    if (w.autoFillBackground()) {
        const QBrush& b = w.palette().brush(w.backgroundRole());
        if (b.style() != Qt::NoBrush && b.isOpaque())
            return true;
    }
    if (w.isWindow() && !w.testAttribute(Qt::WA_NoSystemBackground) && !w.testAttribute(Qt::WA_TranslucentBackground)) {
        const QBrush& b = w.palette().brush(QPalette::Window);
        return b.style() != Qt::NoBrush && b.isOpaque();
    }
    return false;
}

// The window's frame as its grab would give it. A window that paints every pixel is
// rendered into one pixmap kept from frame to frame (its grab starts from a new pixmap
// left as it comes, which the frame covers just the same): a frame of megabytes then
// costs no new memory to be faulted in.
QImage renderFrame(QWidget& window)
{
    if (window.testAttribute(Qt::WA_PendingResizeEvent) || !window.testAttribute(Qt::WA_WState_Created) ||
        !paintsEveryPixel(window))
        return window.grab().toImage();
    static QPixmap kept;
    const qreal dpr = window.devicePixelRatioF();
    const QSize size = (QSizeF(window.size()) * dpr).toSize();
    if (size.isEmpty())
        return {};
    if (kept.size() != size || kept.devicePixelRatio() != dpr) {
        kept = QPixmap(size);
        kept.setDevicePixelRatio(dpr);
    }
    window.render(&kept, QPoint(), QRegion(window.rect()),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return kept.toImage();
}

} // namespace

bool grabWindowRgba(QWidget& window, std::vector<std::uint8_t>& rgba, int& width, int& height, std::string* error)
{
    QImage frame = renderFrame(window);
    if (frame.isNull()) {
        if (error)
            *error = "the window gave no picture";
        return false;
    }
    width = frame.width();
    height = frame.height();
    const size_t row = size_t(width) * 4;
    rgba.resize(row * size_t(height));
    // Opaque 32-bit pixels are reordered straight into the caller's bytes, as the image's
    // own conversion would write them, without a converted copy of the frame between.
    const bool opaqueFormat = frame.format() == QImage::Format_RGB32;
    const bool alphaFormat =
        frame.format() == QImage::Format_ARGB32_Premultiplied || frame.format() == QImage::Format_ARGB32;
    bool done = opaqueFormat || alphaFormat;
    for (int y = 0; done && y < height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        std::uint8_t* out = rgba.data() + row * size_t(y);
        std::uint32_t alpha = 0xFFu;
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            alpha &= qAlpha(p);
            out[4 * x] = std::uint8_t(qRed(p));
            out[4 * x + 1] = std::uint8_t(qGreen(p));
            out[4 * x + 2] = std::uint8_t(qBlue(p));
            out[4 * x + 3] = 0xFF;
        }
        done = opaqueFormat || alpha == 0xFFu;
    }
    if (!done) {
        // See-through pixels: the image's conversion, which also takes out the premultiplication.
        QImage straight = frame.convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < height; ++y)
            std::memcpy(rgba.data() + row * size_t(y), straight.constScanLine(y), row);
    }
    return true;
}

bool saveWindowPng(QWidget& window, const std::string& path, std::string* error)
{
    QPixmap shot;
    bool onScreen = window.isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen");
    if (onScreen) {
        window.repaint();
        QCoreApplication::processEvents();
        QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (screen)
            shot = screen->grabWindow(window.winId());
    }
    // Some display servers refuse to hand out window contents, so a null grab falls back to
    // rendering the widget.
    if (shot.isNull())
        shot = window.grab();
    if (shot.isNull()) {
        if (error)
            *error = "the window gave no picture";
        return false;
    }
    if (!shot.save(QString::fromStdString(path), "PNG")) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace kym
