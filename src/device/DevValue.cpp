/*
 * Maps type codes to wire sizes, names and ranges, and converts a typed value to and from text and
 * variants. Integers and booleans live in i and reals in r, with vt deciding which one counts. A
 * wire size of 0 marks an unsupported type, which Parse refuses before looking at the text. The
 * name lookups in both directions share one table.
 */
#include "device/DevValue.h"

#include "platform/sys/CNum.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kym {

// A boolean takes one byte here, although a VARIANT_BOOL has two.
std::size_t DevVarWireSize(uint16_t vt) {
    switch (vt) {
    case DEV_VT_I1:
    case DEV_VT_UI1:
    case DEV_VT_BOOL: return 1;
    case DEV_VT_I2:
    case DEV_VT_UI2: return 2;
    case DEV_VT_I4:
    case DEV_VT_UI4:
    case DEV_VT_R4: return 4;
    case DEV_VT_R8: return 8;
    default: return 0;
    }
}

// Code 2 has no case of its own; it gets I4 from the default, like unknown codes.
uint16_t DevVarTypeOfTargetType(int targetType) {
    switch (targetType) {
    case 1: return DEV_VT_I2;
    case 3: return DEV_VT_UI2;
    case 4: return DEV_VT_UI4;
    case 5: return DEV_VT_R4;
    case 6: return DEV_VT_BOOL;
    case 12: return DEV_VT_I1;
    case 13: return DEV_VT_UI1;
    default: return DEV_VT_I4;
    }
}

namespace {

struct TypeName {
    uint16_t vt;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {DEV_VT_I1, "I1"},  {DEV_VT_UI1, "UI1"}, {DEV_VT_I2, "I2"},   {DEV_VT_UI2, "UI2"}, {DEV_VT_I4, "I4"},
    {DEV_VT_UI4, "UI4"}, {DEV_VT_R4, "R4"},   {DEV_VT_R8, "R8"},   {DEV_VT_BOOL, "BOOL"},
};

// Both limits are inclusive. Reals, booleans and unknown types return false and leave lo and hi as
// they were; Parse has dealt with those before it calls.
bool rangeOf(uint16_t vt, int64_t& lo, int64_t& hi) {
    switch (vt) {
    case DEV_VT_I1: lo = -128; hi = 127; return true;
    case DEV_VT_UI1: lo = 0; hi = 255; return true;
    case DEV_VT_I2: lo = -32768; hi = 32767; return true;
    case DEV_VT_UI2: lo = 0; hi = 65535; return true;
    case DEV_VT_I4: lo = std::numeric_limits<int32_t>::min(); hi = std::numeric_limits<int32_t>::max(); return true;
    case DEV_VT_UI4: lo = 0; hi = std::numeric_limits<uint32_t>::max(); return true;
    default: return false;
    }
}

} // namespace

const char* DevVarTypeName(uint16_t vt) {
    for (const auto& t : kTypeNames)
        if (t.vt == vt)
            return t.name;
    return "EMPTY";
}

uint16_t DevVarTypeFromName(const std::string& name) {
    std::string up;
    // Shifts ASCII letters only, so the result does not depend on the locale.
    for (char c : name)
        up.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    // Tested after the upper-casing, so "vt_i2" is found as "I2".
    if (up.rfind("VT_", 0) == 0)
        up.erase(0, 3);
    for (const auto& t : kTypeNames)
        if (up == t.name)
            return t.vt;
    return DEV_VT_EMPTY;
}

int64_t DevValue::toInt() const {
    if (!isReal())
        return i;
    // Converting a NaN or a double outside the int64_t range is undefined in C++. The bound 9.2e18
    // lies just below 2^63, about 9.223e18.
    if (!std::isfinite(r) || r >= 9.2e18 || r <= -9.2e18)
        return 0;
    return static_cast<int64_t>(r);
}

std::string DevValue::toString() const {
    switch (vt) {
    case DEV_VT_EMPTY: return {};
    // Narrowed first so that the digits are those of a float: 0.1f held as a double is about
    // 0.10000000149.
    case DEV_VT_R4: return shortestFloat(static_cast<float>(r));
    case DEV_VT_R8: return shortestDouble(r);
    // A true boolean prints as "-1", which Parse accepts again.
    default: return cformat("%lld", static_cast<long long>(i));
    }
}

