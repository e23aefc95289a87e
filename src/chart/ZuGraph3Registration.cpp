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
    return editRegistry([](RegistryTree& tree) {
        registerTypeLib(tree, typeLib());
        registerClass(tree, controlClass());
    });
}

HRESULT zuGraph3Unregister()
{
    return editRegistry([](RegistryTree& tree) {
        unregisterClass(tree, controlClass());
        unregisterTypeLib(tree, LIBID_ZUGRAPH3Lib, "1.0");
    });
}

} // namespace kym
