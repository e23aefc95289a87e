#include "platform/qt/QtHost.h"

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

bool grabWindowRgba(QWidget& window, std::vector<std::uint8_t>& rgba, int& width, int& height, std::string* error)
{
    QImage frame = window.grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    if (frame.isNull()) {
        if (error)
            *error = "the window gave no picture";
        return false;
    }
    width = frame.width();
    height = frame.height();
    const size_t row = size_t(width) * 4;
    rgba.resize(row * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + row * size_t(y), frame.constScanLine(y), row);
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
