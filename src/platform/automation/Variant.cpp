/*
 * Implements clearing, copying and conversion of tagged values. A conversion starts in
 * VariantChangeType, which reads through a by-reference source with valueView and passes the
 * borrowed view to convert; that settles identical types, arrays, nulls and interfaces itself and
 * leaves text to toText and numbers to toScalar. An object source goes through fromObject, which
 * re-enters VariantChangeType with the object's value. Results are built in a local Variant and
 * moved into the destination at the end, so a failed conversion leaves the destination alone and
 * source and destination may be the same value. The Variant read methods are thin layers over that
 * same path.
 */
#include "platform/automation/Variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/automation/Dispatch.h"
#include "platform/automation/SafeArray.h"
#include "platform/sys/CNum.h"

namespace kym {

namespace {

// VT_BOOL and VT_ERROR are deliberately outside this set: toText relies on it to give booleans
// their own spelling and to refuse error codes.
bool isInteger(VARTYPE t)
{
    switch (t) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool isScalar(VARTYPE t) { return isInteger(t) || t == VT_R4 || t == VT_R8 || t == VT_BOOL; }

// The value of a by-reference argument as a plain (borrowed) VARIANT.
HRESULT valueView(const VARIANT& a, VARIANT& view)
{
    // The view is a bitwise copy that shares the source's string, array or interface pointer. It
    // must stay a plain VARIANT, which has no destructor, and must never be cleared, or the
    // source's resources would be released twice.
    if (!(a.vt & VT_BYREF)) {
        view = a;
        return S_OK;
    }
    const VARTYPE base = VARTYPE(a.vt & ~VT_BYREF);
    if (!a.byref) return E_POINTER;
    if (base == VT_VARIANT) {
        // A reference to a variant may lead to one more reference, such as VT_BYREF|VT_I4, but not
        // to another VT_BYREF|VT_VARIANT. This bounds the recursion at one extra level, so a
        // variant that refers to itself cannot loop forever.
        if (a.pvarVal->vt == (VT_BYREF | VT_VARIANT)) return DISP_E_BADVARTYPE;
        return valueView(*a.pvarVal, view);
    }
    view = VARIANT{};
    view.vt = base;
    // Arrays are picked out before the switch because base still carries the VT_ARRAY bit and
    // would match none of its cases.
    if (base & VT_ARRAY) {
        view.parray = *a.pparray;
        return S_OK;
    }
    switch (base) {
    case VT_I1: view.cVal = *a.pcVal; break;
    case VT_UI1: view.bVal = *a.pbVal; break;
    case VT_I2: view.iVal = *a.piVal; break;
    case VT_UI2: view.uiVal = *a.puiVal; break;
    case VT_I4: view.lVal = *a.plVal; break;
    case VT_UI4: view.ulVal = *a.pulVal; break;
    case VT_INT: view.intVal = *a.pintVal; break;
    case VT_UINT: view.uintVal = *a.puintVal; break;
    case VT_R4: view.fltVal = *a.pfltVal; break;
    case VT_R8: view.dblVal = *a.pdblVal; break;
    case VT_BOOL: view.boolVal = *a.pboolVal; break;
    case VT_ERROR: view.scode = *a.pscode; break;
    case VT_BSTR: view.bstrVal = *a.pbstrVal; break;
    case VT_DISPATCH: view.pdispVal = *a.ppdispVal; break;
    case VT_UNKNOWN: view.punkVal = *a.ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// Numbers travel as one of three exact carriers.
struct Number {
    // The kind tells which of i, u and r holds the value; the other two are not meaningful. A
    // reader must therefore switch on kind, as integerOf, realOf and isZero do.
    enum Kind { Signed, Unsigned, Real } kind = Signed;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double r = 0;
};

// Expects VT_EMPTY or a type accepted by isScalar; other tags would silently read as 0, so callers
// filter first. The signed or unsigned kind is kept so that 4294967295 from VT_UI4 is not mistaken
// for -1.
Number numberOf(const VARIANT& v)
{
    Number n;
    switch (v.vt) {
    case VT_I1: n.i = v.cVal; break;
    case VT_I2: n.i = v.iVal; break;
    case VT_I4: n.i = v.lVal; break;
    case VT_INT: n.i = v.intVal; break;
    case VT_BOOL: n.i = v.boolVal ? -1 : 0; break;
    case VT_UI1: n.kind = Number::Unsigned; n.u = v.bVal; break;
    case VT_UI2: n.kind = Number::Unsigned; n.u = v.uiVal; break;
    case VT_UI4: n.kind = Number::Unsigned; n.u = v.ulVal; break;
    case VT_UINT: n.kind = Number::Unsigned; n.u = v.uintVal; break;
    case VT_R4: n.kind = Number::Real; n.r = v.fltVal; break;
    case VT_R8: n.kind = Number::Real; n.r = v.dblVal; break;
    default: break; // VT_EMPTY: 0
    }
    return n;
}

// Works from the floor, so negative values need no special case: 2.5 has floor 2, which is even,
// and stays 2; 3.5 becomes 4; -2.5 has floor -3, which is odd, and becomes -2.
double roundHalfEven(double x)
{
    double f = std::floor(x);
    const double d = x - f;
    if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
    return f;
}

// An integer in [lo, hi], or DISP_E_OVERFLOW.
HRESULT integerOf(const Number& n, std::int64_t lo, std::int64_t hi, std::int64_t& out)
{
    switch (n.kind) {
    case Number::Signed:
        if (n.i < lo || n.i > hi) return DISP_E_OVERFLOW;
        out = n.i;
        return S_OK;
    case Number::Unsigned:
        // Only the upper limit is tested, which is enough because the callers pass a lo of zero or
        // less. A negative hi would break the cast.
        if (n.u > std::uint64_t(hi)) return DISP_E_OVERFLOW;
        out = std::int64_t(n.u);
        return S_OK;
    case Number::Real: {
        if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
        // Rounding comes before the range test, so the rounded value decides: for a limit of 255,
        // 255.4 becomes 255 and fits, while 255.5 rounds to 256 and overflows. The limits used
        // here fit in 32 bits and are exact as doubles. NaN and infinities were refused above,
        // since casting them to an integer is undefined.
        const double r = roundHalfEven(n.r);
        if (r < double(lo) || r > double(hi)) return DISP_E_OVERFLOW;
        out = std::int64_t(r);
        return S_OK;
    }
    }
    return DISP_E_OVERFLOW;
}

// Exact for the integers that numberOf produces, as they have at most 32 bits and a double holds
// 53.
double realOf(const Number& n)
{
    switch (n.kind) {
    case Number::Signed: return double(n.i);
    case Number::Unsigned: return double(n.u);
    case Number::Real: return n.r;
    }
    return 0;
}

bool isZero(const Number& n)
{
    switch (n.kind) {
    case Number::Signed: return n.i == 0;
    case Number::Unsigned: return n.u == 0;
    // NaN compares unequal to 0, so it counts as nonzero and converts to a true boolean.
    case Number::Real: return n.r == 0;
    }
    return true;
}

// Folds only A to Z, independent of locale. The equal-length test comes first because the loop
// indexes b with positions taken from a.
bool equalsNoCase(std::u16string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= 'A' && c <= 'Z') c = char16_t(c - 'A' + 'a');
        char d = b[i];
        if (d >= 'A' && d <= 'Z') d = char(d - 'A' + 'a');
        if (c != char16_t(d)) return false;
    }
    return true;
}

// Text to a number under C-locale rules: blanks around, an optional sign, digits with an
// optional point and exponent. Nothing else is a number.
HRESULT parseNumber(BSTR text, Number& out)
{
    std::u16string_view s(text ? text : u"", SysStringLen(text));
    auto blank = [](char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // Blank text is a type mismatch here, unlike VT_EMPTY, which converts to 0. The length limit
    // applies after the blanks are trimmed.
    if (s.empty() || s.size() > 400) return DISP_E_TYPEMISMATCH;
    std::string ascii;
    for (char16_t c : s) {
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        ascii.push_back(char(c));
    }
    std::string_view body(ascii);
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // from_chars would itself accept a minus sign and words such as "inf" or "nan". Requiring a
    // digit or point after the one optional sign rejects "+-5", "--5" and "inf".
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
        return DISP_E_TYPEMISMATCH;
    double v = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow the same way; a tiny value is 0, not an overflow.
        double probe = std::strtod(std::string(body).c_str(), nullptr);
        // "1e400" reads as infinity and is an overflow, while "1e-400" falls through and becomes
        // 0.
        if (std::isinf(probe)) return DISP_E_OVERFLOW;
        v = 0;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        // The whole text must be consumed: "12abc" stops after 12 and "0x10" stops after the 0, so
        // both are mismatches.
        return DISP_E_TYPEMISMATCH;
    }
    // Text always yields a real, even "12", so integer targets round it: "2.5" becomes 2 through
    // integerOf.
    out.kind = Number::Real;
    out.r = negative ? -v : v;
    return S_OK;
}

// A real as the platform writes it: the shortest digits that read back to the same value,
// laid out as "%G" lays out a number of `precision` digits (15 for 8-byte, 7 for 4-byte
// reals): plain decimals while the exponent lies in -4 ... precision - 1, else "1.5E+20".
template <class Real>
std::string realText(Real value, int precision)
{
    char buf[64];
    // The overload follows Real, so a float gets the shortest digits for a float: 0.1f gives
    // "0.1", not the longer digits of its double value. The scientific form is then taken apart
    // into sign, digits and exponent and laid out again.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view sci(buf, std::size_t(r.ptr - buf));
    const std::size_t e = sci.find('e');
    // Infinities and NaN have no exponent part to take apart and are returned as to_chars spells
    // them.
    if (!std::isfinite(value) || e == std::string_view::npos) return std::string(sci);
    std::string_view mantissa = sci.substr(0, e);
    std::string text;
    if (mantissa.front() == '-') {
        text = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    // from_chars does not accept a leading plus for integers, so "e+05" is read from the character
    // after the sign, while "e-05" keeps its minus.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    // The precision only picks the layout and never shortens the digits. With precision 15, 1e15
    // has exponent 15 and becomes "1E+15", whereas 1e14 is written out in full.
    if (exponent < -4 || exponent >= precision) {
        text += digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        text += cformat("E%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    } else if (exponent < 0) {
        // For 0.00015 the digits are "15" and the exponent is -4, so three zeros follow the point:
        // "0.00015".
        text += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
        // The exponent plus one is the number of digits before the point. 100000 arrives as digit
        // "1" with exponent 5, so five zeros are appended; 123.25 arrives as "12325" with exponent
        // 2 and is split after three digits.
        const std::size_t whole = std::size_t(exponent) + 1;
        if (digits.size() <= whole)
            text += digits + std::string(whole - digits.size(), '0');
        else
            text += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return text;
}

std::string integerText(const Number& n)
{
    char buf[32];
    const auto r = n.kind == Number::Unsigned ? std::to_chars(buf, buf + sizeof buf, n.u)
                                              : std::to_chars(buf, buf + sizeof buf, n.i);
    return std::string(buf, r.ptr);
}

// Expects a source already read through valueView, with objects already diverted to fromObject by
// convert. VT_EMPTY yields an empty string; types without a text form, such as VT_ERROR and
// VT_UNKNOWN, are mismatches.
HRESULT toText(const VARIANT& s, std::uint16_t flags, Variant& out)
{
    std::string text;
    switch (s.vt) {
    case VT_EMPTY: break;
    case VT_BOOL:
        if (flags & VARIANT_ALPHABOOL)
            text = s.boolVal ? "True" : "False";
        else
            text = s.boolVal ? "-1" : "0";
        break;
    case VT_R4: text = realText(s.fltVal, 7); break;
    case VT_R8: text = realText(s.dblVal, 15); break;
    default:
        if (!isInteger(s.vt)) return DISP_E_TYPEMISMATCH;
        text = integerText(numberOf(s));
        break;
    }
    // The text built above is plain ASCII, so widening it character by character is a correct
    // conversion to UTF-16.
    std::u16string wide(text.begin(), text.end());
    out = Variant(std::u16string_view(wide));
    return S_OK;
}

HRESULT toScalar(const VARIANT& s, std::uint16_t flags, VARTYPE vt, Variant& out);

// An object converts through its value property (DISPID_VALUE).
HRESULT fromObject(const VARIANT& s, std::uint16_t flags, VARTYPE vt, Variant& out)
{
    // The flag both lets a caller forbid the property read and ends the recursion: the nested
    // conversion below always sets it, so an object whose value leads to another object is not
    // followed further.
    if (s.vt != VT_DISPATCH || !s.pdispVal || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
    Variant value;
    // The property's own error code is dropped; callers see only DISP_E_TYPEMISMATCH.
    if (FAILED(getProperty(s.pdispVal, DISPID_VALUE, value))) return DISP_E_TYPEMISMATCH;
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN || (value.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    return VariantChangeType(&out, &value, std::uint16_t(flags | VARIANT_NOVALUEPROP), vt);
}

// Works in two stages: the source becomes a Number, then the Number is range-checked into the
// target type. Any source can thus meet any target without a function for each pair. The result is
// assigned to out only after success.
HRESULT toScalar(const VARIANT& s, std::uint16_t flags, VARTYPE vt, Variant& out)
{
    Number n;
    if (s.vt == VT_BSTR) {
        // The words apply only to a boolean target. Other text goes on to parseNumber, so "2"
        // becomes true, "0" becomes false and "yes" is a mismatch.
        if (vt == VT_BOOL) {
            std::u16string_view t(s.bstrVal ? s.bstrVal : u"", SysStringLen(s.bstrVal));
            while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
            while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
            if (equalsNoCase(t, "true") || equalsNoCase(t, "#true#")) {
                out = Variant(true);
                return S_OK;
            }
            if (equalsNoCase(t, "false") || equalsNoCase(t, "#false#")) {
                out = Variant(false);
                return S_OK;
            }
        }
        const HRESULT hr = parseNumber(s.bstrVal, n);
        if (FAILED(hr)) return hr;
    } else if (s.vt == VT_EMPTY || isScalar(s.vt)) {
        // The signed and unsigned sources meet here; a VT_BOOL source yields -1 or 0, which the
        // block further down replaces for unsigned targets.
        n = numberOf(s);
    } else if (s.vt == VT_ERROR && (vt == VT_I4 || vt == VT_UI4 || vt == VT_INT || vt == VT_UINT)) {
        n.i = s.scode;
        // Failure codes are negative as signed values and would fail the lower limit of 0, so
        // unsigned targets take the bit pattern: 0x80020004 becomes 2147614724, while VT_I4
        // receives -2147352572.
        if (vt == VT_UI4 || vt == VT_UINT) {
            n.kind = Number::Unsigned;
            n.u = std::uint32_t(s.scode);
        }
    } else if (s.vt == VT_DISPATCH) {
        return fromObject(s, flags, vt, out);
    } else {
        return DISP_E_TYPEMISMATCH;
    }

    // A boolean becomes an unsigned integer by its bits, as the platform does (true: all ones).
    if (s.vt == VT_BOOL && (vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT)) {
        n.kind = Number::Unsigned;
        // The mask matches the target's width, 255, 65535 or 4294967295, so it equals the upper
        // limit that integerOf tests and passes. The -1 from numberOf would be refused as below 0.
        n.u = s.boolVal ? (vt == VT_UI1 ? 0xFFu : vt == VT_UI2 ? 0xFFFFu : 0xFFFFFFFFu) : 0;
    }

    std::int64_t i = 0;
    HRESULT hr = S_OK;
    Variant r;
    switch (vt) {
    case VT_I1: if (SUCCEEDED(hr = integerOf(n, INT8_MIN, INT8_MAX, i))) r = Variant(std::int8_t(i)); break;
    case VT_UI1: if (SUCCEEDED(hr = integerOf(n, 0, UINT8_MAX, i))) r = Variant(std::uint8_t(i)); break;
    case VT_I2: if (SUCCEEDED(hr = integerOf(n, INT16_MIN, INT16_MAX, i))) r = Variant(std::int16_t(i)); break;
    case VT_UI2: if (SUCCEEDED(hr = integerOf(n, 0, UINT16_MAX, i))) r = Variant(std::uint16_t(i)); break;
    case VT_I4:
    case VT_INT:
        if (SUCCEEDED(hr = integerOf(n, INT32_MIN, INT32_MAX, i))) {
            r = Variant(std::int32_t(i));
            // The constructor tags the value VT_I4; VT_INT shares the same storage and needs only
            // its tag replaced. The unsigned pair below works the same way.
            r.vt = vt;
        }
        break;
    case VT_UI4:
    case VT_UINT:
        if (SUCCEEDED(hr = integerOf(n, 0, UINT32_MAX, i))) {
            r = Variant(std::uint32_t(i));
            r.vt = vt;
        }
        break;
    case VT_R4: {
        const double d = realOf(n);
        // Only finite values can overflow; infinities and NaN carry over to the float unchanged.
        // Precision may be lost without an error.
        if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max())) return DISP_E_OVERFLOW;
        r = Variant(float(d));
        break;
    }
    case VT_R8: r = Variant(realOf(n)); break;
    case VT_BOOL: r = Variant(!isZero(n)); break;
    case VT_ERROR:
        // The range spans both signed and unsigned 32-bit forms, so -2147352572 and 2147614724
        // both give the code 0x80020004.
        if (FAILED(hr = integerOf(n, INT32_MIN, UINT32_MAX, i))) break;
        r = Variant::error(HRESULT(std::uint32_t(i)));
        break;
    default: return DISP_E_BADVARTYPE;
    }
    if (FAILED(hr)) return hr;
    out = std::move(r);
    return S_OK;
}

// The order of the tests matters. Identical types are copied first, which is the only way an array
// or VT_NULL source keeps its type; after that arrays are refused, and VT_NULL can become only
// VT_EMPTY.
HRESULT convert(const VARIANT& s, std::uint16_t flags, VARTYPE vt, Variant& out)
{
    if (vt & VT_BYREF) return DISP_E_BADVARTYPE;
    if (s.vt == vt) return VariantCopy(&out, &s);
    if ((vt & VT_ARRAY) || (s.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    switch (vt) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_NULL:
        if (s.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
        out = Variant::null();
        return S_OK;
    case VT_VARIANT: return DISP_E_BADVARTYPE;
    default: break;
    }
    if (s.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        // An empty source becomes a null interface pointer carrying the requested tag, not a
        // failure.
        if (s.vt == VT_EMPTY) {
            out.clear();
            out.vt = vt;
            return S_OK;
        }
        if (s.vt != VT_DISPATCH && s.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
        IUnknown* u = s.vt == VT_DISPATCH ? static_cast<IUnknown*>(s.pdispVal) : s.punkVal;
        Variant r;
        r.vt = vt;
        if (u) {
            // byref shares storage with pdispVal and punkVal, so the pointer lands in the member
            // that the tag selects. The reference QueryInterface adds belongs to r and moves to
            // out.
            const HRESULT hr = u->QueryInterface(vt == VT_DISPATCH ? IDispatch::iid : IUnknown::iid, &r.byref);
            if (FAILED(hr)) {
                // The tag is reset before returning so that the destructor of r does not release a
                // pointer that was never handed over.
                r.vt = VT_EMPTY;
                r.byref = nullptr;
                return DISP_E_TYPEMISMATCH;
            }
        }
        out = std::move(r);
        return S_OK;
    }
    if (vt == VT_BSTR) {
        if (s.vt == VT_DISPATCH) return fromObject(s, flags, vt, out);
        return toText(s, flags, out);
    }
    return toScalar(s, flags, vt, out);
}

} // namespace

void VariantInit(VARIANT* v)
{
    if (v) *v = VARIANT{};
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v) return E_INVALIDARG;
    // By-reference values own nothing, so only the tag and pointer are reset and the caller's
    // storage is untouched.
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            if (v->parray) {
                const HRESULT hr = SafeArrayDestroy(v->parray);
                // SafeArrayDestroy refuses a locked array. Returning here keeps v's tag and
                // pointer, so v still owns the array and can be cleared after the unlock.
                if (FAILED(hr)) return hr;
            }
        } else if (v->vt == VT_BSTR) {
            SysFreeString(v->bstrVal);
        } else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal) {
            // Both members share the storage; release through the declared type.
            if (v->vt == VT_DISPATCH)
                v->pdispVal->Release();
            else
                v->punkVal->Release();
        }
    }
    v->vt = VT_EMPTY;
    v->raw = 0;
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    // Starts as a bitwise copy, which already suits numbers and by-reference forms; the branches
    // below replace or add a reference to whatever is owned. It has no destructor, so ownership
    // passes on with the final assignment.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            if (src->parray) {
                const HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
                if (FAILED(hr)) return hr;
            }
        } else if (src->vt == VT_BSTR) {
            // Copying by stored length keeps embedded null characters. A null string stays null,
            // which is why the failure test below also looks at the source pointer.
            copy.bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
            if (src->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
        } else if (src->vt == VT_DISPATCH && src->pdispVal) {
            src->pdispVal->AddRef();
        } else if (src->vt == VT_UNKNOWN && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    // dest is cleared only after the copy is complete, so a failed duplication leaves it intact
    // and src may lie in storage that dest owns.
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src) return E_INVALIDARG;
    VARIANT view;
    const HRESULT hr = valueView(*src, view);
    if (FAILED(hr)) return hr;
    // The view still borrows from the source, so it is duplicated before dest is cleared; dest may
    // then be src itself, turning a reference into its value in place. detach empties the local,
    // whose destructor then frees nothing.
    Variant copy;
    const HRESULT hc = VariantCopy(&copy, &view);
    if (FAILED(hc)) return hc;
    VariantClear(dest);
    *dest = copy.detach();
    return S_OK;
}

// result keeps the new value apart from dest until the conversion has succeeded. This is what lets
// Variant::changeType pass the same variant as source and destination.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt)
{
    if (!dest || !src) return E_INVALIDARG;
    VARIANT view;
    HRESULT hr = valueView(*src, view);
    if (FAILED(hr)) return hr;
    Variant result;
    hr = convert(view, flags, vt, result);
    if (FAILED(hr)) return hr;
    VariantClear(dest);
    *dest = result.detach();
    return S_OK;
}

// The flags come first, by-reference before array, then the base type. An unlisted base type is
// printed as its number: VT_ARRAY combined with 14 gives "VT_ARRAY|VT_14".
std::string varTypeName(VARTYPE vt)
{
    std::string prefix;
    if (vt & VT_BYREF) prefix += "VT_BYREF|";
    if (vt & VT_ARRAY) prefix += "VT_ARRAY|";
    switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: return prefix + "VT_EMPTY";
    case VT_NULL: return prefix + "VT_NULL";
    case VT_I1: return prefix + "VT_I1";
    case VT_UI1: return prefix + "VT_UI1";
    case VT_I2: return prefix + "VT_I2";
    case VT_UI2: return prefix + "VT_UI2";
    case VT_I4: return prefix + "VT_I4";
    case VT_UI4: return prefix + "VT_UI4";
    case VT_INT: return prefix + "VT_INT";
    case VT_UINT: return prefix + "VT_UINT";
    case VT_R4: return prefix + "VT_R4";
    case VT_R8: return prefix + "VT_R8";
    case VT_BOOL: return prefix + "VT_BOOL";
    case VT_BSTR: return prefix + "VT_BSTR";
    case VT_DISPATCH: return prefix + "VT_DISPATCH";
    case VT_UNKNOWN: return prefix + "VT_UNKNOWN";
    case VT_ERROR: return prefix + "VT_ERROR";
    case VT_VARIANT: return prefix + "VT_VARIANT";
    default: return prefix + cformat("VT_%u", unsigned(vt & VT_TYPEMASK));
    }
}

Variant::Variant(IDispatch* d)
{
    vt = VT_DISPATCH;
    pdispVal = d;
    if (d) d->AddRef();
}

Variant::Variant(IUnknown* u)
{
    vt = VT_UNKNOWN;
    punkVal = u;
    if (u) u->AddRef();
}

// The caller must not destroy the array afterwards, as the variant's destructor does so. A null
// array gives VT_EMPTY, not an array type with a null pointer.
Variant Variant::adoptArray(SAFEARRAY* array)
{
    Variant v;
    if (array) {
        v.vt = VARTYPE(VT_ARRAY | array->vt);
        v.parray = array;
    }
    return v;
}

Variant Variant::fromArray(const SAFEARRAY* array)
{
    SAFEARRAY* copy = nullptr;
    // A null array and a failed copy both give an empty variant, so the caller cannot tell them
    // apart from the result.
    if (!array || FAILED(SafeArrayCopy(array, &copy))) return {};
    return adoptArray(copy);
}

namespace {
// Shared body of the numeric reads. read is called only on success, because after a failure v is
// still empty and the union member has no converted value; T{} is returned instead. Flags of 0 let
// an object be read through its value property.
template <class T>
T converted(const Variant& self, VARTYPE vt, HRESULT* hr, T (*read)(const Variant&))
{
    Variant v;
    const HRESULT r = VariantChangeType(&v, &self, 0, vt);
    if (hr) *hr = r;
    return SUCCEEDED(r) ? read(v) : T{};
}
} // namespace

std::int32_t Variant::toInt32(HRESULT* hr) const
{
    return converted<std::int32_t>(*this, VT_I4, hr, [](const Variant& v) { return v.lVal; });
}

double Variant::toDouble(HRESULT* hr) const
{
    return converted<double>(*this, VT_R8, hr, [](const Variant& v) { return v.dblVal; });
}

bool Variant::toBool(HRESULT* hr) const
{
    return converted<bool>(*this, VT_BOOL, hr, [](const Variant& v) { return v.boolVal != 0; });
}

Bstr Variant::toBstr(HRESULT* hr) const
{
    Variant v;
    const HRESULT r = VariantChangeType(&v, this, 0, VT_BSTR);
    if (hr) *hr = r;
    if (FAILED(r)) return {};
    // The string moves from the variant to the Bstr without a second copy. detach leaves v empty,
    // so its destructor does not free the string that the Bstr now owns.
    return Bstr::adopt(v.detach().bstrVal);
}

std::string Variant::toUtf8(HRESULT* hr) const { return toBstr(hr).toUtf8(); }

} // namespace kym
