// Member tables: an interface is declared once, as a list of members (DISPID, name, kind,
// type, parameters), and yields both the C++ abstract interface and the late-bound Invoke /
// GetIDsOfNames that unpack, coerce and check arguments. Objects are apartment-bound;
// reference counts are atomic. No exception crosses Invoke.
//
// Declaring an interface (in a header both sides can include):
//
//   #define ITRACK3_MEMBERS(X)   (a line-continued macro; backslashes left out here)
//       X(PROPERTY, 1, Color, kym::OLE_COLOR, ())                 /* get/put */
//       X(PROPGET, 2, Name, kym::BSTR, ())                        /* get only */
//       X(PROPERTY, 3, Value, double, (std::int32_t index))       /* indexed */
//       X(METHOD, 4, AddValues, void, (kym::VARIANT values, kym::VARIANT times))
//       X(METHOD, 5, Find, kym::IDispatch*, (kym::BSTR name))     /* with result */
//       X(METHOD, 6, MapPixelToTime, void, (std::int32_t px, double* t)) /* out */
//   KYM_DISPATCH_INTERFACE(ITrack3, kym::IDispatch, "{3AB443ED-6BD7-4FA9-A9B9-83AAC42C8A5A}",
//                          ITRACK3_MEMBERS);
//
// This declares `struct ITrack3 : kym::IDispatch` with, in exactly the listed order (each
// property's get before its put), the pure virtual functions
//
//   HRESULT get_Color(OLE_COLOR* value);   HRESULT put_Color(OLE_COLOR value);
//   HRESULT get_Name(BSTR* value);
//   HRESULT get_Value(std::int32_t index, double* value);
//   HRESULT put_Value(std::int32_t index, double value);
//   HRESULT AddValues(VARIANT values, VARIANT times);
//   HRESULT Find(BSTR name, IDispatch** result);
//   HRESULT MapPixelToTime(std::int32_t px, double* t);
//
// plus `ITrack3::iid` and `ITrack3::memberTable()`. Kinds: PROPERTY (get and put), PROPGET,
// PROPPUT, PROPPUTREF (put_/putref_ only) and METHOD (type void for no result). Parameter
// types: std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t (int),
// std::uint32_t (OLE_COLOR), float, double, bool, VARIANT_BOOL, BSTR, VARIANT (or const
// VARIANT&), SAFEARRAY*, and pointers to interfaces (IDispatch*, ITrack3*, IUnknown*). A
// pointer to any of these (double*, BSTR*, VARIANT*, IDispatch**) is an out parameter;
// callers pass it by reference. Strings, interfaces and arrays handed out through a result
// or out parameter belong to the caller; those passed in are borrowed.
//
// Implementing it:
//
//   class Track3 : public kym::DispatchImpl<ITrack3> {
//   public:
//       HRESULT get_Color(kym::OLE_COLOR* v) override { *v = m_color; return kym::S_OK; }
//       ...
//   };
//   kym::ComPtr<Track3> t = kym::makeObject<Track3>();
//
// DispatchImpl answers QueryInterface for IUnknown, IDispatch and the interface (and its
// member-table bases); override queryInterfaceExtra to answer more. A class that also
// inherits other interfaces (IConnectionPointContainer, ...) puts
// KYM_IUNKNOWN_FORWARD(kym::DispatchImpl<ITrack3>) in its public section.
//
// Invoke: DISPATCH_METHOD calls a method, DISPATCH_PROPERTYGET a get, DISPATCH_PROPERTYPUT a
// put and DISPATCH_PROPERTYPUTREF a putref; a DISPID without a member of the asked kind gives
// DISP_E_MEMBERNOTFOUND, a wrong argument count DISP_E_BADPARAMCOUNT, an argument that does
// not convert to its declared type DISP_E_TYPEMISMATCH (or DISP_E_OVERFLOW), an omitted
// argument (Variant::missing()) for a parameter that is not a VARIANT
// DISP_E_PARAMNOTOPTIONAL. A member that throws gives E_OUTOFMEMORY for std::bad_alloc and
// E_FAIL for anything else, reported through the boundary's fault hook (Boundary.h).
#pragma once

#include <array>
#include <atomic>
#include <new>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/automation/Dispatch.h"
#include "platform/automation/SafeArray.h"

