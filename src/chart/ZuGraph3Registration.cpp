// Self-registration of the ZuGraph3 module: the control class with its ProgIDs and the type
// library. Tracks, the collection and user strings have no class factory and are not
// registered.
#include "chart/ZuGraph3Lib.h"
#include "chart/ZuGraph3Module.h"

#include "platform/registry/Registration.h"

namespace kym {

namespace {

std::string modulePath()
{
    return modulePathOf(reinterpret_cast<const void*>(&zuGraph3Register));
}

ClassRegistration controlClass()
{
    ClassRegistration c = activeXControlClass(CLSID_ZuGraphCtl3, "ZuGraphCtl3 Class", "ZuGraph3.ZuGraphCtl3.1",
                                              modulePath(), 101, LIBID_ZUGRAPH3Lib);
    c.versionIndependentProgId = "ZuGraph3.ZuGraphCtl3";
    return c;
}

TypeLibRegistration typeLib()
{
    TypeLibRegistration t;
    t.libid = LIBID_ZUGRAPH3Lib;
    t.version = "1.0";
    t.helpString = "ZuGraph3 1.0 Type Library";
    t.modulePath = modulePath();
    return t;
}

} // namespace

HRESULT zuGraph3Register()
{
    RegistryEditor editor;
    if (!editor.ok())
        return SELFREG_E_CLASS;
    registerTypeLib(editor.tree(), typeLib());
    registerClass(editor.tree(), controlClass());
    return editor.commit() ? S_OK : SELFREG_E_CLASS;
}

HRESULT zuGraph3Unregister()
{
    RegistryEditor editor;
    if (!editor.ok())
        return SELFREG_E_CLASS;
    unregisterClass(editor.tree(), controlClass());
    unregisterTypeLib(editor.tree(), LIBID_ZUGRAPH3Lib, "1.0");
    return editor.commit() ? S_OK : SELFREG_E_CLASS;
}

} // namespace kym
