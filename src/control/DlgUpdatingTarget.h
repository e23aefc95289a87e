// CDlgUpdatingTarget: the modeless notice "Updating target configuration" shown while the
// document brings the target up to date. The logic here holds the text and the owner; what
// shows it is an UpdatingTargetView (the Qt dialog of control/qt, a line on a terminal in
// the capture tool, or nothing). Control's thread only.
#pragma once

#include "platform/ui/UiServices.h"

#include <functional>
#include "settings/ControlStrings.h"

#include <memory>
#include <string>

namespace kym {

inline constexpr int kDlgUpdatingTargetTemplate = 201;

class UpdatingTargetView {
public:
    virtual ~UpdatingTargetView() = default;
    // Shows the notice centred on `owner` (the whole screen without one).
    virtual void Open(WindowHandle owner, const std::string& text) = 0;
    virtual void Close() = 0;
};

// Who shows the notice; registered once by the module that has a display (or a terminal).
using UpdatingTargetViewFactory = std::function<std::unique_ptr<UpdatingTargetView>()>;
void SetUpdatingTargetViewFactory(UpdatingTargetViewFactory factory);

class CDlgUpdatingTarget {
public:
    // Opens the notice at once, with the registered view unless one is given.
    explicit CDlgUpdatingTarget(WindowHandle owner, std::unique_ptr<UpdatingTargetView> view = nullptr);
    ~CDlgUpdatingTarget(); // closes it
    CDlgUpdatingTarget(const CDlgUpdatingTarget&) = delete;
    CDlgUpdatingTarget& operator=(const CDlgUpdatingTarget&) = delete;

    const std::string& Text() const { return m_text; }
    WindowHandle Owner() const { return m_owner; }
    bool IsShown() const { return m_view != nullptr; }

private:
    WindowHandle m_owner;
    std::string m_text;
    std::unique_ptr<UpdatingTargetView> m_view;
};

} // namespace kym
