// A typed parameter value as the wire carries it. Its type codes are those of the
// platform's variants (VT_I2, VT_UI4, VT_R4...), and it converts to and from a Variant,
// the form CDevComm's callers use. Plain value type.
#pragma once

#include "platform/automation/Variant.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kym {

enum DevVarType : uint16_t {
    DEV_VT_EMPTY = 0,
    DEV_VT_I2 = 2,
    DEV_VT_I4 = 3,
    DEV_VT_R4 = 4,
    DEV_VT_R8 = 5,
    DEV_VT_BOOL = 11,
    DEV_VT_I1 = 16,
    DEV_VT_UI1 = 17,
    DEV_VT_UI2 = 18,
    DEV_VT_UI4 = 19,
};

// Size in bytes of a value of this type on the wire; 0 for a type the wire cannot carry.
std::size_t DevVarWireSize(uint16_t vt);
// Variant type of a target data type code: 1 I2, 2 I4, 3 UI2, 4 UI4, 5 R4, 6 BOOL, 12 I1,
// 13 UI1, any other code I4.
uint16_t DevVarTypeOfTargetType(int targetType);
// "I2", "UI4", "R4"... and back; DEV_VT_EMPTY for an unknown name.
const char* DevVarTypeName(uint16_t vt);
uint16_t DevVarTypeFromName(const std::string& name);

struct DevValue {
    uint16_t vt = DEV_VT_EMPTY;
    int64_t i = 0;   // integer and boolean types (bool: 0 or -1, as VARIANT_BOOL)
    double r = 0.0;  // R4 and R8

    static DevValue I1(int8_t v) { return {DEV_VT_I1, v, 0.0}; }
    static DevValue UI1(uint8_t v) { return {DEV_VT_UI1, v, 0.0}; }
    static DevValue I2(int16_t v) { return {DEV_VT_I2, v, 0.0}; }
    static DevValue UI2(uint16_t v) { return {DEV_VT_UI2, v, 0.0}; }
    static DevValue I4(int32_t v) { return {DEV_VT_I4, v, 0.0}; }
    static DevValue UI4(uint32_t v) { return {DEV_VT_UI4, v, 0.0}; }
    static DevValue R4(float v) { return {DEV_VT_R4, 0, static_cast<double>(v)}; }
    static DevValue R8(double v) { return {DEV_VT_R8, 0, v}; }
    static DevValue Bool(bool v) { return {DEV_VT_BOOL, v ? -1 : 0, 0.0}; }

    bool empty() const { return vt == DEV_VT_EMPTY; }
    bool isReal() const { return vt == DEV_VT_R4 || vt == DEV_VT_R8; }
    double toDouble() const { return isReal() ? r : static_cast<double>(i); }
    // Integer value; reals are truncated toward zero, out-of-range reals give 0.
    int64_t toInt() const;
    // The value as text under the C locale ("-12", "0.5").
    std::string toString() const;

    // Reads a value of type vt from text ("123", "0x1F", "-2.5"); false when the text is
    // not a number of that type or does not fit it.
    static bool Parse(uint16_t vt, const std::string& text, DevValue& out);

    // The platform variant of this value (VT_EMPTY when empty).
    Variant toVariant() const;
    // A value from a variant: the wire types as they are, VT_INT and VT_UINT as I4 and UI4,
    // by-reference forms read through. False for anything else (text, objects, arrays).
    static bool FromVariant(const VARIANT& v, DevValue& out);

    friend bool operator==(const DevValue& a, const DevValue& b) {
        return a.vt == b.vt && a.i == b.i && a.r == b.r;
    }
};

} // namespace kym
