// The ZuGraph3 module: its class factory (ZuGraphCtl3 only; tracks, the collection and user
// strings are made by the control) and the four exported entry points.
#include "chart/ZuGraph3Module.h"
#include "chart/ZuGraphCtl3.h"
#include "chart/qt/ChartPictureFile.h"
#include "chart/qt/GraphCtlWidget.h"

#include "platform/registry/ClassRegistry.h"

namespace kym {

namespace {

class ZuGraphCtl3Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IUnknown::iid && iid != IClassFactory::iid)
            return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The factory is a static object; its count only keeps the module loaded.
    std::uint32_t AddRef() override { return uint32_t(++moduleLockCount()); }
    // The result is the module-wide count, not one of the factory's own. Reaching 0 destroys
    // nothing here; it lets DllCanUnloadNow answer S_OK.
    std::uint32_t Release() override { return uint32_t(--moduleLockCount()); }

    HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return guardBoundary("CreateInstance", "ZuGraphCtl3", [&] {
            auto* control = new (std::nothrow) ZuGraphCtl3;
            if (!control)
                return E_OUTOFMEMORY;
            // This reference holds the new control while it is asked for iid. If the interface is
            // refused, Release drops the last reference and the control goes away; if it is
            // granted, the caller's reference keeps the control alive.
            control->AddRef();
            HRESULT hr = control->QueryInterface(iid, object);
            control->Release();
            return hr;
        });
    }
    // Locks share the counter with references to the factory, so an unbalanced unlock would let
    // the module unload while it is still in use.
    HRESULT LockServer(bool lock) override
    {
        if (lock)
            ++moduleLockCount();
        else
            --moduleLockCount();
        return S_OK;
    }
};

ZuGraphCtl3Factory g_factory;

} // namespace

HRESULT zuGraph3GetClassObject(const Guid& clsid, const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_ZuGraphCtl3)
        return CLASS_E_CLASSNOTAVAILABLE;
    // A function-local static runs its initializer once, even with concurrent first calls, and the
    // comma expression gives it the value true. It has to run before the factory is handed out:
    // without the window service a control's CreateControlWindow returns E_NOTIMPL, and without
    // the picture service SavePicture fails.
    static const bool windowing = (ZuGraphCtl3::installServices({&makeQtChartWindow, &writeChartPicture}), true);
    (void)windowing;
    return g_factory.QueryInterface(iid, object);
}

HRESULT zuGraph3CanUnloadNow()
{
    // S_FALSE is a success code too, so callers must compare with S_OK rather than test for
    // failure.
    return moduleLockCount() == 0 ? S_OK : S_FALSE;
}

} // namespace kym

extern "C" {

KYM_EXPORT kym::HRESULT DllGetClassObject(const kym::Guid& clsid, const kym::Guid& iid,
                                                                       void** object)
{
    return kym::guardBoundary("DllGetClassObject", "ZuGraph3",
                              [&] { return kym::zuGraph3GetClassObject(clsid, iid, object); });
}

KYM_EXPORT kym::HRESULT DllCanUnloadNow()
{
    return kym::zuGraph3CanUnloadNow();
}

KYM_EXPORT kym::HRESULT DllRegisterServer()
{
    return kym::guardBoundary("DllRegisterServer", "ZuGraph3", [] { return kym::zuGraph3Register(); });
}

KYM_EXPORT kym::HRESULT DllUnregisterServer()
{
    return kym::guardBoundary("DllUnregisterServer", "ZuGraph3", [] { return kym::zuGraph3Unregister(); });
}

} // extern "C"
