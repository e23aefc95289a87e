// VARIANT, the tagged value of automation calls, with the platform's copy, clear and
// conversion rules; Variant, its owning wrapper. ChangeType: reals become integers by
// rounding half to even; a value outside the target range gives DISP_E_OVERFLOW and leaves
// the destination unchanged; VT_BOOL true is -1; numbers and text convert under C-locale
// rules (reals as their shortest round-trip
// digits, laid out as the platform does: "100000", "1E+15", "1.5E-05"); VT_EMPTY becomes 0 or the empty text.
// Not thread-safe per value; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/automation/Bstr.h"
#include "platform/automation/HResult.h"

namespace kym {

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

using VARTYPE = std::uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R4 = 4;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
inline constexpr VARTYPE VT_ARRAY = 0x2000;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

// An unscoped enum rather than a plain short, so that member tables can tell a boolean
// argument from a 16-bit integer.
enum VARIANT_BOOL : std::int16_t { VARIANT_FALSE = 0, VARIANT_TRUE = -1 };

using OLE_COLOR = std::uint32_t; // 0x00BBGGRR

// ChangeType flags.
inline constexpr std::uint16_t VARIANT_NOVALUEPROP = 0x01; // do not ask an object for its value
inline constexpr std::uint16_t VARIANT_ALPHABOOL = 0x02;   // booleans as "True"/"False", not "-1"/"0"

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint16_t reserved3 = 0;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        int intVal;
        unsigned int uintVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        std::int8_t* pcVal;
        std::uint8_t* pbVal;
        std::int16_t* piVal;
        std::uint16_t* puiVal;
        std::int32_t* plVal;
        std::uint32_t* pulVal;
        int* pintVal;
        unsigned int* puintVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        HRESULT* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        std::uint64_t raw = 0;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what v owns (text, array, interface reference) and leaves VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Deep copy: text and arrays duplicated, interfaces AddRef'ed; by-reference forms copy
// the reference. dest is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a by-reference source yields a copy of the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// Converts src (a by-reference source is read through) to vt into dest; dest may be src.
// On failure dest is left as it was.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt);

// "VT_I4", "VT_ARRAY|VT_R8", "VT_BYREF|VT_BSTR".
std::string varTypeName(VARTYPE vt);

class Variant : public VARIANT {
public:
    Variant() = default;
    Variant(std::int8_t x) { vt = VT_I1; cVal = x; }
    Variant(std::uint8_t x) { vt = VT_UI1; bVal = x; }
    Variant(std::int16_t x) { vt = VT_I2; iVal = x; }
    Variant(std::uint16_t x) { vt = VT_UI2; uiVal = x; }
    Variant(std::int32_t x) { vt = VT_I4; lVal = x; }
    Variant(std::uint32_t x) { vt = VT_UI4; ulVal = x; }
    Variant(float x) { vt = VT_R4; fltVal = x; }
    Variant(double x) { vt = VT_R8; dblVal = x; }
    Variant(bool x) { vt = VT_BOOL; boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; }
    Variant(VARIANT_BOOL x) { vt = VT_BOOL; boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; }
    Variant(const Bstr& s) { vt = VT_BSTR; bstrVal = s.copy(); }
    Variant(Bstr&& s) { vt = VT_BSTR; bstrVal = s.detach(); }
    Variant(std::u16string_view s) : Variant(Bstr(s)) {}
    Variant(const char16_t* s) : Variant(Bstr(s)) {}
    // Single-byte text, decoded as decodeBytes does.
    Variant(std::string_view bytes) : Variant(Bstr::fromBytes(bytes)) {}
    Variant(const char* bytes) : Variant(Bstr::fromBytes(bytes)) {}
    Variant(const std::string& bytes) : Variant(Bstr::fromBytes(bytes)) {}
    Variant(IDispatch* d);  // AddRef'ed; null gives VT_DISPATCH null
    Variant(IUnknown* u);   // AddRef'ed
    Variant(SAFEARRAY*) = delete; // ambiguous ownership: use fromArray / adoptArray

