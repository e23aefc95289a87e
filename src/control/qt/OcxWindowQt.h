// The control's window on Qt: a widget in the container, its message window, and the
// toolbar (QToolBar with one action per command, tooltips, fly-by texts as status tips,
// and the state indicator at its right end). GUI thread only.
#pragma once

#include "control/OcxWindow.h"

namespace kym {

std::unique_ptr<COcxWindow> MakeQtOcxWindow();

} // namespace kym
