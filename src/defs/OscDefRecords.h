// The six record structures of a definitions file, the target data type codes, and the
// system command names with their built-in parameter numbers.
// SIGN_REC is stored byte for byte in acquisition data files: its layout never changes.
// Plain data and constant tables; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kym {

// Target data type codes (signals, system commands, parameter typeTarg, channel types).
// Any other code is decoded as a 32-bit float.
enum TargetDataType : int32_t {
    kTypeInt16 = 1,
    kTypeInt32 = 2,
    kTypeUInt16 = 3,
    kTypeUInt32 = 4,
    kTypeFloat = 5,
    kTypeBit = 6,
    kTypeInt8 = 12,
    kTypeUInt8 = 13,
};

// Short name of a data type code ("int16", "float", ...); "float" for unknown codes,
// as the decoder treats them.
const char* TargetDataTypeName(int32_t code);

// Variant type codes (OLE numbering) a system command's type selects for writes.
inline constexpr uint16_t kVtI2 = 2;
inline constexpr uint16_t kVtI4 = 3;
inline constexpr uint16_t kVtR4 = 4;
inline constexpr uint16_t kVtBool = 11;
inline constexpr uint16_t kVtI1 = 16;
inline constexpr uint16_t kVtUI1 = 17;
inline constexpr uint16_t kVtUI2 = 18;
inline constexpr uint16_t kVtUI4 = 19;

// 1 -> VT_I2, 3 -> VT_UI2, 4 -> VT_UI4, 5 -> VT_R4, 6 -> VT_BOOL, 12 -> VT_I1,
// 13 -> VT_UI1, anything else -> VT_I4.
uint16_t SysCommandVarType(int32_t targetType);
// "VT_I2", "VT_UI4", ... for the codes above; "VT_I4" for any other.
const char* VarTypeName(uint16_t vt);

// Record-type indexes, in registration order (CTextDb::RecPtr's first argument).
enum OscRecType : int {
    kRecVer = 0,
    kRecAppVer = 1,
    kRecPar = 2,
    kRecSys = 3,
    kRecSign = 4,
    kRecOpt = 5,
    kOscRecTypes = 6,
};

// "VER": the firmware identity the file was made for.
struct VER_REC {
    char name[5];
    int32_t vers1;
    int32_t vers2;
};

// "APPVER": PLC application version; kept, not consulted.
struct APPVER_REC {
    int32_t key;
};

// "PAR": one target parameter. Members in structure order (file order differs).
struct PAR_REC {
    int32_t ipa;
    int32_t set;
    char name[30];
    char um[10];
    double val;
    double scale;
    double offs;
    int32_t typePar;
    int32_t typeTarg;
    char descr[80];
    char note[200];
    char form[15];
    double min;
    double max;
    double targval;
};

// "SYS": binds a system command name to a target parameter number.
struct SYS_REC {
    int32_t ipa;
    char name[30];
    int32_t type;
    double val;
};

// "SIGN": one signal. Fixed 200-byte layout (stored in acquisition data files).
struct SIGN_REC {
    int32_t idx;            // >= 0 target signal number; < 0 address-defined
    char name[30];
    uint8_t zero1[2];
    int32_t type;           // target data type code
    char um[10];
    char descr[80];
    uint8_t zero2[6];
    double scale;           // resolved from strScale at load, refreshed from the target
    double offset;          // resolved from strOffs
    char strScale[10];      // decimal number, or "I" + parameter number
    char strOffs[10];
    int32_t trg;            // 0 sampled only, 1 sampled and trigger, 2 trigger only
    int32_t bitPos;
    char strAddr[15];       // hexadecimal address when idx < 0
    uint8_t ownedCopy;      // 0 in the definitions; 1 in a copy an acquisition owns
    uint32_t address;       // parsed from strAddr when idx < 0, else 0
};

