#include "control/ModuleServices.h"

#include "platform/sys/Services.h"

namespace kym {

namespace {

Guarded<ModuleServices>& installed()
{
    static Guarded<ModuleServices> s;
    return s;
}

} // namespace

void InstallModuleServices(ModuleServices services)
{
    // Under the module's lock, so the module's copy and the hooks' always match (the order is
    // always module, then process).
    installed().change([&](ModuleServices& module) {
        // A null UI keeps what the process has (a container that answers its dialogs itself
        // installed its own first).
        ChangeProcessServices([&](ProcessServices& s) {
            if (services.ui)
                s.ui = services.ui;
            s.dialogs = services.dialogs;
            s.devConfigDialog = services.devConfigDialog;
            s.updatingNotice = services.updatingNotice;
            s.progressWindow = services.progress.createWindow;
            s.progressView = services.progress.createView;
        });
        module = std::move(services);
    });
}

ModuleServices InstalledModuleServices() { return installed().get(); }

} // namespace kym
