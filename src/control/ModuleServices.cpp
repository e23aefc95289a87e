#include "control/ModuleServices.h"

#include <mutex>

namespace kym {

namespace {

std::mutex& servicesMutex()
{
    static std::mutex m;
    return m;
}

ModuleServices& installed()
{
    static ModuleServices s;
    return s;
}

} // namespace

void InstallModuleServices(ModuleServices services)
{
    std::lock_guard lock(servicesMutex());
    if (services.ui)
        setUiServices(services.ui);
    setOscDialogs(services.dialogs);
    SetDevConfigDialog(services.devConfigDialog);
    SetUpdatingTargetViewFactory(services.updatingNotice);
    SetAcqProgressPlatform(services.progress);
    installed() = std::move(services);
}

ModuleServices InstalledModuleServices()
{
    std::lock_guard lock(servicesMutex());
    return installed();
}

} // namespace kym
