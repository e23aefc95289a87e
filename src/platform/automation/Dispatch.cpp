/*
 * Carries late-bound calls in both directions. On the server side, a name becomes a DISPID through
 * the member table, and dispatchInvoke picks the entry for that DISPID and the call flags and runs
 * it. On the client side, callMethod, getProperty and the put helpers all go through invoke, which
 * turns call-order arguments into the reversed DISPPARAMS layout. The detail helpers read and
 * write by-reference VARIANTs.
 */
#include "platform/automation/Dispatch.h"

#include "platform/automation/Boundary.h"

#include <vector>

#include "platform/automation/MemberTable.h"

namespace kym {

namespace {

// Folds ASCII letters only; other characters must match exactly.
char16_t lower(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c - 'A' + 'a') : c; }

bool sameName(const char* a, std::u16string_view b)
{
    std::size_t i = 0;
    // The cast to unsigned char stops a byte above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9. The final length check rejects a table name that is only a prefix, such
    // as "Add" against "Address".
    for (; a[i]; ++i)
        if (i >= b.size() || lower(char16_t(static_cast<unsigned char>(a[i]))) != lower(b[i])) return false;
    return i == b.size();
}

} // namespace

const MemberEntry* MemberTable::find(DISPID id, MemberKind kind) const
{
    // Walks from the most derived table to its bases, so a derived entry hides a base entry with
    // the same id and kind. The kind is compared too because a property's get and put can share
    // one DISPID.
    for (const MemberTable* t = this; t; t = t->base)
        for (const MemberEntry& e : t->entries)
            if (e.dispid == id && e.kind == kind) return &e;
    return nullptr;
}

const MemberEntry* MemberTable::findName(std::u16string_view name) const
{
    for (const MemberTable* t = this; t; t = t->base)
        for (const MemberEntry& e : t->entries)
            if (sameName(e.name, name)) return &e;
    return nullptr;
}

const MemberEntry* MemberTable::findName(std::string_view name) const
{
    return findName(std::u16string_view(decodeBytes(name)));
}

bool MemberTable::has(DISPID id) const
{
    for (const MemberTable* t = this; t; t = t->base)
        for (const MemberEntry& e : t->entries)
            if (e.dispid == id) return true;
    return false;
}

