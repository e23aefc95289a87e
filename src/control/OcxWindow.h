// The control's window as the module's windowing side makes it: the framework window in
// its container, the message window behind it (commands, private messages, timers) and the
// toolbar widget over the CScopeToolBar logic. The chart is not part of it: the control
// puts the chart's own window inside this one. GUI thread only.
#pragma once

#include "control/ScopeToolBar.h"

#include "platform/ui/InPlace.h"
#include "platform/ui/MessageWindow.h"

#include <memory>

namespace kym {

class COcxWindow {
public:
    virtual ~COcxWindow() = default;
    // The framework window, a child of `parent` at `rect`, with its message window calling
    // `handler`; false when it cannot be made.
    virtual bool Create(WindowHandle parent, const Rect& rect, MessageHandler* handler) = 0;
    virtual WindowHandle Handle() const = 0;
    virtual MessageWindow* Messages() = 0;
    virtual void SetRect(const Rect& rect) = 0;
    virtual Size ClientSize() const = 0;
    virtual void Destroy() = 0;

    // The toolbar: flat, on top, with tooltips and fly-by help, drawing `bar`.
    virtual bool CreateToolBar(CScopeToolBar& bar) = 0;
    virtual bool HasToolBar() const = 0;
    virtual void ShowToolBar(bool show) = 0;
    virtual bool IsToolBarVisible() const = 0;
    // Moves the toolbar and answers its window height.
    virtual int MoveToolBar(const Rect& rect) = 0;
    // Button states or the indicator changed: show them.
    virtual void RefreshToolBar() = 0;
};

using OcxWindowMaker = std::unique_ptr<COcxWindow> (*)();

} // namespace kym
