// The Qt side of the test module's object: its in-place window and its message window.
#pragma once

#include <memory>

#include "platform/automation/HResult.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/MessageWindow.h"
#include "platform/ui/UiServices.h"

namespace testmodule {

class TestObjectWindow {
public:
    virtual ~TestObjectWindow() = default;
    virtual kym::HRESULT create(kym::WindowHandle parent, const kym::Rect& rect) = 0;
    virtual kym::HRESULT window(kym::WindowHandle* out) const = 0;
    virtual kym::HRESULT setRect(const kym::Rect& rect) = 0;
    virtual kym::HRESULT destroy() = 0;
};

std::unique_ptr<TestObjectWindow> makeTestObjectWindow();
std::unique_ptr<kym::MessageWindow> makeMessageWindow(kym::MessageHandler* handler);

} // namespace testmodule
