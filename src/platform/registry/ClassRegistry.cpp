/*
 * Finds a class in the registry, loads the module that implements it and asks that module for
 * objects. createInstance() turns a ProgID or a CLSID text into a Guid, CoCreateInstance() gets
 * the class factory through CoGetClassObject(), and the factory makes the object. Loaded modules
 * are shared by all threads under one lock, while the text of the last error is kept per thread.
 */
#include "platform/registry/ClassRegistry.h"

#include <dlfcn.h>
#include <map>
#include <mutex>

#include "platform/registry/Registration.h"

namespace kym {

namespace {

thread_local std::string t_moduleError;

struct ModuleCache {
    std::mutex lock;
    // Nothing here closes a handle, so code and function pointers taken from a module stay valid.
    std::map<std::string, void*> handles; // loaded modules stay loaded for the process
};

ModuleCache& cache()
{
    static ModuleCache c;
    return c;
}

} // namespace

std::string lastModuleError() { return t_moduleError; }

namespace {

bool moduleLoaded(const std::string& path)
{
    ModuleCache& c = cache();
    std::lock_guard guard(c.lock);
    return c.handles.count(path) != 0;
}

// The module's handle, loading it on first use; null with t_moduleError set.
void* loadModule(const std::string& path)
{
    ModuleCache& c = cache();
    std::lock_guard guard(c.lock);
    if (const auto it = c.handles.find(path); it != c.handles.end()) return it->second;
    // RTLD_NOW makes unresolved symbols fail here instead of at some later call; RTLD_LOCAL keeps
    // modules that all export DllGetClassObject from clashing.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when read, so it is called once and the result kept.
        const char* why = ::dlerror();
        t_moduleError = why ? why : path + ": cannot load";
        return nullptr;
    }
    c.handles[path] = handle;
    return handle;
}

} // namespace

void* moduleEntryPoint(const std::string& path, const char* name)
{
    void* handle = loadModule(path);
    if (!handle) return nullptr;
    void* entry = ::dlsym(handle, name);
    // The message is written only on failure, so lastModuleError() has meaning only after a null
    // return.
    if (!entry) t_moduleError = path + ": no entry point " + name;
    return entry;
}

HRESULT CoGetClassObject(const Guid& clsid, std::uint32_t context, const Guid& iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    const std::string registry = registryPath();
    std::string why;
    if (!registryIsTrusted(registry, &why)) {
        t_moduleError = why;
        return E_ACCESSDENIED;
    }
    // The registry is read anew on each call, so a class registered while the process runs is
    // found without a restart.
    RegistryTree tree;
    if (!tree.load(registry)) {
        t_moduleError = tree.error();
        return REGDB_E_CLASSNOTREG;
    }
    const auto path = inprocServer(tree, clsid);
    if (!path) return REGDB_E_CLASSNOTREG;
    // Drops the message of an earlier call, so that a failure reported by the module itself does
    // not appear with an old text.
    t_moduleError.clear();
    // A bare name would be looked up along the library search path, not where it was registered.
    if (path->front() != '/') {
        t_moduleError = *path + ": a module is registered by its absolute path";
        return CO_E_DLLNOTFOUND;
    }
    // The file is checked before its first load, because dlopen() already runs the module's
    // initialisers.
    if (!moduleLoaded(*path) && !moduleIsTrusted(*path, &why)) {
        t_moduleError = why;
        return E_ACCESSDENIED;
    }
    void* handle = loadModule(*path);
    if (!handle) return CO_E_DLLNOTFOUND;
    auto get = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    if (!get) {
        t_moduleError = *path + ": no entry point DllGetClassObject";
        return CO_E_ERRORINDLL;
    }
    return get(clsid, iid, object);
}

HRESULT CoCreateInstance(const Guid& clsid, IUnknown* outer, std::uint32_t context, const Guid& iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    const HRESULT hr = CoGetClassObject(clsid, context, IClassFactory::iid, factory.putVoid());
    if (FAILED(hr)) return hr;
    // Covers a module that reports success but hands back no factory.
    if (!factory) return E_NOINTERFACE;
    // The ComPtr lets the factory go on return; the new object does not depend on this reference.
    return factory->CreateInstance(outer, iid, object);
}

HRESULT CLSIDFromProgID(std::string_view progId, Guid* clsid)
{
    if (!clsid) return E_POINTER;
    *clsid = GUID_NULL;
    RegistryTree tree;
    if (!tree.load(registryPath())) return REGDB_E_CLASSNOTREG;
    const auto id = clsidFromProgId(tree, progId);
    if (!id) return REGDB_E_CLASSNOTREG;
    *clsid = *id;
    return S_OK;
}

HRESULT createInstance(std::string_view progIdOrClsid, const Guid& iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    Guid clsid;
    // A text that parses as a Guid is taken as the CLSID and not looked up as a ProgID.
    if (const auto g = Guid::parse(progIdOrClsid)) {
        clsid = *g;
    } else {
        const HRESULT hr = CLSIDFromProgID(progIdOrClsid, &clsid);
        if (FAILED(hr)) return hr;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

} // namespace kym