namespace kym {

enum class MemberKind : std::uint8_t { Method, PropertyGet, PropertyPut, PropertyPutRef };

struct ParamInfo {
    VARTYPE vt = VT_EMPTY; // VT_VARIANT: any value; VT_ARRAY: an array of any element type
    bool out = false;      // passed by reference, receives a value
};

using MemberInvoker = HRESULT (*)(IDispatch* self, DISPPARAMS* params, VARIANT* result, std::uint32_t* argErr);

struct MemberEntry {
    DISPID dispid = DISPID_UNKNOWN;
    const char* name = nullptr;
    MemberKind kind = MemberKind::Method;
    VARTYPE result = VT_EMPTY;         // VT_EMPTY: no result
    std::span<const ParamInfo> params; // call order; for a put the last one is the value
    MemberInvoker invoke = nullptr;
};

struct MemberTable {
    Guid iid;
    const char* interfaceName = nullptr;
    std::span<const MemberEntry> entries; // declared order
    const MemberTable* base = nullptr;    // searched after entries

    const MemberEntry* find(DISPID id, MemberKind kind) const;
    // The first member of any kind with this name, compared without regard to case.
    const MemberEntry* findName(std::u16string_view name) const;
    const MemberEntry* findName(std::string_view name) const;
    bool has(DISPID id) const;
};

HRESULT dispatchGetIDsOfNames(const MemberTable& table, const OLECHAR* const* names, std::uint32_t count, DISPID* ids);
HRESULT dispatchInvoke(const MemberTable& table, IDispatch* self, DISPID id, std::uint16_t flags, DISPPARAMS* params,
                       VARIANT* result, std::uint32_t* argErr);

// Live objects and server locks of the module this header is compiled into (a module built
// with hidden visibility has its own); DllCanUnloadNow answers from it.
inline std::atomic<long>& moduleLockCount()
{
    static std::atomic<long> count{0};
    return count;
}

namespace detail {

template <class T>
inline constexpr bool isInterfacePtr = std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>> &&
                                       std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>;

template <class T, class = void>
struct Value; // a type crossing Invoke: its VARTYPE and how it sits in a VARIANT

#define KYM_MT_SCALAR(T, V, field)                          \
    template <>                                             \
    struct Value<T> {                                       \
        static constexpr VARTYPE vt = V;                    \
        static constexpr bool owning = false;               \
        static T read(const VARIANT& v) { return v.field; } \
        static void write(VARIANT& v, T x)                  \
        {                                                   \
            v.vt = V;                                       \
            v.field = x;                                    \
        }                                                   \
        static void drop(T&) {}                             \
    };
KYM_MT_SCALAR(std::int8_t, VT_I1, cVal)
KYM_MT_SCALAR(std::uint8_t, VT_UI1, bVal)
KYM_MT_SCALAR(std::int16_t, VT_I2, iVal)
KYM_MT_SCALAR(std::uint16_t, VT_UI2, uiVal)
KYM_MT_SCALAR(std::int32_t, VT_I4, lVal)
KYM_MT_SCALAR(std::uint32_t, VT_UI4, ulVal)
KYM_MT_SCALAR(float, VT_R4, fltVal)
KYM_MT_SCALAR(double, VT_R8, dblVal)
KYM_MT_SCALAR(VARIANT_BOOL, VT_BOOL, boolVal)
#undef KYM_MT_SCALAR

template <>
struct Value<bool> {
    static constexpr VARTYPE vt = VT_BOOL;
    static constexpr bool owning = false;
    static bool read(const VARIANT& v) { return v.boolVal != 0; }
    static void write(VARIANT& v, bool x)
    {
        v.vt = VT_BOOL;
        v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
    }
    static void drop(bool&) {}
};

template <>
struct Value<BSTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static constexpr bool owning = true;
    static BSTR read(const VARIANT& v) { return v.bstrVal; }
    static void write(VARIANT& v, BSTR x)
    {
        v.vt = VT_BSTR;
        v.bstrVal = x;
    }
    static void drop(BSTR& x) { SysFreeString(std::exchange(x, nullptr)); }
};

template <>
struct Value<VARIANT> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static constexpr bool owning = true;
    static VARIANT read(const VARIANT& v) { return v; }
    static void write(VARIANT& v, VARIANT x) { v = x; }
    static void drop(VARIANT& x) { VariantClear(&x); }
};

