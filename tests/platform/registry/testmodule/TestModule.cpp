// A module built only for the tests: registers itself, hands out TestObject, fires events.
#include <algorithm>
#include <memory>

#include "TestObject.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registration.h"
#include "platform/ui/InPlace.h"
#include "platform/ui/MessageWindow.h"
#include "qt/TestObjectWindow.h"

using namespace kym;

namespace testmodule {

// Scriptable object whose properties, array arguments, events and in-place window give the tests
// something to call. DispatchImpl carries the main interface, and queryInterfaceExtra adds the two
// others. MessageHandler is a private base because only the object's own message window needs it,
// to deliver the timer behind FireLater.
class TestObject final : public DispatchImpl<ITestObject>,
                         public ConnectionPointContainerImpl,
                         public IInPlaceControl,
                         private MessageHandler {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<ITestObject>)

    HRESULT get_Count(std::int32_t* v) override { *v = m_count; return S_OK; }
    HRESULT put_Count(std::int32_t v) override { m_count = v; return S_OK; }
    HRESULT get_Name(BSTR* v) override { *v = m_name.copy(); return S_OK; }
    HRESULT put_Name(BSTR v) override { m_name = Bstr(v); return S_OK; }
    HRESULT get_Ratio(double* v) override { *v = m_ratio; return S_OK; }
    HRESULT put_Ratio(double v) override { m_ratio = v; return S_OK; }
    // Stores into the same field as put_Count, so a preset of 5 is read back through get_Count.
    HRESULT put_Preset(std::int32_t v) override { m_count = v; return S_OK; }
    HRESULT get_Enabled(VARIANT_BOOL* v) override { *v = m_enabled; return S_OK; }
    // Any nonzero input is stored as VARIANT_TRUE, so get_Enabled hands out just the two standard
    // values even after a caller passed 1.
    HRESULT put_Enabled(VARIANT_BOOL v) override { m_enabled = v ? VARIANT_TRUE : VARIANT_FALSE; return S_OK; }
    HRESULT get_Item(std::int32_t i, double* v) override
    {
        // Valid indexes are 0 to 7. For -1 or 8 the call fails before the output is written.
        if (i < 0 || i >= kItems) return E_INVALIDARG;
        *v = m_items[i];
        return S_OK;
    }
    HRESULT put_Item(std::int32_t i, double v) override
    {
        if (i < 0 || i >= kItems) return E_INVALIDARG;
        m_items[i] = v;
        return S_OK;
    }
    HRESULT get_ItemCount(std::int32_t* v) override { *v = kItems; return S_OK; }
    HRESULT get_Peer(IDispatch** v) override { return m_peer.copyTo(v); }
    HRESULT putref_Peer(IDispatch* v) override { m_peer = ComPtr<IDispatch>(v); return S_OK; }
    HRESULT get_Values(VARIANT* v) override { return VariantCopy(v, &m_values); }
    HRESULT put_Values(VARIANT v) override { return VariantCopy(&m_values, &v); }
    HRESULT Add(double a, std::int16_t b, double* r) override { *r = a + b; return S_OK; }
    HRESULT Divide(std::int32_t a, std::int32_t b, std::int32_t* q, std::int32_t* r) override
    {
        // Tested before the division, so on a zero divisor neither output is written. Otherwise
        // the quotient is cut toward zero: -7 by 2 gives -3 and remainder -1.
        if (b == 0) return DISP_E_OVERFLOW;
        *q = a / b;
        *r = a % b;
        return S_OK;
    }
    HRESULT Describe(VARIANT v, BSTR* r) override
    {
        const Variant copy(v);
        std::string s = varTypeName(v.vt);
        HRESULT hr = S_OK;
        const std::string value = copy.toUtf8(&hr);
        // A value that has no text form is not an error here: the result is then the type name
        // alone, and the call still returns S_OK.
        if (SUCCEEDED(hr) && !value.empty()) s += " " + value;
        *r = Bstr::fromBytes(s).detach();
        return S_OK;
    }
    HRESULT Fire(std::int32_t code, BSTR text) override
    {
        m_events.fire(1, {code, Bstr(text)});
        return S_OK;
    }
    HRESULT FireLater(std::int32_t code, std::int32_t ms) override
    {
        if (ms < 0) return E_INVALIDARG;
        // The window is made on the first call that needs it and kept for later ones. Timer id and
        // code exist once per object, so a second call before the tick overwrites the code that
        // the event will carry.
        if (!m_window) m_window = makeMessageWindow(this);
        if (!m_window) return E_FAIL;
        m_laterCode = code;
        return m_window->setTimer(1, unsigned(ms)) ? S_OK : E_FAIL;
    }
    HRESULT CreateChild(IDispatch** r) override
    {
        auto child = makeObject<TestObject>();
        child->m_count = m_count + 1;
        // The caller's reference comes from this QueryInterface, apart from the one the local
        // variable holds. The child's count is one above its parent's, so 4 here gives a child
        // with 5.
        return child->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(r));
    }
    // Hands the caller's number back as the call's own result, so a test can produce the failure
    // it wants; 0 comes back as S_OK.
    HRESULT Fail(std::int32_t code) override { return HRESULT(code); }
    HRESULT Sum(SAFEARRAY* values, double* r) override
    {
        std::vector<double> d;
        // The array still belongs to the caller. The wrapper takes it over only to read it, and
        // the detach below gives it up again, so that the wrapper's destructor does not free it.
        SafeArray borrowed = SafeArray::adopt(values);
        const HRESULT hr = borrowed.toDoubles(d);
        (void)borrowed.detach();
        *r = 0;
        for (double x : d) *r += x;
        return hr;
    }

    // Both results start from the first item instead of 0; with items all between 3 and 5, a start
    // at 0 would report a low of 0.
    HRESULT get_Span(double* low, double* high) override
    {
        *low = *high = m_items[0];
        for (double x : m_items) {
            *low = std::min(*low, x);
            *high = std::max(*high, x);
        }
        return S_OK;
    }

    HRESULT CreateControlWindow(WindowHandle parent, const Rect& rect) override { return m_inPlace->create(parent, rect); }
    HRESULT GetControlWindow(WindowHandle* window) override { return m_inPlace->window(window); }
    HRESULT SetObjectRects(const Rect& rect) override { return m_inPlace->setRect(rect); }
    HRESULT DestroyControlWindow() override { return m_inPlace->destroy(); }