Variant DevValue::toVariant() const {
    switch (vt) {
    case DEV_VT_I1: return Variant(static_cast<int8_t>(i));
    case DEV_VT_UI1: return Variant(static_cast<uint8_t>(i));
    case DEV_VT_I2: return Variant(static_cast<int16_t>(i));
    case DEV_VT_UI2: return Variant(static_cast<uint16_t>(i));
    case DEV_VT_I4: return Variant(static_cast<int32_t>(i));
    case DEV_VT_UI4: return Variant(static_cast<uint32_t>(i));
    case DEV_VT_R4: return Variant(static_cast<float>(r));
    case DEV_VT_R8: return Variant(r);
    case DEV_VT_BOOL: return Variant(i != 0);
    default: return Variant();
    }
}

bool DevValue::FromVariant(const VARIANT& in, DevValue& out) {
    VARIANT v;
    // Makes a copy with by-reference forms resolved. The copy is owned here, so every type,
    // refused ones included, must reach the VariantClear below.
    if (VariantCopyInd(&v, &in) < 0)
        return false;
    bool ok = true;
    switch (v.vt) {
    case VT_I1: out = I1(v.cVal); break;
    case VT_UI1: out = UI1(v.bVal); break;
    case VT_I2: out = I2(v.iVal); break;
    case VT_UI2: out = UI2(v.uiVal); break;
    case VT_I4: out = I4(v.lVal); break;
    case VT_UI4: out = UI4(v.ulVal); break;
    case VT_INT: out = I4(v.intVal); break;
    case VT_UINT: out = UI4(v.uintVal); break;
    case VT_R4: out = R4(v.fltVal); break;
    case VT_R8: out = R8(v.dblVal); break;
    case VT_BOOL: out = Bool(v.boolVal != VARIANT_FALSE); break;
    default: ok = false; break;
    }
    VariantClear(&v);
    return ok;
}

// Takes the text only as a whole, so trailing characters make it fail. On failure out keeps its
// old value.
bool DevValue::Parse(uint16_t vt, const std::string& text, DevValue& out) {
    if (text.empty() || DevVarWireSize(vt) == 0)
        return false;
    std::size_t used = 0;
    if (vt == DEV_VT_R4 || vt == DEV_VT_R8) {
        const double d = catof(text, &used);
        // The finite check refuses "inf" and "nan", which number parsers of the strtod kind
        // accept.
        if (used != text.size() || !std::isfinite(d))
            return false;
        out = vt == DEV_VT_R4 ? R4(static_cast<float>(d)) : R8(d);
        return true;
    }
    if (vt == DEV_VT_BOOL) {
        if (text == "0" || text == "false")
            out = Bool(false);
        else if (text == "1" || text == "-1" || text == "true")
            out = Bool(true);
        else
            return false;
        return true;
    }
    const bool neg = text[0] == '-';
    const std::string digits = neg || text[0] == '+' ? text.substr(1) : text;
    // The sign has been taken off already, so a second one, as in "--5", is refused.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+')
        return false;
    int base = 10;
    std::string body = digits;
    // The prefix needs at least one character after it; a bare "0x" stays decimal and fails on the
    // x. "-0x10" gives -16.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        base = 16;
        body = body.substr(2);
    }
    const unsigned long long mag = cstrtoull(body, base, &used);
    // 2^40 is beyond the range of the 32-bit types, so no valid value is lost, and the negation
    // below cannot overflow.
    if (used != body.size() || body.empty() || mag > (1ULL << 40))
        return false;
    const int64_t value = neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
    int64_t lo = 0;
    int64_t hi = 0;
    rangeOf(vt, lo, hi);
    // Checked with the sign applied: for I1, "-128" passes and "128" does not.
    if (value < lo || value > hi)
        return false;
    out.vt = vt;
    out.i = value;
    // Equality compares both i and r, so a leftover real would make equal integers differ.
    out.r = 0.0;
    return true;
}

} // namespace kym
