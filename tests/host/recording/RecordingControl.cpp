// A stand-in for the oscilloscope control: answers every DISPID, records each call, and
// can be activated in place in a container.
#include "RecordingControl.h"

#include "platform/qt/QtInPlace.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registration.h"

#include <QWidget>

using namespace kym;
using kym::test::RecordingLog;

namespace {

// The registration and DllGetClassObject must use the same id, or the host would find the module
// but get no class from it.
constexpr Guid CLSID_KymorisOCX = Guid::make("{0E91C99A-F1CE-4D03-B572-82AA6F6AD913}");
// Invoke treats these four ids specially; other properties are simply stored and answered back.
constexpr DISPID kDefinitionsFile = 17;
constexpr DISPID kOpenDefFile = 18;
constexpr DISPID kAcquisitionName = 44;
constexpr DISPID kAcquisitionUserData = 45;

// One log for all controls of the module, created on first use. It outlives the controls, so a
// test can still read it after the view is gone.
RecordingLog& log()
{
    static RecordingLog l;
    return l;
}

class RecordingControl final : public IDispatch, public IInPlaceControl {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        if (!object) return E_POINTER;
        // IUnknown is answered through the IDispatch base each time, so clients that compare
        // IUnknown pointers see one object.
        if (iid == IUnknown::iid || iid == IDispatch::iid)
            *object = static_cast<IDispatch*>(this);
        else if (iid == IInPlaceControl::iid)
            *object = static_cast<IInPlaceControl*>(this);
        else
            *object = nullptr;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override
    {
        // The count is kept in a local because the member no longer exists after the delete.
        const std::uint32_t n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override { *count = 0; return S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, const MemberTable**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const Guid&, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override
    {
        return DISP_E_UNKNOWNNAME;
    }

    // The call is recorded first and answered afterwards, so ids without a prepared answer are
    // noted too. The result is S_OK in every case; a get with nothing prepared answers an empty
    // variant.
    HRESULT Invoke(DISPID id, const Guid&, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, std::uint32_t*) override
    {
        RecordingLog& l = log();
        std::vector<Variant> args;
        // Automation passes arguments last first. Reading from the end restores call order: a call
        // (path, 2) arrives as {2, path}.
        for (std::uint32_t i = params ? params->cArgs : 0; i > 0; --i) args.emplace_back(params->rgvarg[i - 1]);
        test::RecordedCall call{id, flags, {}};
        // An empty variant gets its own mark, so that it differs from an empty string in the
        // record.
        for (const Variant& a : args) call.args.push_back(a.isEmpty() ? "<empty>" : a.toUtf8());
        l.calls.push_back(call);

        Variant r;
        // A call flagged as both method and property get is answered as a get, because this test
        // comes first.
        if (flags & DISPATCH_PROPERTYGET) {
            if (id == kAcquisitionName) {
                // A missing index becomes -1, which fails the range check below and answers an
                // empty string.
                const int i = args.empty() ? -1 : args[0].toInt32();
                r = Variant(i >= 0 && i < int(l.acquisitionNames.size()) ? l.acquisitionNames[i] : std::string());
            } else if (id == kAcquisitionUserData) {
                auto it = l.userData.find(args.empty() ? "" : args[0].toUtf8());
                r = Variant(std::int32_t(it == l.userData.end() ? -1 : it->second));
            } else if (auto it = l.properties.find(id); it != l.properties.end()) {
                r = it->second;
            }
        } else if (flags & DISPATCH_PROPERTYPUT) {
            // This property has a name as its index, so a put carries the name and then the value.
            // For the others the value is the last argument in call order.
            if (id == kAcquisitionUserData && args.size() == 2)
                l.userData[args[0].toUtf8()] = args[1].toInt32();
            else if (!args.empty())
                l.properties[id] = args.back();
        } else {
            // A successful opening makes property 17 answer the new path. With methodResult false,
            // or an empty path, the current file stays as it was.
            if (id == kOpenDefFile && !args.empty() && !args[0].toUtf8().empty() && l.methodResult)
                l.properties[kDefinitionsFile] = args[0];
            r = Variant(l.methodResult);
        }
        // The caller may not want a result. Otherwise its old value is freed first, and detach
        // hands over the new one so that `r` does not free it too.
        if (result) {
            VariantClear(result);
            *result = r.detach();
        }
        return S_OK;
    }

    HRESULT CreateControlWindow(WindowHandle parent, const Rect& rect) override
    {
        log().hasWindow = true;
        return m_window.create(parent, rect);
    }
    HRESULT GetControlWindow(WindowHandle* window) override { return m_window.window(window); }
    HRESULT SetObjectRects(const Rect& rect) override { return m_window.setRect(rect); }
    HRESULT DestroyControlWindow() override
    {
        log().hasWindow = false;
        return m_window.destroy();
    }

private:
    // Private, so that the object can only go through Release.
    ~RecordingControl() = default;
    // The count starts at zero; CreateInstance takes the first reference.
    std::atomic<std::uint32_t> m_refs{0};
    InPlaceWindow m_window{[](QWidget* parent) { return new QWidget(parent); }};
};

class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        *object = (iid == IUnknown::iid || iid == IClassFactory::iid) ? static_cast<IClassFactory*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // The factory is a static object that is never deleted, so its counts are constants.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, const Guid& iid, void** object) override
    {
        auto* c = new RecordingControl;
        // This reference keeps the control alive during the query. Releasing it leaves the
        // caller's reference, or deletes the control if the interface was refused.
        c->AddRef();
        const HRESULT hr = c->QueryInterface(iid, object);
        c->Release();
        return hr;
    }
    HRESULT LockServer(bool) override { return S_OK; }
};

// Registering and unregistering both use this description, so they refer to the same class.
ClassRegistration registration()
{
    ClassRegistration c;
    c.clsid = CLSID_KymorisOCX;
    c.typeName = "Recording stand-in of the oscilloscope control";
    c.progId = "KYMORISOCX.KymorisOCXCtrl.1";
    // The address of a function in this module identifies the module whose path is registered.
    c.modulePath = modulePathOf(reinterpret_cast<const void*>(&log));
    c.control = true;
    return c;
}

} // namespace

extern "C" {

KYM_EXPORT HRESULT DllGetClassObject(const Guid& clsid, const Guid& iid, void** object)
{
    static Factory factory;
    *object = nullptr;
    return clsid == CLSID_KymorisOCX ? factory.QueryInterface(iid, object) : CLASS_E_CLASSNOTAVAILABLE;
}
// S_FALSE asks for the module to stay loaded, which keeps the log pointer handed out below valid.
KYM_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }
KYM_EXPORT HRESULT DllRegisterServer()
{
    return editRegistry([](RegistryTree& tree) { registerClass(tree, registration()); });
}
KYM_EXPORT HRESULT DllUnregisterServer()
{
    return editRegistry([](RegistryTree& tree) { unregisterClass(tree, registration()); });
}
KYM_EXPORT RecordingLog* kymRecordingLog() { return &log(); }

} // extern "C"
