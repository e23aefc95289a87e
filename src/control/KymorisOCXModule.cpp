/*
 * Puts the control and its property page behind the four functions COM looks for in a DLL.
 * Creating a class factory, registering and unregistering first pass through one start step, which
 * takes effect once per process and installs strings, windows, dialogs and message boxes.
 * Registering and unregistering build their class entries with the same helpers, so both work on
 * the same ids and names. The exported functions run this work inside guardBoundary; the unload
 * query is passed straight on.
 */
#include "control/KymorisOCXModule.h"

#include "control/KymorisOCXCtl.h"
#include "control/KymorisOCXLib.h"
#include "control/ControlModule.h"
#include "control/ModuleServices.h"
#include "settings/ControlStrings.h"
#include "control/KymorisOCXPropPage.h"
#include "control/qt/ControlModuleQt.h"
#include "control/qt/OcxWindowQt.h"
#include "control/qt/PropPageQt.h"
#include "dialogs/qt/QtOscDialogs.h"

#include "support/Support.h"

#include "platform/automation/Boundary.h"
#include "platform/qt/QtUiServices.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registration.h"

#include <mutex>

namespace kym {

namespace {

std::string modulePath()
{
    // Finds the module by the address of a function inside it, so that the registry gets this
    // DLL's path and not that of the program that loaded it.
    return modulePathOf(reinterpret_cast<const void*>(&kymorisOcxRegister));
}

ClassRegistration controlClass()
{
    return activeXControlClass(CLSID_KymorisOCX, GetResourceString(ctlres::ControlTypeName), kKymorisOCXProgId,
                               modulePath(), 1, LIBID_KYMORISOCXLib);
}

ClassRegistration propPageClass()
{
    ClassRegistration c;
    c.clsid = CLSID_KymorisOCXPropPage;
    c.typeName = GetResourceString(ctlres::PropPageTypeName);
    c.progId = kKymorisOCXPropPageProgId;
    c.modulePath = modulePath();
    // Fits the rule that the page is used on the GUI thread alone: COM marshals calls from other
    // apartments to it.
    c.threadingModel = "Apartment";
    return c;
}

TypeLibRegistration typeLib()
{
    TypeLibRegistration t;
    t.libid = LIBID_KYMORISOCXLib;
    t.version = "1.0";
    t.helpString = "KymorisOCX ActiveX Control module";
    t.helpFile = "KymorisOCX.hlp";
    t.modulePath = modulePath();
    return t;
}

} // namespace

void KymorisOCXModuleStart()
{
    static std::once_flag once;
    // Callers arriving during the first start wait until it has finished. Should it throw, the
    // flag stays unset and the next call tries again.
    std::call_once(once, [] {
        ControlModuleStart(); // the type names of the registration among the strings
        ModuleServices services = ControlModuleServicesQt();
        services.controlWindow = &MakeQtOcxWindow;
        services.pageWindow = &MakeQtPropPageWindow;
        services.dialogs = QtOscDialogsInstance();
        // A container that answers the boxes itself (a script, a headless tool) has installed
        // its services first; otherwise the user gets Qt's.
        if (!uiServicesInstalled()) {
            // Static, because the services keep a plain pointer to it beyond this function.
            static QtUiServices qtUi;
            services.ui = &qtUi;
        }
        InstallModuleServices(std::move(services));
    });
}

HRESULT kymorisOcxGetClassObject(const Guid& clsid, const Guid& iid, void** object)
{
    // The out pointer is cleared before anything else can fail, so a caller finds null beside an
    // error code.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    KymorisOCXModuleStart();
    // Compared after the start, since an object made by a factory relies on the installed
    // services.
    if (clsid == CLSID_KymorisOCX)
        return classFactoryFor<CKymorisOCXCtrl>(iid, object);
    if (clsid == CLSID_KymorisOCXPropPage)
        return classFactoryFor<CKymorisOCXPropPage>(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT kymorisOcxRegister()
{
    KymorisOCXModuleStart();
    return editRegistry(
        [](RegistryTree& tree) {
            registerTypeLib(tree, typeLib());
            registerClass(tree, controlClass());
            registerClass(tree, propPageClass());
            // Both categories get their description, under the US English locale 0x409, before the
            // control is marked as belonging to them.
            registerCategory(tree, CATID_SafeForScripting, 0x409, "Controls that are safely scriptable");
            registerCategory(tree, CATID_SafeForInitializing, 0x409,
                             "Controls safely initializable from persistent data");
            markImplemented(tree, CLSID_KymorisOCX, CATID_SafeForScripting);
            markImplemented(tree, CLSID_KymorisOCX, CATID_SafeForInitializing);
        },
        SELFREG_E_TYPELIB);
}

// The category marks stay, as registration left them.
HRESULT kymorisOcxUnregister()
{
    KymorisOCXModuleStart();
    return editRegistry(
        [](RegistryTree& tree) {
            // The version text must equal the one in typeLib(), or the registered entry is not the
            // one removed.
            unregisterTypeLib(tree, LIBID_KYMORISOCXLib, "1.0");
            unregisterClass(tree, controlClass());
            unregisterClass(tree, propPageClass());
        },
        SELFREG_E_TYPELIB);
}

} // namespace kym

extern "C" {

KYM_EXPORT kym::HRESULT DllGetClassObject(const kym::Guid& clsid, const kym::Guid& iid, void** object)
{
    return kym::guardBoundary("DllGetClassObject", "KymorisOCX",
                              [&] { return kym::kymorisOcxGetClassObject(clsid, iid, object); });
}

KYM_EXPORT kym::HRESULT DllCanUnloadNow()
{
    return kym::canUnloadNow();
}

KYM_EXPORT kym::HRESULT DllRegisterServer()
{
    return kym::guardBoundary("DllRegisterServer", "KymorisOCX", [] { return kym::kymorisOcxRegister(); });
}

KYM_EXPORT kym::HRESULT DllUnregisterServer()
{
    return kym::guardBoundary("DllUnregisterServer", "KymorisOCX", [] { return kym::kymorisOcxUnregister(); });
}

} // extern "C"
