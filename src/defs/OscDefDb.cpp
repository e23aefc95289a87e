/*
 * Describes six record types as field tables and registers them with the database. A table entry
 * ties a field's name to its type, text size and offset in the record struct. Init gives each
 * definition its table, keyword, banner and required count, and only then adds the definitions and
 * sets the delimiters and the comment marker.
 */
#include "defs/OscDefDb.h"

#include <cstddef>

namespace kym {

// The member's name becomes the field's name, so renaming a struct member renames the field. Only
// text entries carry a size; numbers have 0.
#define KYM_INT(S, f) {#f, kMemoInt, 0, offsetof(S, f)}
#define KYM_REAL(S, f) {#f, kMemoReal, 0, offsetof(S, f)}
#define KYM_TEXT(S, f) {#f, kMemoText, sizeof(S::f), offsetof(S, f)}

const MEMODB_REC kVerFields[3] = {
    KYM_TEXT(VER_REC, name),
    KYM_INT(VER_REC, vers1),
    KYM_INT(VER_REC, vers2),
};

const MEMODB_REC kAppVerFields[1] = {
    KYM_INT(APPVER_REC, key),
};

const MEMODB_REC kParFields[15] = {
    KYM_INT(PAR_REC, ipa),     KYM_INT(PAR_REC, set),     KYM_TEXT(PAR_REC, name),  KYM_INT(PAR_REC, typePar),
    KYM_REAL(PAR_REC, val),    KYM_INT(PAR_REC, typeTarg), KYM_REAL(PAR_REC, scale), KYM_REAL(PAR_REC, offs),
    KYM_TEXT(PAR_REC, um),     KYM_TEXT(PAR_REC, descr),  KYM_TEXT(PAR_REC, note),  KYM_TEXT(PAR_REC, form),
    KYM_REAL(PAR_REC, min),    KYM_REAL(PAR_REC, max),    KYM_REAL(PAR_REC, targval),
};

const MEMODB_REC kSysFields[4] = {
    KYM_INT(SYS_REC, ipa),
    KYM_TEXT(SYS_REC, name),
    KYM_INT(SYS_REC, type),
    KYM_REAL(SYS_REC, val),
};

const MEMODB_REC kSignFields[10] = {
    KYM_INT(SIGN_REC, idx),       KYM_INT(SIGN_REC, type),     KYM_TEXT(SIGN_REC, name),
    KYM_TEXT(SIGN_REC, um),       KYM_TEXT(SIGN_REC, descr),   KYM_TEXT(SIGN_REC, strScale),
    KYM_TEXT(SIGN_REC, strOffs),  KYM_INT(SIGN_REC, trg),      KYM_INT(SIGN_REC, bitPos),
    KYM_TEXT(SIGN_REC, strAddr),
};

const MEMODB_REC kOptFields[6] = {
    KYM_TEXT(OPT_REC, name), KYM_TEXT(OPT_REC, str1), KYM_TEXT(OPT_REC, str2),
    KYM_TEXT(OPT_REC, str3), KYM_TEXT(OPT_REC, str4), KYM_TEXT(OPT_REC, str5),
};

#undef KYM_INT
#undef KYM_REAL
#undef KYM_TEXT

// Indexed by OscRecType, as are the banners and required counts, so all three must keep the same
// order.
const char* const kOscRecKeywords[kOscRecTypes] = {"VER", "APPVER", "PAR", "SYS", "SIGN", "OPT"};

const char* const kOscRecBanners[kOscRecTypes] = {
    ";\n;\tVersion record\n;\n",  ";\n;\tPLC Application version record\n;\n",
    ";\n;\tParameters record\n;\n", ";\n;\tSystem commands record\n;\n",
    ";\n;\tSignal\n;\n",           ";\n;\tOptions\n;\n",
};

// PAR asks for 10 of 15 fields, SYS for 3 of 4 and SIGN for 9 of 10; the others ask for all.
const int kOscRecRequired[kOscRecTypes] = {3, 1, 10, 3, 9, 6};

namespace {

// N is deduced from the table, so the count can't disagree with it. The compiler doesn't check
// that type belongs to the table.
template <class Def, std::size_t N>
void registerDef(Def& def, const MEMODB_REC (&table)[N], OscRecType type, std::vector<CRecDefIntf*>& out) {
    def.InitFields(table, N);
    def.SetNumRqFields(static_cast<int>(N));
    out.push_back(&def);
    def.SetKeyword(kOscRecKeywords[type]);
    def.SetBanner(kOscRecBanners[type]);
    // Replaces the full count set above, for PAR 15 by 10.
    if (kOscRecRequired[type] != static_cast<int>(N)) def.SetNumRqFields(kOscRecRequired[type]);
}

} // namespace

void COscDefDb::Init() {
    std::vector<CRecDefIntf*> defs;
    registerDef(m_ver, kVerFields, kRecVer, defs);
    registerDef(m_appVer, kAppVerFields, kRecAppVer, defs);
    registerDef(m_par, kParFields, kRecPar, defs);
    registerDef(m_sys, kSysFields, kRecSys, defs);
    registerDef(m_sign, kSignFields, kRecSign, defs);
    registerDef(m_opt, kOptFields, kRecOpt, defs);
    for (CRecDefIntf* d : defs) AddRecDef(d);
    SetDelimiters("\t \"");
    // Each banner line starts with this character, so a new marker needs new banners.
    SetCommentMarker(";");
}

} // namespace kym
