// In-place activation: how a container puts a control's window inside its own. The
// container asks the created control (by class id or ProgID) to create its window as a
// child of the container's window covering a rectangle, tells it when that rectangle
// changes, and tells it before the container's window goes, so the control can release
// its window first. Calls come on the container's (GUI) thread. Rectangles are in the
// parent window's client coordinates, right and bottom excluded.
#pragma once

#include "platform/automation/Unknown.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UiServices.h"

namespace kym {

struct IInPlaceControl : IUnknown {
    static constexpr Guid iid = Guid::make("{9900BB30-3658-4F13-9106-7DCBB396528A}");

    // Creates the control's window inside `parent`, shown, at `rect`. E_INVALIDARG without
    // a parent, E_UNEXPECTED when the window exists already.
    virtual HRESULT CreateControlWindow(WindowHandle parent, const Rect& rect) = 0;
    // The control's window, or a null handle (S_FALSE) when it has none.
    virtual HRESULT GetControlWindow(WindowHandle* window) = 0;
    // The container moved or resized the control's area.
    virtual HRESULT SetObjectRects(const Rect& rect) = 0;
    // The container is about to destroy its window: the control destroys its own now.
    virtual HRESULT DestroyControlWindow() = 0;

protected:
    ~IInPlaceControl() = default;
};

} // namespace kym
