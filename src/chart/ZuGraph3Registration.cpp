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
    ClassRegistration c;
    c.clsid = CLSID_ZuGraphCtl3;
    c.typeName = "ZuGraphCtl3 Class";
    c.progId = "ZuGraph3.ZuGraphCtl3.1";
    c.versionIndependentProgId = "ZuGraph3.ZuGraphCtl3";
    c.modulePath = modulePath();
    c.threadingModel = "Apartment";
    c.toolboxBitmap = 101;
    c.miscStatus = "0";
    // recompose on resize, can't link inside, inside-out, activate when visible, set
    // client site first
    c.miscStatusAspects = {{"1", "131473"}};
    c.programmable = true;
    c.control = true;
    c.insertable = true;
    c.typeLib = LIBID_ZUGRAPH3Lib;
    c.version = "1.0";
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