template <>
struct Value<SAFEARRAY*> {
    static constexpr VARTYPE vt = VT_ARRAY;
    static constexpr bool owning = true;
    static SAFEARRAY* read(const VARIANT& v) { return v.parray; }
    static void write(VARIANT& v, SAFEARRAY* x)
    {
        if (!x) return; // a null array is no value
        v.vt = VARTYPE(VT_ARRAY | x->vt);
        v.parray = x;
    }
    static void drop(SAFEARRAY*& x)
    {
        if (x) SafeArrayDestroy(std::exchange(x, nullptr));
    }
};

template <class T>
struct Value<T, std::enable_if_t<isInterfacePtr<T>>> {
    using K = std::remove_pointer_t<T>;
    static constexpr bool isDispatch = std::is_base_of_v<IDispatch, K>;
    static constexpr VARTYPE vt = isDispatch ? VT_DISPATCH : VT_UNKNOWN;
    static constexpr bool owning = true;
    static void write(VARIANT& v, T x)
    {
        v.vt = vt;
        if constexpr (isDispatch)
            v.pdispVal = x;
        else
            v.punkVal = x;
    }
    static void drop(T& x)
    {
        if (x) std::exchange(x, nullptr)->Release();
    }
};

inline bool isMissing(const VARIANT& a) { return a.vt == VT_ERROR && a.scode == DISP_E_PARAMNOTFOUND; }

// Writes value into what a by-reference argument points at, converting it to the pointed
// type; value is consumed.
HRESULT storeByRef(VARIANT& target, Variant& value);
// The value a by-reference argument points at (or the argument itself), borrowed.
const VARIANT& deref(const VARIANT& a);

// Holders: one per parameter, alive across the call.
template <class P, class = void>
struct In {
    static constexpr bool isRet = false;
    Variant v;
    HRESULT init(VARIANT& a)
    {
        if (isMissing(a)) return DISP_E_PARAMNOTOPTIONAL;
        return VariantChangeType(&v, &a, 0, Value<P>::vt);
    }
    P arg() { return Value<P>::read(v); }
    void finish(bool, VARIANT*) {}
};

template <>
struct In<VARIANT> {
    static constexpr bool isRet = false;
    Variant v;
    HRESULT init(VARIANT& a) { return VariantCopyInd(&v, &a); }
    VARIANT arg() { return v; } // a borrowed, shallow copy
    void finish(bool, VARIANT*) {}
};

template <>
struct In<const VARIANT&> {
    static constexpr bool isRet = false;
    Variant v;
    HRESULT init(VARIANT& a) { return VariantCopyInd(&v, &a); }
    const VARIANT& arg() { return v; }
    void finish(bool, VARIANT*) {}
};