private:
    static constexpr std::int32_t kItems = 8;

    // Each interface base sits at its own address inside the object, so the cast to that base must
    // come before the conversion to void*. Returning plain this would hand out a pointer to the
    // wrong method table.
    void* queryInterfaceExtra(const Guid& iid) override
    {
        if (iid == IConnectionPointContainer::iid) return static_cast<IConnectionPointContainer*>(this);
        if (iid == IInPlaceControl::iid) return static_cast<IInPlaceControl*>(this);
        return nullptr;
    }

    void onTimer(unsigned id) override
    {
        // Stopping the timer first makes the event fire once. It also has to precede the event,
        // since a handler may call FireLater again, and a later kill would stop that new timer,
        // which has the same id.
        m_window->killTimer(id);
        m_events.fire(2, {m_laterCode});
    }

    std::int32_t m_count = 0;
    Bstr m_name{u"test"};
    double m_ratio = 1.5;
    VARIANT_BOOL m_enabled = VARIANT_TRUE;
    double m_items[kItems] = {};
    ComPtr<IDispatch> m_peer;
    Variant m_values;
    std::int32_t m_laterCode = 0;
    // Null until the first valid FireLater call.
    std::unique_ptr<MessageWindow> m_window;
    std::unique_ptr<TestObjectWindow> m_inPlace = makeTestObjectWindow();
    ConnectionPoint m_events{*this, ITestObjectEvents::memberTable()};
};

namespace {

// Registering and unregistering both take their classes from this list, so an entry added here is
// also removed again.
std::vector<ClassRegistration> classes(const std::string& module)
{
    ClassRegistration object;
    object.clsid = CLSID_TestObject;
    object.typeName = "TestObject Class";
    object.progId = kProgId;
    object.versionIndependentProgId = kVersionIndependentProgId;
    object.modulePath = module;
    object.toolboxBitmap = 101;
    object.miscStatus = "0";
    object.miscStatusAspects = {{"1", "131473"}};
    object.programmable = object.control = object.insertable = true;
    object.typeLib = LIBID_TestLib;
    object.version = "1.0";

    // This class is registered like the other, but DllGetClassObject has no factory for it and
    // answers CLASS_E_CLASSNOTAVAILABLE, which lets tests reach that failure through a registered
    // class.
    ClassRegistration noFactory;
    noFactory.clsid = CLSID_TestNoFactory;
    noFactory.typeName = "TestNoFactory Class";
    noFactory.progId = kNoFactoryProgId;
    noFactory.modulePath = module;
    noFactory.programmable = true;
    noFactory.typeLib = LIBID_TestLib;
    return {object, noFactory};
}

// Any address inside this binary would do to find its path. The function has internal linkage, so
// its address cannot resolve to a symbol of the same name in another module.
std::string thisModule() { return modulePathOf(reinterpret_cast<const void*>(&classes)); }

} // namespace

} // namespace testmodule

using namespace testmodule;

extern "C" KYM_EXPORT HRESULT DllGetClassObject(const Guid& clsid, const Guid& iid, void** object)
{
    return kym::guardBoundary("DllGetClassObject", nullptr, [&]() -> kym::HRESULT {
        if (!object) return E_POINTER;
        *object = nullptr;
        // The output is already null at this point, so a caller asking for an unknown class does
        // not keep a stale pointer.
        if (clsid == CLSID_TestObject) return classFactoryFor<TestObject>(iid, object);
        return CLASS_E_CLASSNOTAVAILABLE;
    });
}

extern "C" KYM_EXPORT HRESULT DllCanUnloadNow() { return canUnloadNow(); }

extern "C" KYM_EXPORT HRESULT DllRegisterServer()
{
    return kym::guardBoundary("DllRegisterServer", nullptr, []() -> kym::HRESULT {
        return editRegistry([](RegistryTree& tree) {
            const std::string module = thisModule();
            TypeLibRegistration lib;
            lib.libid = LIBID_TestLib;
            lib.helpString = "Kymoris test module 1.0 Type Library";
            lib.modulePath = module;
            registerTypeLib(tree, lib);
            for (const ClassRegistration& c : classes(module)) registerClass(tree, c);
            registerCategory(tree, CATID_SafeForScripting, 0x409, "Controls that are safely scriptable");
            // Only TestObject gets the mark, and DllUnregisterServer has to take it off again by
            // the same pair of ids.
            markImplemented(tree, CLSID_TestObject, CATID_SafeForScripting);
        });
    });
}

extern "C" KYM_EXPORT HRESULT DllUnregisterServer()
{
    return kym::guardBoundary("DllUnregisterServer", nullptr, []() -> kym::HRESULT {
        return editRegistry([](RegistryTree& tree) {
            unregisterTypeLib(tree, LIBID_TestLib, "1.0");
            // The category mark goes first so the class key can go with the rest; the category
            // itself is shared with other classes and stays.
            unmarkImplemented(tree, CLSID_TestObject, CATID_SafeForScripting);
            for (const ClassRegistration& c : classes(thisModule())) unregisterClass(tree, c);
        });
    });
}