static_assert(sizeof(SIGN_REC) == 200);
static_assert(offsetof(SIGN_REC, idx) == 0);
static_assert(offsetof(SIGN_REC, name) == 4);
static_assert(offsetof(SIGN_REC, zero1) == 34);
static_assert(offsetof(SIGN_REC, type) == 36);
static_assert(offsetof(SIGN_REC, um) == 40);
static_assert(offsetof(SIGN_REC, descr) == 50);
static_assert(offsetof(SIGN_REC, zero2) == 130);
static_assert(offsetof(SIGN_REC, scale) == 136);
static_assert(offsetof(SIGN_REC, offset) == 144);
static_assert(offsetof(SIGN_REC, strScale) == 152);
static_assert(offsetof(SIGN_REC, strOffs) == 162);
static_assert(offsetof(SIGN_REC, trg) == 172);
static_assert(offsetof(SIGN_REC, bitPos) == 176);
static_assert(offsetof(SIGN_REC, strAddr) == 180);
static_assert(offsetof(SIGN_REC, ownedCopy) == 195);
static_assert(offsetof(SIGN_REC, address) == 196);

// "OPT": a named option with five texts; only str1 is consulted.
struct OPT_REC {
    char name[40];
    char str1[40];
    char str2[40];
    char str3[40];
    char str4[40];
    char str5[40];
};

// Signal uses (SIGN_REC::trg).
inline constexpr int32_t kTrgSampleOnly = 0;
inline constexpr int32_t kTrgSampleAndTrigger = 1;
inline constexpr int32_t kTrgTriggerOnly = 2;
inline bool CanBeSampled(const SIGN_REC& s) { return s.trg == 0 || s.trg == 1; }
inline bool CanTrigger(const SIGN_REC& s) { return s.trg == 1 || s.trg == 2; }

// Options and what they select.
inline constexpr const char* kOptMemReadCmd = "MEMRDCMD";
inline constexpr const char* kOptTransform = "TRANFORM";
inline constexpr int kMemReadCmdDefault = 0x200;
inline constexpr int kMemReadCmdAlt = 0x201;

