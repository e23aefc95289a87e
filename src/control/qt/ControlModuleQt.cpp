/*
 * Fills a ModuleServices with the Qt settings dialog, update notice and progress platform; its
 * other members keep their defaults.
 */
#include "control/qt/ControlModuleQt.h"

#include "control/qt/DlgUpdatingTargetWidget.h"
#include "device/qt/DevConfigDlg.h"
#include "target/qt/DlgAcqProgressWidget.h"

namespace kym {

ModuleServices ControlModuleServicesQt()
{
    ModuleServices s;
    s.devConfigDialog = QtDevConfigDialog();
    s.updatingNotice = QtUpdatingTargetViewFactory();
    s.progress = QtAcqProgressPlatform();
    return s;
}

} // namespace kym