template <>
struct In<SAFEARRAY*> {
    static constexpr bool isRet = false;
    SAFEARRAY* p = nullptr;
    HRESULT init(VARIANT& a)
    {
        if (isMissing(a)) return DISP_E_PARAMNOTOPTIONAL;
        const VARIANT& v = deref(a);
        if (!(v.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
        p = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
        return S_OK;
    }
    SAFEARRAY* arg() { return p; }
    void finish(bool, VARIANT*) {}
};

template <class P>
struct In<P, std::enable_if_t<isInterfacePtr<P>>> {
    using K = std::remove_pointer_t<P>;
    static constexpr bool isRet = false;
    ComPtr<K> p;
    HRESULT init(VARIANT& a)
    {
        if (isMissing(a)) return DISP_E_PARAMNOTOPTIONAL;
        Variant v;
        const HRESULT hr = VariantChangeType(&v, &a, 0, Value<P>::vt);
        if (FAILED(hr)) return hr;
        IUnknown* u = v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
        if (!u) return S_OK;
        if constexpr (std::is_same_v<K, IDispatch>)
            p = ComPtr<K>(v.pdispVal);
        else if constexpr (std::is_same_v<K, IUnknown>)
            p = ComPtr<K>(u);
        else if (FAILED(u->QueryInterface(K::iid, p.putVoid())))
            return DISP_E_TYPEMISMATCH;
        return S_OK;
    }
    P arg() { return p.get(); }
    void finish(bool, VARIANT*) {}
};

template <class T>
struct Out {
    static constexpr bool isRet = false;
    VARIANT* target = nullptr;
    T local{};
    HRESULT init(VARIANT& a)
    {
        if (!(a.vt & VT_BYREF)) return S_OK; // a value where a reference was due: the out value is dropped
        target = &a;
        if constexpr (!Value<T>::owning) {
            Variant v;
            if (SUCCEEDED(VariantChangeType(&v, &a, 0, Value<T>::vt))) local = Value<T>::read(v);
        }
        return S_OK;
    }
    T* arg() { return &local; }
    void finish(bool ok, VARIANT*)
    {
        if (ok && target) {
            Variant v;
            Value<T>::write(v, local);
            storeByRef(*target, v);
        } else {
            Value<T>::drop(local);
        }
    }
};

template <class T>
struct Ret {
    static constexpr bool isRet = true;
    T local{};
    T* arg() { return &local; }
    void finish(bool ok, VARIANT* result)
    {
        if (ok && result) {
            VariantClear(result);
            Value<T>::write(*result, local);
        } else {
            Value<T>::drop(local);
        }
    }
};

template <class P>
inline constexpr bool isOutParam =
    std::is_pointer_v<P> && !std::is_same_v<P, BSTR> && !std::is_same_v<P, SAFEARRAY*> && !isInterfacePtr<P>;

template <class P, bool IsRet>
struct HolderFor {
    using type = std::conditional_t<isOutParam<P>, Out<std::remove_pointer_t<P>>, In<P>>;
};
template <class P>
struct HolderFor<P, true> {
    static_assert(std::is_pointer_v<P>, "a result parameter is a pointer");
    using type = Ret<std::remove_pointer_t<P>>;
};

template <class P>
constexpr ParamInfo paramInfo()
{
    if constexpr (isOutParam<P>)
        return {Value<std::remove_pointer_t<P>>::vt, true};
    else
        return {Value<std::remove_cvref_t<P>>::vt, false};
}

template <class F>
struct MemberFn;
template <class K, class... A>
struct MemberFn<HRESULT (K::*)(A...)> {
    using Class = K;
    using Args = std::tuple<A...>;
    static constexpr std::size_t arity = sizeof...(A);
};

template <auto Fn, bool HasRet>
struct Signature {
    using M = MemberFn<decltype(Fn)>;
    static constexpr std::size_t inputs = M::arity - (HasRet ? 1 : 0);
    template <std::size_t... I>
    static constexpr std::array<ParamInfo, inputs> make(std::index_sequence<I...>)
    {
        return {paramInfo<std::tuple_element_t<I, typename M::Args>>()...};
    }
    static constexpr std::array<ParamInfo, inputs> params = make(std::make_index_sequence<inputs>{});
    static constexpr VARTYPE result()
    {
        if constexpr (HasRet)
            return Value<std::remove_pointer_t<std::tuple_element_t<M::arity - 1, typename M::Args>>>::vt;
        else
            return VT_EMPTY;
    }
};

template <class H>
HRESULT initArg(H& h, DISPPARAMS* dp, std::size_t i)
{
    if constexpr (H::isRet)
        return S_OK;
    else
        return h.init(dp->rgvarg[dp->cArgs - 1 - i]);
}

template <auto Fn, bool HasRet, class K, std::size_t... I>
HRESULT invokeWith(K* obj, DISPPARAMS* dp, VARIANT* result, std::uint32_t* argErr, std::index_sequence<I...>)
{
    using M = MemberFn<decltype(Fn)>;
    constexpr std::size_t inputs = Signature<Fn, HasRet>::inputs;
    (void)result; // unused by members without parameters or result
    if (dp->cArgs != inputs) return DISP_E_BADPARAMCOUNT;
    std::tuple<typename HolderFor<std::tuple_element_t<I, typename M::Args>, HasRet && I == inputs>::type...> h;
    HRESULT hr = S_OK;
    std::size_t failed = 0;
    const bool ready = ((SUCCEEDED(hr = initArg(std::get<I>(h), dp, I)) || (failed = I, false)) && ...);
    if (!ready) {
        if (argErr) *argErr = static_cast<std::uint32_t>(dp->cArgs - 1 - failed);
        return hr;
    }
    hr = (obj->*Fn)(std::get<I>(h).arg()...);
    (std::get<I>(h).finish(SUCCEEDED(hr), result), ...);
    return hr;
}

template <auto Fn, bool HasRet>
HRESULT invokeMember(IDispatch* self, DISPPARAMS* dp, VARIANT* result, std::uint32_t* argErr)
{
    using M = MemberFn<decltype(Fn)>;
    return invokeWith<Fn, HasRet>(static_cast<typename M::Class*>(self), dp, result, argErr,
                                  std::make_index_sequence<M::arity>{});
}

template <auto Fn, bool HasRet>
constexpr MemberEntry memberEntry(DISPID id, const char* name, MemberKind kind)
{
    using S = Signature<Fn, HasRet>;
    return {id, name, kind, S::result(), std::span<const ParamInfo>(S::params), &invokeMember<Fn, HasRet>};
}

template <class T, class F>
struct GetSig;
template <class T, class... A>
struct GetSig<T, void(A...)> {
    using type = HRESULT(A..., T*);
};
template <class T, class F>
struct PutSig;
template <class T, class... A>
struct PutSig<T, void(A...)> {
    using type = HRESULT(A..., T);
};
template <class R, class F>
struct MethodSig;
template <class R, class... A>
struct MethodSig<R, void(A...)> {
    using type = HRESULT(A..., R*);
};
template <class... A>
struct MethodSig<void, void(A...)> {
    using type = HRESULT(A...);
};

template <class Base>
const MemberTable* baseTable()
{
    if constexpr (requires { Base::memberTable(); })
        return &Base::memberTable();
    else
        return nullptr;
}

} // namespace detail

#define KYM_MT_VIRTUAL(kind, id, name, ty, params) KYM_MT_VIRTUAL_##kind(name, ty, params)
#define KYM_MT_VIRTUAL_PROPERTY(name, ty, params)                        \
    virtual ::kym::detail::GetSig<ty, void params>::type get_##name = 0; \
    virtual ::kym::detail::PutSig<ty, void params>::type put_##name = 0;
#define KYM_MT_VIRTUAL_PROPGET(name, ty, params) \
    virtual ::kym::detail::GetSig<ty, void params>::type get_##name = 0;
#define KYM_MT_VIRTUAL_PROPPUT(name, ty, params) \
    virtual ::kym::detail::PutSig<ty, void params>::type put_##name = 0;
#define KYM_MT_VIRTUAL_PROPPUTREF(name, ty, params) \
    virtual ::kym::detail::PutSig<ty, void params>::type putref_##name = 0;
#define KYM_MT_VIRTUAL_METHOD(name, ty, params) virtual ::kym::detail::MethodSig<ty, void params>::type name = 0;

// In a class that implements an interface: the declaration of every member listed, with the
// interface's own signature (a declaration through the signature's type takes no
// `override`; being made from the same table, it cannot differ from the interface's).
#define KYM_MT_OVERRIDE(kind, id, name, ty, params) KYM_MT_OVERRIDE_##kind(name, ty, params)
#define KYM_MT_OVERRIDE_PROPERTY(name, ty, params)                     \
    virtual ::kym::detail::GetSig<ty, void params>::type get_##name; \
    virtual ::kym::detail::PutSig<ty, void params>::type put_##name;
#define KYM_MT_OVERRIDE_PROPGET(name, ty, params) virtual ::kym::detail::GetSig<ty, void params>::type get_##name;
#define KYM_MT_OVERRIDE_PROPPUT(name, ty, params) virtual ::kym::detail::PutSig<ty, void params>::type put_##name;
#define KYM_MT_OVERRIDE_PROPPUTREF(name, ty, params) \
    virtual ::kym::detail::PutSig<ty, void params>::type putref_##name;
#define KYM_MT_OVERRIDE_METHOD(name, ty, params) virtual ::kym::detail::MethodSig<ty, void params>::type name;

#define KYM_MT_ENTRY(kind, id, name, ty, params) KYM_MT_ENTRY_##kind(id, name, ty)
#define KYM_MT_ENTRY_PROPGET(id, name, ty) \
    ::kym::detail::memberEntry<&Self::get_##name, true>(id, #name, ::kym::MemberKind::PropertyGet),
#define KYM_MT_ENTRY_PROPPUT(id, name, ty) \
    ::kym::detail::memberEntry<&Self::put_##name, false>(id, #name, ::kym::MemberKind::PropertyPut),
#define KYM_MT_ENTRY_PROPPUTREF(id, name, ty) \
    ::kym::detail::memberEntry<&Self::putref_##name, false>(id, #name, ::kym::MemberKind::PropertyPutRef),
#define KYM_MT_ENTRY_PROPERTY(id, name, ty) KYM_MT_ENTRY_PROPGET(id, name, ty) KYM_MT_ENTRY_PROPPUT(id, name, ty)
#define KYM_MT_ENTRY_METHOD(id, name, ty) \
    ::kym::detail::memberEntry<&Self::name, !std::is_void_v<ty>>(id, #name, ::kym::MemberKind::Method),

// Declares interface Name derived from Base (IDispatch, or another interface declared this
// way, whose members then come first), with id iidText and the members listed by MEMBERS.
#define KYM_DISPATCH_INTERFACE(Name, Base, iidText, MEMBERS)                                           \
    struct Name : Base {                                                                               \
        static constexpr ::kym::Guid iid = ::kym::Guid::make(iidText);                                 \
        MEMBERS(KYM_MT_VIRTUAL)                                                                        \
        static const ::kym::MemberTable& memberTable()                                                 \
        {                                                                                              \
            using Self [[maybe_unused]] = Name;                                                        \
            static constexpr ::kym::MemberEntry entries[] = {MEMBERS(KYM_MT_ENTRY)::kym::MemberEntry{}}; \
            static const ::kym::MemberTable table{iid, #Name,                                          \
                                                  std::span<const ::kym::MemberEntry>(                 \
                                                      entries, std::size(entries) - 1),                \
                                                  ::kym::detail::baseTable<Base>()};                   \
            return table;                                                                              \
        }                                                                                              \
                                                                                                       \
    protected:                                                                                         \
        ~Name() = default;                                                                             \
    }

// For a class with several interface bases: one IUnknown for all of them.
#define KYM_IUNKNOWN_FORWARD(Impl)                                                                          \
    ::kym::HRESULT QueryInterface(const ::kym::Guid& iid, void** object) override                           \
    {                                                                                                       \
        return Impl::QueryInterface(iid, object);                                                           \
    }                                                                                                       \
    std::uint32_t AddRef() override { return Impl::AddRef(); }                                              \
    std::uint32_t Release() override { return Impl::Release(); }

// IUnknown and IDispatch for an object whose default interface Iface was declared with
// KYM_DISPATCH_INTERFACE. Reference count starts at 0: create with makeObject.
template <class Iface>
class DispatchImpl : public Iface {
public:
    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IUnknown::iid || iid == IDispatch::iid || inChain(iid))
            *object = static_cast<Iface*>(this);
        else
            *object = queryInterfaceExtra(iid);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override
    {
        const std::uint32_t n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, const MemberTable** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        *info = &Iface::memberTable();
        return S_OK;
    }
    HRESULT GetIDsOfNames(const Guid& riid, const OLECHAR* const* names, std::uint32_t count, LCID,
                          DISPID* ids) override
    {
        if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return dispatchGetIDsOfNames(Iface::memberTable(), names, count, ids);
    }
    HRESULT Invoke(DISPID id, const Guid& riid, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, std::uint32_t* argErr) override
    {
        if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return dispatchInvoke(Iface::memberTable(), static_cast<IDispatch*>(static_cast<Iface*>(this)), id, flags,
                              params, result, argErr);
    }

    DispatchImpl(const DispatchImpl&) = delete;
    DispatchImpl& operator=(const DispatchImpl&) = delete;

protected:
    DispatchImpl() { ++moduleLockCount(); }
    virtual ~DispatchImpl() { --moduleLockCount(); }
    // Further interfaces: return the pointer (not AddRef'ed) or null.
    virtual void* queryInterfaceExtra(const Guid&) { return nullptr; }

private:
    static bool inChain(const Guid& iid)
    {
        for (const MemberTable* t = &Iface::memberTable(); t; t = t->base)
            if (t->iid == iid) return true;
        return false;
    }

    std::atomic<std::uint32_t> m_refs{0};
};

// Creates a reference-counted object (reference count 1, held by the returned pointer);
// null when there is no memory for it. What its constructor throws goes to the caller.
template <class T, class... A>
ComPtr<T> makeObject(A&&... args)
{
    return ComPtr<T>(new (std::nothrow) T(std::forward<A>(args)...));
}

} // namespace kym
