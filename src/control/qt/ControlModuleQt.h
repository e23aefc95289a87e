// The Qt services of the control's logic where there is a display: the target-update notice,
// the read-out's progress dialog and the link's settings dialog. The module adds its windows,
// dialogs and message boxes and installs the whole (ModuleServices).
#pragma once

#include "control/ModuleServices.h"

namespace kym {

ModuleServices ControlModuleServicesQt();

} // namespace kym
