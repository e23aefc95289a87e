// Creating objects by class id or ProgID: the registry names the module, which is loaded
// once per process (dlopen, never unloaded) and asked for its class factory. Modules export
// the four entry points below as extern "C", each body inside guardBoundary (Boundary.h)
// so that nothing it throws reaches the loader. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/Boundary.h"
#include "platform/automation/MemberTable.h"
#include "platform/automation/Unknown.h"

#define KYM_EXPORT __attribute__((visibility("default")))

namespace kym {

inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;

// Entry points of a module ("DllGetClassObject", ...).
using DllGetClassObjectFn = HRESULT (*)(const Guid& clsid, const Guid& iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// REGDB_E_CLASSNOTREG when the class (or its module path) is not registered,
// E_ACCESSDENIED when others could have written the registry file (registryIsTrusted) or
// the module (moduleIsTrusted), with the reason in lastModuleError(),
// CO_E_DLLNOTFOUND when the module path is not absolute or the module does not load,
// CO_E_ERRORINDLL when it lacks DllGetClassObject, and what the module answers otherwise
// (CLASS_E_CLASSNOTAVAILABLE).
HRESULT CoGetClassObject(const Guid& clsid, std::uint32_t context, const Guid& iid, void** object);
HRESULT CoCreateInstance(const Guid& clsid, IUnknown* outer, std::uint32_t context, const Guid& iid, void** object);
// REGDB_E_CLASSNOTREG for a ProgID nobody registered.
HRESULT CLSIDFromProgID(std::string_view progId, Guid* clsid);
// A registry-form class id or a ProgID.
HRESULT createInstance(std::string_view progIdOrClsid, const Guid& iid, void** object);

template <class T>
ComPtr<T> createInstance(std::string_view progIdOrClsid, HRESULT* hr = nullptr)
{
    ComPtr<T> p;
    const HRESULT r = createInstance(progIdOrClsid, T::iid, p.putVoid());
    if (hr) *hr = r;
    return p;
}

// The loader's message for the last module that failed to load on this thread.
std::string lastModuleError();

// Loads a module (once per process) and finds an entry point; null with lastModuleError().
void* moduleEntryPoint(const std::string& path, const char* name);

// The class factory of a module for class T (created with makeObject<T>(); T's default
// interface must answer iid). The factory is static: its reference count does not matter.
template <class T>
class ClassFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = (iid == IUnknown::iid || iid == IClassFactory::iid) ? static_cast<IClassFactory*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return guardBoundary("CreateInstance", nullptr, [&] {
            ComPtr<T> obj = makeObject<T>();
            if (!obj) return E_OUTOFMEMORY;
            return obj->QueryInterface(iid, object);
        });
    }
    HRESULT LockServer(bool lock) override
    {
        lock ? ++moduleLockCount() : --moduleLockCount();
        return S_OK;
    }
};

// For DllGetClassObject: `if (clsid == CLSID_X) return classFactoryFor<X>(iid, object);`
template <class T>
HRESULT classFactoryFor(const Guid& iid, void** object)
{
    static ClassFactory<T> factory;
    return factory.QueryInterface(iid, object);
}

// For DllCanUnloadNow.
inline HRESULT canUnloadNow() { return moduleLockCount() == 0 ? S_OK : S_FALSE; }

} // namespace kym
