// HostedControl: a control shown in a top-level container window of a given client size,
// for programs without a window of their own (the Python module's host(), tests, tools).
// The QApplication is created when there is none; the window is offscreen when there is no
// display. GUI (main) thread only.
#pragma once

#include "platform/automation/Unknown.h"
#include "platform/ui/Geometry.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>
#include <memory>
#include <string>

class QWidget;

namespace kym {

class ContainerWindow;

class HostedControl {
public:
    // Shows a container of width × height and hosts `control` in it. Null, with the
    // reason in `error` (and `hr`), when the control cannot be activated in place.
    static std::unique_ptr<HostedControl> host(IUnknown* control, int width, int height,
                                               std::string* error = nullptr, HRESULT* hr = nullptr);
    ~HostedControl(); // the control is told its window goes, then released
    HostedControl(const HostedControl&) = delete;
    HostedControl& operator=(const HostedControl&) = delete;

    void resize(int width, int height);
    Size size() const;
    void setTitle(const std::string& title);
    // Processes events for `ms` milliseconds, or until `done` holds.
    void pump(int ms);
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs);
    // A PNG of what the window shows.
    bool screenshot(const std::string& path, std::string* error = nullptr);
    // The window's frame as RGBA bytes, row by row, without encoding it.
    bool grab(std::vector<std::uint8_t>& rgba, int& width, int& height, std::string* error = nullptr);

    // The control's state as bytes and back (ControlContainer::saveState, loadState).
    HRESULT saveState(std::vector<std::uint8_t>* bytes, bool clearDirty = true) const;
    HRESULT loadState(std::span<const std::uint8_t> bytes) const;

    QWidget* window() const;
    QWidget* controlWidget() const;

    // Simulated input for scripts, in the control window's client coordinates. The widget
    // under the point receives it; while a button is held, the widget that got the press
    // keeps receiving the mouse, as a grab does. Buttons: 1 left, 2 right, 4 middle;
    // modifiers: kShift, kControl, kAlt. False when no widget is under the point.
    enum class MouseAction { Press, Move, Release, DoubleClick };
    static constexpr int kShift = 1, kControl = 2, kAlt = 4;
    bool mouse(MouseAction action, int x, int y, int button, int modifiers = 0);
    // A key press and release (a Qt key code) sent to the widget under the point.
    bool key(int x, int y, int qtKey, int modifiers = 0);
    // Drags plain text over the point and drops it; whether the drop was taken.
    bool dropText(int x, int y, const std::string& text, int modifiers = 0);

private:
    HostedControl() = default;
    QWidget* widgetAt(int x, int y, int* lx, int* ly) const;

    std::unique_ptr<ContainerWindow> m_window;
    QPointer<QWidget> m_grab; // receives the mouse while a button is held
    int m_buttons = 0;
};

} // namespace kym
