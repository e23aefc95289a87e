// The test control as a module that registers itself, so tests can create it by ProgID.
#include "tests/platform/qt/TestControl.h"

#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registration.h"

namespace {

// Built afresh for registering and for unregistering, so that both work from the same ids and
// names.
kym::ClassRegistration registration()
{
    kym::ClassRegistration c;
    c.clsid = kym::test::CLSID_TestControl;
    c.typeName = "Kymoris test control";
    c.progId = kym::test::kTestControlProgId;
    c.versionIndependentProgId = "Kymoris.TestControl";
    // The address of a function in this module identifies the file to record, wherever the module
    // was loaded from.
    c.modulePath = kym::modulePathOf(reinterpret_cast<const void*>(&registration));
    c.control = true;
    c.programmable = true;
    return c;
}

} // namespace

extern "C" {

KYM_EXPORT kym::HRESULT DllGetClassObject(const kym::Guid& clsid, const kym::Guid& iid, void** object)
{
    return kym::guardBoundary("DllGetClassObject", nullptr, [&]() -> kym::HRESULT {
        // The result is set to null before the class id is compared, so a caller asking for an
        // unknown class gets null along with CLASS_E_CLASSNOTAVAILABLE. A null object pointer has
        // to be turned away before that store.
        if (!object)
            return kym::E_POINTER;
        *object = nullptr;
        if (clsid == kym::test::CLSID_TestControl)
            return kym::classFactoryFor<kym::test::TestControl>(iid, object);
        return kym::CLASS_E_CLASSNOTAVAILABLE;
    });
}

KYM_EXPORT kym::HRESULT DllCanUnloadNow()
{
    return kym::canUnloadNow();
}

KYM_EXPORT kym::HRESULT DllRegisterServer()
{
    return kym::guardBoundary("DllRegisterServer", nullptr, [] {
        return kym::editRegistry([](kym::RegistryTree& tree) { kym::registerClass(tree, registration()); });
    });
}

KYM_EXPORT kym::HRESULT DllUnregisterServer()
{
    return kym::guardBoundary("DllUnregisterServer", nullptr, [] {
        return kym::editRegistry([](kym::RegistryTree& tree) { kym::unregisterClass(tree, registration()); });
    });
}

}
