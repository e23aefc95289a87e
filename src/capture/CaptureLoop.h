// Where a capture job runs its windows and timers: the plain message loop when no chart
// is wanted (no Qt at all), the Qt event loop (offscreen without a display) when the chart
// is needed. The thread that creates a loop runs it.
#pragma once

#include "platform/ui/MessageWindow.h"
#include "platform/ui/UiServices.h"

#include <functional>
#include <memory>

namespace kym::capture {

class CaptureLoop {
public:
    virtual ~CaptureLoop() = default;
    virtual std::unique_ptr<MessageWindow> CreateWindow(MessageHandler* handler) = 0;
    // Runs the loop until `done` holds or `timeoutMs` passes; returns done().
    virtual bool RunUntil(const std::function<bool()>& done, int timeoutMs) = 0;
    // A window the chart can create its own window in; none without a display backend.
    virtual WindowHandle ChartParent() { return {}; }
};

std::unique_ptr<CaptureLoop> MakePlainLoop();
// In qt/QtCaptureLoop.cpp (library kymcapture_qt).
std::unique_ptr<CaptureLoop> MakeQtLoop();

} // namespace kym::capture
