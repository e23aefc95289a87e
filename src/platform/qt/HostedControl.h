// HostedControl: a control shown in a top-level container window of a given client size,
// for programs without a window of their own (the Python module's host(), tests, tools).
// The QApplication is created when there is none; the window is offscreen when there is no
// display. GUI (main) thread only.
#pragma once

#include "platform/automation/Unknown.h"
#include "platform/ui/Geometry.h"

#include <functional>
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

    QWidget* window() const;
    QWidget* controlWidget() const;

private:
    HostedControl() = default;
    std::unique_ptr<ContainerWindow> m_window;
};

} // namespace kym
