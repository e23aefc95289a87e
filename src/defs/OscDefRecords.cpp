/*
 * Holds the built-in table of system commands and the conversions from target data types to names
 * and variant types. Lookups scan the table by exact name and return pointers into it; the default
 * number is read from the entry found. Everything is constant, so no call depends on an earlier
 * one.
 */
#include "defs/OscDefRecords.h"

#include <array>

namespace kym {

namespace {

using S = SysCommandSource;

// The array size must equal the number of rows. Extra rows do not compile, but missing ones would
// leave entries with a null name, which FindSysCommand would then compare. Rows marked Default
// carry a number, the others -1. The DIMD, TYPED, ADDRM and ADDRD numbers are interleaved by
// channel in steps of four: channel 3 uses 21021 to 21024.
constexpr std::array<SysCommandInfo, 51> kSysCommands{{
    {syscmd::OSC_SCOPE1, 21085, S::Default},
    {syscmd::OSC_SCOPE2, 21086, S::Default},
    {syscmd::OSC_SCOPE3, 21087, S::Default},
    {syscmd::OSC_SCOPE4, 21088, S::Default},
    {syscmd::OSC_RATE, 21089, S::Default},
    {syscmd::OSC_TRG, 21094, S::Default},
    {syscmd::OSC_NUMCH, 21011, S::Default},
    {syscmd::OSC_ACQSTATE, 21012, S::Default},
    {syscmd::OSC_DIMD_CH1, 21013, S::Default},
    {syscmd::OSC_DIMD_CH2, 21017, S::Default},
    {syscmd::OSC_DIMD_CH3, 21021, S::Default},
    {syscmd::OSC_DIMD_CH4, 21025, S::Default},
    {syscmd::OSC_TYPED_CH1, 21014, S::Default},
    {syscmd::OSC_TYPED_CH2, 21018, S::Default},
    {syscmd::OSC_TYPED_CH3, 21022, S::Default},
    {syscmd::OSC_TYPED_CH4, 21026, S::Default},
    {syscmd::OSC_ADDRM_CH1, 21015, S::Default},
    {syscmd::OSC_ADDRM_CH2, 21019, S::Default},
    {syscmd::OSC_ADDRM_CH3, 21023, S::Default},
    {syscmd::OSC_ADDRM_CH4, 21027, S::Default},
    {syscmd::OSC_ADDRD_CH1, 21016, S::Default},
    {syscmd::OSC_ADDRD_CH2, 21020, S::Default},
    {syscmd::OSC_ADDRD_CH3, 21024, S::Default},
    {syscmd::OSC_ADDRD_CH4, 21028, S::Default},
    {syscmd::OSC_SCOPE_TRG_SRC, 21090, S::Default},
    {syscmd::OSC_SCOPE_TRG_LEV, 21091, S::Default},
    {syscmd::OSC_SCOPE_TRG_SLOPE, 21092, S::Default},
    {syscmd::OSC_SCOPE_TRG_OFFS, 21093, S::Default},
    {syscmd::OSC_SCOPE_TRG_ARM, 21095, S::Default},
    {syscmd::OSC_DIMBUFFERMAX, 21096, S::Default},
    {syscmd::OSC_SAMPLE, 21097, S::Default},
    {syscmd::OSC_MINSAMPLESTIME, 21098, S::Default},
    {syscmd::OSC_DATAPARAM1, 21300, S::Default},
    {syscmd::OSC_DATAPARAM2, 21301, S::Default},
    {syscmd::OSC_DATAPARAM3, 21302, S::Default},
    {syscmd::OSC_DATAPARAM4, 21303, S::Default},
    {syscmd::OSC_TRGPARAM, 21304, S::Default},
    {syscmd::OSC_TRGBIT, 21305, S::Default},
    {syscmd::OSC_TYPEPARAM1, 21306, S::Default},
    {syscmd::OSC_TYPEPARAM2, 21307, S::Default},
    {syscmd::OSC_TYPEPARAM3, 21308, S::Default},
    {syscmd::OSC_TYPEPARAM4, 21309, S::Default},
    {syscmd::OSC_TYPETRG, 21310, S::Default},
    {syscmd::OSC_STARTIDX_TRG, -1, S::NoDefault},
    {syscmd::OSC_ENDIDX_TRG, -1, S::NoDefault},
    {syscmd::OSC_SESSION, -1, S::NoDefault},
    {syscmd::FWNAME, -1, S::DefinitionsOnly},
    {syscmd::FWVER1, -1, S::DefinitionsOnly},
    {syscmd::FWVER2, -1, S::DefinitionsOnly},
    {syscmd::MEMID, -1, S::DefinitionsOnly},
    {syscmd::APPID, -1, S::DefinitionsOnly},
}};

} // namespace

// Returns string literals, so the caller has nothing to free.
const char* TargetDataTypeName(int32_t code) {
    switch (code) {
    case kTypeInt16: return "int16";
    case kTypeInt32: return "int32";
    case kTypeUInt16: return "uint16";
    case kTypeUInt32: return "uint32";
    case kTypeFloat: return "float";
    case kTypeBit: return "bit";
    case kTypeInt8: return "int8";
    case kTypeUInt8: return "uint8";
    default: return "float";
    }
}

// Unknown codes fall back to a 32-bit integer here but to "float" in TargetDataTypeName: code 7
// gives VT_I4 and "float". kTypeInt32 has no case of its own and reaches VT_I4 through the
// default.
uint16_t SysCommandVarType(int32_t targetType) {
    switch (targetType) {
    case kTypeInt16: return kVtI2;
    case kTypeUInt16: return kVtUI2;
    case kTypeUInt32: return kVtUI4;
    case kTypeFloat: return kVtR4;
    case kTypeBit: return kVtBool;
    case kTypeInt8: return kVtI1;
    case kTypeUInt8: return kVtUI1;
    default: return kVtI4;
    }
}

// kVtI4 itself is served by the default, so "VT_I4" does not prove that the code was 3; 8 gives
// the same text.
const char* VarTypeName(uint16_t vt) {
    switch (vt) {
    case kVtI2: return "VT_I2";
    case kVtR4: return "VT_R4";
    case kVtBool: return "VT_BOOL";
    case kVtI1: return "VT_I1";
    case kVtUI1: return "VT_UI1";
    case kVtUI2: return "VT_UI2";
    case kVtUI4: return "VT_UI4";
    default: return "VT_I4";
    }
}

// The span views a table with static storage, so it stays valid for the whole run.
std::span<const SysCommandInfo> SysCommands() { return kSysCommands; }

// A linear scan of a short table. The pointer refers to the table entry itself and can be kept.
const SysCommandInfo* FindSysCommand(std::string_view name) {
    for (const auto& c : kSysCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Here -1 covers both an unknown name and a known one without a default, such as OSC_SESSION; use
// FindSysCommand to tell them apart.
int SysCommandDefault(std::string_view name) {
    const SysCommandInfo* c = FindSysCommand(name);
    return c ? c->defaultIpa : -1;
}

} // namespace kym