HRESULT dispatchGetIDsOfNames(const MemberTable& table, const OLECHAR* const* names, std::uint32_t count, DISPID* ids)
{
    if (!names || !ids) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    // A null name is looked up as an empty one, since a string view must not be built from a null
    // pointer.
    const OLECHAR* member = names[0] ? names[0] : u"";
    const MemberEntry* e = table.findName(std::u16string_view(member));
    ids[0] = e ? e->dispid : DISPID_UNKNOWN;
    // ids[0] is still valid when only the later names fail: with count 2 and a known member,
    // ids[0] holds its DISPID although the result is DISP_E_UNKNOWNNAME.
    if (!e) hr = DISP_E_UNKNOWNNAME;
    // Parameter names are not part of a member table.
    for (std::uint32_t i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT dispatchInvoke(const MemberTable& table, IDispatch* self, DISPID id, std::uint16_t flags, DISPPARAMS* params,
                       VARIANT* result, std::uint32_t* argErr)
{
    DISPPARAMS none;
    if (!params) params = &none;
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;

    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    if (params->cNamedArgs) {
        // The only named argument accepted is the new value of a put. A method call with one gets
        // DISP_E_NONAMEDARGS; a put with two, or with another id, gets DISP_E_PARAMNOTFOUND.
        if (!put || params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return put ? DISP_E_PARAMNOTFOUND : DISP_E_NONAMEDARGS;
    }

    const MemberEntry* e = nullptr;
    // Flags may be combined, and the first kind found wins: put by reference, put, method, get.
    // Flags 0x3 (method and get) thus run a method if the id has one and read the property
    // otherwise.
    if (flags & DISPATCH_PROPERTYPUTREF) e = table.find(id, MemberKind::PropertyPutRef);
    if (!e && (flags & DISPATCH_PROPERTYPUT)) e = table.find(id, MemberKind::PropertyPut);
    if (!e && (flags & DISPATCH_METHOD)) e = table.find(id, MemberKind::Method);
    if (!e && (flags & DISPATCH_PROPERTYGET)) e = table.find(id, MemberKind::PropertyGet);
    if (!e) return DISP_E_MEMBERNOTFOUND;
    return guardBoundary("Invoke", e->name, [&] { return e->invoke(self, params, result, argErr); });
}

namespace detail {

const VARIANT& deref(const VARIANT& a)
{
    // Follows one level only. The result refers to the argument or to the caller's VARIANT, so it
    // must not outlive either.
    return a.vt == (VT_BYREF | VT_VARIANT) && a.pvarVal ? *a.pvarVal : a;
}

HRESULT storeByRef(VARIANT& target, Variant& value)
{
    if (!(target.vt & VT_BYREF) || !target.byref) return E_INVALIDARG;
    const VARTYPE base = VARTYPE(target.vt & ~VT_BYREF);
    if (base == VT_VARIANT) {
        VariantClear(target.pvarVal);
        *target.pvarVal = value.detach();
        return S_OK;
    }
    if (base & VT_ARRAY) {
        // Arrays are not converted: a target of VT_BYREF | VT_ARRAY | VT_I4 takes only a value of
        // VT_ARRAY | VT_I4. On a mismatch the value stays with the caller.
        if (value.vt != base) return DISP_E_TYPEMISMATCH;
        if (*target.pparray) SafeArrayDestroy(*target.pparray);
        *target.pparray = value.detach().parray;
        return S_OK;
    }
    Variant v;
    // The conversion goes to a local first, so a failure leaves the target's old content
    // untouched. The value is cleared either way.
    const HRESULT hr = VariantChangeType(&v, &value, 0, base);
    value.clear();
    if (FAILED(hr)) return hr;
    switch (base) {
    case VT_I1: *target.pcVal = v.cVal; break;
    case VT_UI1: *target.pbVal = v.bVal; break;
    case VT_I2: *target.piVal = v.iVal; break;
    case VT_UI2: *target.puiVal = v.uiVal; break;
    case VT_I4: *target.plVal = v.lVal; break;
    case VT_UI4: *target.pulVal = v.ulVal; break;
    case VT_INT: *target.pintVal = v.intVal; break;
    case VT_UINT: *target.puintVal = v.uintVal; break;
    case VT_R4: *target.pfltVal = v.fltVal; break;
    case VT_R8: *target.pdblVal = v.dblVal; break;
    case VT_BOOL: *target.pboolVal = v.boolVal; break;
    case VT_ERROR: *target.pscode = v.scode; break;
    case VT_BSTR:
        // The target owns its old string, so that is freed before the pointer is replaced; detach
        // then keeps v from freeing the new one. The two interface cases below follow the same
        // pattern with Release.
        SysFreeString(*target.pbstrVal);
        *target.pbstrVal = v.detach().bstrVal;
        break;
    case VT_DISPATCH:
        if (*target.ppdispVal) (*target.ppdispVal)->Release();
        *target.ppdispVal = v.detach().pdispVal;
        break;
    case VT_UNKNOWN:
        if (*target.ppunkVal) (*target.ppunkVal)->Release();
        *target.ppunkVal = v.detach().punkVal;
        break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

} // namespace detail

HRESULT invoke(IDispatch* target, DISPID id, std::uint16_t flags, std::span<const Variant> args, Variant* result,
               std::uint32_t* argErr)
{
    if (!target) return E_POINTER;
    // Shallow copies, last first: Invoke borrows its arguments.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp;
    dp.rgvarg = reversed.data();
    dp.cArgs = static_cast<std::uint32_t>(reversed.size());
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        // Points at a local, which is enough because it is needed only during Invoke. The one name
        // belongs to rgvarg[0], the last argument given, so a put must pass its value last.
        dp.rgdispidNamedArgs = &named;
        dp.cNamedArgs = 1;
    }
    if (result) result->clear();
    std::uint32_t err = UINT32_MAX; // stays so unless an argument failed
    const HRESULT hr = target->Invoke(id, GUID_NULL, 0, flags, &dp, result, nullptr, &err);
    // Turns the reversed index back into call order: with three arguments, a failure at rgvarg[0]
    // is reported as 2. Without a failed argument, argErr is left as it was.
    if (argErr && err < dp.cArgs) *argErr = dp.cArgs - 1 - err;
    return hr;
}

HRESULT callMethod(IDispatch* target, DISPID id, std::initializer_list<Variant> args, Variant* result)
{
    return invoke(target, id, DISPATCH_METHOD, std::span(args.begin(), args.size()), result);
}

HRESULT getProperty(IDispatch* target, DISPID id, Variant& result, std::initializer_list<Variant> index)
{
    return invoke(target, id, DISPATCH_PROPERTYGET, std::span(index.begin(), index.size()), &result);
}

namespace {
HRESULT putWith(std::uint16_t flags, IDispatch* target, DISPID id, const Variant& value,
                std::initializer_list<Variant> index)
{
    std::vector<Variant> args;
    args.reserve(index.size() + 1);
    // Shallow copies would do, but a Variant vector needs owners; the values are small.
    for (const Variant& i : index) args.push_back(i);
    // The value goes after the indexes so that invoke's reversal puts it first: index 2 and value
    // 5 become {2, 5} here and {5, 2} in rgvarg.
    args.push_back(value);
    return invoke(target, id, flags, args);
}
} // namespace

HRESULT putProperty(IDispatch* target, DISPID id, const Variant& value, std::initializer_list<Variant> index)
{
    return putWith(DISPATCH_PROPERTYPUT, target, id, value, index);
}

HRESULT putPropertyRef(IDispatch* target, DISPID id, const Variant& value, std::initializer_list<Variant> index)
{
    return putWith(DISPATCH_PROPERTYPUTREF, target, id, value, index);
}

HRESULT getIdOfName(IDispatch* target, std::u16string_view name, DISPID& id)
{
    if (!target) return E_POINTER;
    // A string view need not end in a null character, but GetIDsOfNames takes null-terminated
    // names, hence the copy.
    const std::u16string text(name);
    const OLECHAR* names[] = {text.c_str()};
    return target->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
}

} // namespace kym
