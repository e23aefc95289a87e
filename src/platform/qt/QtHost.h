// What a process needs to run Qt widgets on behalf of code that has no main window of its
// own (test programs, the Python module): the one QApplication, pumping its events with a
// time limit, and a PNG of what a window shows. Main (GUI) thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QApplication;
class QWidget;

namespace kym {

// The process's QApplication, created on first use. With `offscreen` and no platform
// named in QT_QPA_PLATFORM the offscreen platform is used; without it, the offscreen
// platform is used only when there is no display.
QApplication& ensureQtApplication(bool offscreen = true);

// Processes events until `done` returns true or `timeoutMs` passes; returns `done()`.
bool pumpEventsUntil(const std::function<bool()>& done, int timeoutMs);

// Writes a PNG of the window: from the display server when the window is shown on a
// real screen (what the user sees), else rendered from the widget itself.
bool saveWindowPng(QWidget& window, const std::string& path, std::string* error = nullptr);

// The window rendered from the widget, as rows of RGBA bytes (width × height × 4),
// unencoded.
bool grabWindowRgba(QWidget& window, std::vector<std::uint8_t>& rgba, int& width, int& height,
                    std::string* error = nullptr);

} // namespace kym