// System command names.
namespace syscmd {
inline constexpr const char* OSC_SCOPE1 = "OSC_SCOPE1";
inline constexpr const char* OSC_SCOPE2 = "OSC_SCOPE2";
inline constexpr const char* OSC_SCOPE3 = "OSC_SCOPE3";
inline constexpr const char* OSC_SCOPE4 = "OSC_SCOPE4";
inline constexpr const char* OSC_RATE = "OSC_RATE";
inline constexpr const char* OSC_TRG = "OSC_TRG";
inline constexpr const char* OSC_NUMCH = "OSC_NUMCH";
inline constexpr const char* OSC_ACQSTATE = "OSC_ACQSTATE";
inline constexpr const char* OSC_DIMD_CH1 = "OSC_DIMD_CH1";
inline constexpr const char* OSC_DIMD_CH2 = "OSC_DIMD_CH2";
inline constexpr const char* OSC_DIMD_CH3 = "OSC_DIMD_CH3";
inline constexpr const char* OSC_DIMD_CH4 = "OSC_DIMD_CH4";
inline constexpr const char* OSC_TYPED_CH1 = "OSC_TYPED_CH1";
inline constexpr const char* OSC_TYPED_CH2 = "OSC_TYPED_CH2";
inline constexpr const char* OSC_TYPED_CH3 = "OSC_TYPED_CH3";
inline constexpr const char* OSC_TYPED_CH4 = "OSC_TYPED_CH4";
inline constexpr const char* OSC_ADDRM_CH1 = "OSC_ADDRM_CH1";
inline constexpr const char* OSC_ADDRM_CH2 = "OSC_ADDRM_CH2";
inline constexpr const char* OSC_ADDRM_CH3 = "OSC_ADDRM_CH3";
inline constexpr const char* OSC_ADDRM_CH4 = "OSC_ADDRM_CH4";
inline constexpr const char* OSC_ADDRD_CH1 = "OSC_ADDRD_CH1";
inline constexpr const char* OSC_ADDRD_CH2 = "OSC_ADDRD_CH2";
inline constexpr const char* OSC_ADDRD_CH3 = "OSC_ADDRD_CH3";
inline constexpr const char* OSC_ADDRD_CH4 = "OSC_ADDRD_CH4";
inline constexpr const char* OSC_SCOPE_TRG_SRC = "OSC_SCOPE_TRG_SRC";
inline constexpr const char* OSC_SCOPE_TRG_LEV = "OSC_SCOPE_TRG_LEV";
inline constexpr const char* OSC_SCOPE_TRG_SLOPE = "OSC_SCOPE_TRG_SLOPE";
inline constexpr const char* OSC_SCOPE_TRG_OFFS = "OSC_SCOPE_TRG_OFFS";
inline constexpr const char* OSC_SCOPE_TRG_ARM = "OSC_SCOPE_TRG_ARM";
inline constexpr const char* OSC_DIMBUFFERMAX = "OSC_DIMBUFFERMAX";
inline constexpr const char* OSC_SAMPLE = "OSC_SAMPLE";
inline constexpr const char* OSC_MINSAMPLESTIME = "OSC_MINSAMPLESTIME";
inline constexpr const char* OSC_DATAPARAM1 = "OSC_DATAPARAM1";
inline constexpr const char* OSC_DATAPARAM2 = "OSC_DATAPARAM2";
inline constexpr const char* OSC_DATAPARAM3 = "OSC_DATAPARAM3";
inline constexpr const char* OSC_DATAPARAM4 = "OSC_DATAPARAM4";
inline constexpr const char* OSC_TRGPARAM = "OSC_TRGPARAM";
inline constexpr const char* OSC_TRGBIT = "OSC_TRGBIT";
inline constexpr const char* OSC_TYPEPARAM1 = "OSC_TYPEPARAM1";
inline constexpr const char* OSC_TYPEPARAM2 = "OSC_TYPEPARAM2";
inline constexpr const char* OSC_TYPEPARAM3 = "OSC_TYPEPARAM3";
inline constexpr const char* OSC_TYPEPARAM4 = "OSC_TYPEPARAM4";
inline constexpr const char* OSC_TYPETRG = "OSC_TYPETRG";
inline constexpr const char* OSC_STARTIDX_TRG = "OSC_STARTIDX_TRG";
inline constexpr const char* OSC_ENDIDX_TRG = "OSC_ENDIDX_TRG";
inline constexpr const char* OSC_SESSION = "OSC_SESSION";
inline constexpr const char* FWNAME = "FWNAME";
inline constexpr const char* FWVER1 = "FWVER1";
inline constexpr const char* FWVER2 = "FWVER2";
inline constexpr const char* MEMID = "MEMID";
inline constexpr const char* APPID = "APPID";

// The per-channel names, indexed by channel 0..3.
inline constexpr const char* OSC_SCOPE[4] = {OSC_SCOPE1, OSC_SCOPE2, OSC_SCOPE3, OSC_SCOPE4};
inline constexpr const char* OSC_DIMD_CH[4] = {OSC_DIMD_CH1, OSC_DIMD_CH2, OSC_DIMD_CH3, OSC_DIMD_CH4};
inline constexpr const char* OSC_TYPED_CH[4] = {OSC_TYPED_CH1, OSC_TYPED_CH2, OSC_TYPED_CH3, OSC_TYPED_CH4};
inline constexpr const char* OSC_ADDRM_CH[4] = {OSC_ADDRM_CH1, OSC_ADDRM_CH2, OSC_ADDRM_CH3, OSC_ADDRM_CH4};
inline constexpr const char* OSC_ADDRD_CH[4] = {OSC_ADDRD_CH1, OSC_ADDRD_CH2, OSC_ADDRD_CH3, OSC_ADDRD_CH4};
inline constexpr const char* OSC_DATAPARAM[4] = {OSC_DATAPARAM1, OSC_DATAPARAM2, OSC_DATAPARAM3, OSC_DATAPARAM4};
inline constexpr const char* OSC_TYPEPARAM[4] = {OSC_TYPEPARAM1, OSC_TYPEPARAM2, OSC_TYPEPARAM3, OSC_TYPEPARAM4};
} // namespace syscmd

// Where a system command's number may come from when the file has no "SYS" record.
enum class SysCommandSource {
    Default,         // settings "System Ipa", else the built-in default
    NoDefault,       // settings "System Ipa", else -1
    DefinitionsOnly, // the definitions file alone; -1 when absent
};

struct SysCommandInfo {
    const char* name;
    int defaultIpa;          // -1 when there is none
    SysCommandSource source;
};

// Every system command, in table order.
std::span<const SysCommandInfo> SysCommands();
// The entry for `name` matched with exact case, or nullptr.
const SysCommandInfo* FindSysCommand(std::string_view name);
// The built-in default number (exact case); -1 when the name has none.
int SysCommandDefault(std::string_view name);

} // namespace kym
