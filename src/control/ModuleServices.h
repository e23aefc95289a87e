// ModuleServices: everything the control's module gets from its platform at start, in one
// struct: the control's and the property page's windows, message boxes and file dialogs, the
// acquisition and tracks dialogs, the connection settings dialog, the target-update notice
// and the read-out's progress dialog. The module installs it once at its start
// (KymorisOCXModuleStart, with the Qt ones); the parts below the control read theirs from
// ProcessServices (platform/sys/Services.h), filled here in one step.
// Locking: one mutex guards the installed struct; readers get a copy, so a service is never
// read half-installed.
#pragma once

#include "control/DlgUpdatingTarget.h"
#include "control/OcxWindow.h"
#include "device/DevComm.h"
#include "dialogs/OscDialogs.h"
#include "target/DlgAcqProgress.h"

#include "platform/ui/UiServices.h"

#include <memory>

namespace kym {

class CPropPageWindow;
using PropPageWindowMaker = std::unique_ptr<CPropPageWindow> (*)();

struct ModuleServices {
    OcxWindowMaker controlWindow = nullptr;  // the control's framework window; none: no window
    PropPageWindowMaker pageWindow = nullptr; // the property page's window; none: no window
    // Message boxes and file dialogs; null keeps what the process has (a container that
    // answers them itself installed its own first).
    UiServices* ui = nullptr;
    OscDialogs* dialogs = nullptr;         // null: the headless ones
    DevConfigDialog devConfigDialog;       // "Comm config"; empty: the setting stays
    UpdatingTargetViewFactory updatingNotice; // empty: the notice has no window
    AcqProgressPlatform progress;          // empty: the read-out shows no dialog
};

// Installs `services` for the module and hands each to the part that uses it. A module does
// this once at its start; a test may install its own.
void InstallModuleServices(ModuleServices services);
// A copy of what was installed (empty services before).
ModuleServices InstalledModuleServices();

} // namespace kym