    static Variant null() { Variant v; v.vt = VT_NULL; return v; }
    static Variant error(HRESULT code) { Variant v; v.vt = VT_ERROR; v.scode = code; return v; }
    // The placeholder for an optional argument left out.
    static Variant missing() { return error(DISP_E_PARAMNOTFOUND); }
    // Takes ownership of the array; its element type gives the variant type.
    static Variant adoptArray(SAFEARRAY* array);
    // Copies the array.
    static Variant fromArray(const SAFEARRAY* array);
    // By-reference forms: the variant points at caller storage and owns nothing.
    static Variant byRef(std::int8_t* p) { return ref(VT_I1, p); }
    static Variant byRef(std::uint8_t* p) { return ref(VT_UI1, p); }
    static Variant byRef(std::int16_t* p) { return ref(VT_I2, p); }
    static Variant byRef(std::uint16_t* p) { return ref(VT_UI2, p); }
    static Variant byRef(std::int32_t* p) { return ref(VT_I4, p); }
    static Variant byRef(std::uint32_t* p) { return ref(VT_UI4, p); }
    static Variant byRef(float* p) { return ref(VT_R4, p); }
    static Variant byRef(double* p) { return ref(VT_R8, p); }
    static Variant byRef(VARIANT_BOOL* p) { return ref(VT_BOOL, p); }
    static Variant byRef(BSTR* p) { return ref(VT_BSTR, p); }
    static Variant byRef(IDispatch** p) { return ref(VT_DISPATCH, p); }
    static Variant byRef(IUnknown** p) { return ref(VT_UNKNOWN, p); }
    static Variant byRef(VARIANT* p) { return ref(VT_VARIANT, p); }

    Variant(const VARIANT& o) { VariantCopy(this, &o); }
    Variant(const Variant& o) : Variant(static_cast<const VARIANT&>(o)) {}
    Variant(Variant&& o) noexcept : VARIANT(o) { o.vt = VT_EMPTY; o.raw = 0; }
    Variant& operator=(const Variant& o)
    {
        if (this != &o) VariantCopy(this, &o);
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept
    {
        if (this != &o) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = o;
            o.vt = VT_EMPTY;
            o.raw = 0;
        }
        return *this;
    }
    ~Variant() { VariantClear(this); }

    void clear() { VariantClear(this); }
    // Adopts what v owns; v is left VT_EMPTY.
    void attach(VARIANT& v)
    {
        VariantClear(this);
        static_cast<VARIANT&>(*this) = v;
        v.vt = VT_EMPTY;
        v.raw = 0;
    }
    // Hands what this owns to the caller; this is left VT_EMPTY.
    [[nodiscard]] VARIANT detach()
    {
        VARIANT v = *this;
        vt = VT_EMPTY;
        raw = 0;
        return v;
    }

    VARTYPE type() const { return vt; }
    bool isEmpty() const { return vt == VT_EMPTY; }
    bool isByRef() const { return (vt & VT_BYREF) != 0; }
    bool isArray() const { return (vt & VT_ARRAY) != 0; }

    HRESULT changeType(VARTYPE to, std::uint16_t flags = 0) { return VariantChangeType(this, this, flags, to); }

    // Converted reads; hr (optional) receives the conversion result, the value is 0 or
    // empty on failure.
    std::int32_t toInt32(HRESULT* hr = nullptr) const;
    double toDouble(HRESULT* hr = nullptr) const;
    bool toBool(HRESULT* hr = nullptr) const;
    Bstr toBstr(HRESULT* hr = nullptr) const;
    std::string toUtf8(HRESULT* hr = nullptr) const;

private:
    static Variant ref(VARTYPE t, void* p)
    {
        Variant v;
        v.vt = VARTYPE(VT_BYREF | t);
        v.byref = p;
        return v;
    }
};

} // namespace kym
