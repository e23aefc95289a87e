/*
 * Runs the module's start and the three Qt registrations under one call_once, so a second thread
 * waits until the first has finished them all.
 */
#include "control/qt/ControlModuleQt.h"

#include "control/ControlModule.h"
#include "control/qt/DlgUpdatingTargetWidget.h"
#include "device/qt/DevConfigDlg.h"
#include "target/qt/DlgAcqProgressWidget.h"

#include <mutex>

namespace kym {

void ControlModuleStartQt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ControlModuleStart();
        RegisterUpdatingTargetWidget();
        InstallQtAcqProgress();
        RegisterDevConfigDialog();
    });
}

} // namespace kym
