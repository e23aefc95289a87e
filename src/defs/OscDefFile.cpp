/*
 * Loads a definitions file into a COscDefDb and answers lookups on its records. Open and OpenText
 * go through load, which drops the old database, reads a new one and calls resolve; resolve works
 * out each signal's address, scale and offset and builds the indexes by parameter, signal number,
 * signal name and trigger use. The indexes hold positions in the database's record lists, so Close
 * clears them with it. Record pointers and spans handed out stay good only until the next Close or
 * load.
 */
#include "defs/OscDefFile.h"

#include "settings/Settings.h"
#include "platform/profile/Profile.h"
#include "platform/sys/AsciiCase.h"
#include "platform/sys/CNum.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace kym {

namespace {

// FileName returns a reference, so it needs a string that outlives the call when no file is open.
const std::string kEmpty;

template <std::size_t N>
std::string_view fieldText(const char (&f)[N]) {
    // A full field may have no terminator, so the length stops at the array size. The view points
    // into the record and must not outlive it.
    return std::string_view(f, strnlen(f, N));
}

// Hexadecimal digits from the start (an "0x" prefix allowed), up to the first other
// character; values beyond 32 bits stay at 0xFFFFFFFF.
uint32_t parseHexAddress(std::string_view s) {
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = v * 16 + static_cast<uint64_t>(d);
        // Checked after each digit, so v cannot outgrow 64 bits however long the text is. "0x1F"
        // gives 1, then 1 * 16 + 15 = 31; no digits give 0.
        if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(v);
}

// A scale or offset text as a decimal number, read leniently like atof. strtod would
// also read hexadecimal ("0x10" as 16); as a decimal number that text is 0.
double decimalValue(std::string_view text) {
    std::string_view digits = text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return 0.0;
    const double v = catof(text);
    return std::isfinite(v) ? v : 0.0;
}

// One scale or offset text: "I<n>" names parameter n (returned in `param`), anything
// else is a decimal number. Empty leaves the value untouched.
void resolveValue(std::string_view text, const COscDefFile& defs, double& value, int32_t& param, bool& isRef) {
    if (text.empty()) return;
    if (text.front() == 'I') {
        isRef = true;
        long n = catol(text.substr(1));
        param = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
        // An unknown parameter leaves value as it was, but param and isRef still record the
        // reference. With "I12", param is 12 and value becomes parameter 12's val if the file
        // defines it.
        if (const PAR_REC* p = defs.GetParRec(param)) value = p->val;
        return;
    }
    value = decimalValue(text);
}

} // namespace

COscDefFile::COscDefFile() = default;
COscDefFile::~COscDefFile() = default;

const std::string& COscDefFile::FileName() const { return m_db ? m_db->FileName() : kEmpty; }

// Closing first means a failed load leaves no file open, not the previous one. The new database
// becomes m_db only once fn has read it, and before resolve, which works on m_db. report matters
// only for a malformed file; other failures just set m_lastError.
template <class LoadFn>
int COscDefFile::load(const std::string& name, bool report, LoadFn&& fn) {
    Close();
    m_lastError.clear();
    auto db = std::make_unique<COscDefDb>();
    if (!fn(*db)) {
        if (const auto& malformed = db->Malformed()) {
            m_lastError = malformed->what();
            if (report) malformed->ReportError();
            return kMalformed;
        }
        m_lastError = db->LastError().empty() ? std::string("the file could not be read") : db->LastError();
        m_lastError = name + ": " + m_lastError;
        return kNotLoaded;
    }
    m_db = std::move(db);
    resolve();
    return kOpened;
}

int COscDefFile::Open(const std::string& path, bool report) {
    std::string reason;
    // A failed version check does not reach load, so the old file is closed here to give the same
    // outcome.
    if (CTextDb::CheckVer(path, &reason) == -1) {
        Close();
        m_lastError = path + ": " + reason;
        return kNotLoaded;
    }
    return load(path, report, [&](COscDefDb& db) { return db.Load(path) != 0; });
}

int COscDefFile::OpenText(std::string_view text, const std::string& name, bool report) {
    return load(name, report, [&](COscDefDb& db) { return db.LoadText(text, name) != 0; });
}

// Leaves m_lastError alone, so the reason for a failed load can still be read.
void COscDefFile::Close() {
    m_signByName.clear();
    m_signByIdx.clear();
    m_parByIpa.clear();
    m_trgPositions.clear();
    m_scaleRefs.clear();
    m_db.reset();
}

void COscDefFile::resolve() {
    m_scaleRefs.clear();
    m_trgPositions.clear();
    m_signByName.clear();
    m_signByIdx.clear();
    m_parByIpa.clear();

    const auto& pars = m_db->ParRecs();
    m_parByIpa.reserve(pars.size());
    // Built before the signals, whose "I<n>" texts are looked up through GetParRec. try_emplace
    // keeps the first record when a number occurs twice.
    for (std::size_t i = 0; i < pars.size(); ++i) m_parByIpa.try_emplace(pars[i].ipa, static_cast<int>(i));

    auto& signs = m_db->SignRecs();
    m_signByName.reserve(signs.size());
    m_signByIdx.reserve(signs.size());
    for (std::size_t i = 0; i < signs.size(); ++i) {
        SIGN_REC& s = signs[i];
        const int pos = static_cast<int>(i);
        // Only a signal with a negative idx takes its address from strAddr; the others get 0.
        s.address = s.idx < 0 ? parseHexAddress(fieldText(s.strAddr)) : 0;

        ScaleRef ref{};
        bool isRef = false;
        resolveValue(fieldText(s.strScale), *this, s.scale, ref.scaleParam, isRef);
        resolveValue(fieldText(s.strOffs), *this, s.offset, ref.offsetParam, isRef);
        // One entry covers both texts, so it is added if either names a parameter. The copy stops
        // one byte short of the cleared name, which leaves it terminated.
        if (isRef) {
            std::string_view n = fieldText(s.name);
            std::memcpy(ref.name, n.data(), std::min(n.size(), sizeof ref.name - 1));
            m_scaleRefs.push_back(ref);
        }
        s.ownedCopy = 0;

        m_signByName.try_emplace(fieldText(s.name), pos);
        // Trigger-only signals stay out of this index, so one that shares an idx with an ordinary
        // signal cannot hide it.
        if (s.trg != kTrgTriggerOnly) m_signByIdx.try_emplace(s.idx, pos);
        if (CanTrigger(s)) m_trgPositions.push_back(pos);
    }
}

// ---------------------------------------------------------------- record lists

std::span<const VER_REC> COscDefFile::VerRecs() const {
    // Without a file each list is empty, so a loop over it needs no check first.
    return m_db ? std::span<const VER_REC>(m_db->VerRecs()) : std::span<const VER_REC>();
}
std::span<const APPVER_REC> COscDefFile::AppVersions() const {
    return m_db ? std::span<const APPVER_REC>(m_db->AppVerRecs()) : std::span<const APPVER_REC>();
}
std::span<const PAR_REC> COscDefFile::Params() const {
    return m_db ? std::span<const PAR_REC>(m_db->ParRecs()) : std::span<const PAR_REC>();
}
std::span<const SYS_REC> COscDefFile::SysCommands() const {
    return m_db ? std::span<const SYS_REC>(m_db->SysRecs()) : std::span<const SYS_REC>();
}
std::span<const SIGN_REC> COscDefFile::Signals() const {
    return m_db ? std::span<const SIGN_REC>(m_db->SignRecs()) : std::span<const SIGN_REC>();
}
std::span<SIGN_REC> COscDefFile::Signals() {
    return m_db ? std::span<SIGN_REC>(m_db->SignRecs()) : std::span<SIGN_REC>();
}
std::span<const OPT_REC> COscDefFile::Options() const {
    return m_db ? std::span<const OPT_REC>(m_db->OptRecs()) : std::span<const OPT_REC>();
}

// ---------------------------------------------------------------- lookups

const VER_REC* COscDefFile::GetVerRec() const {
    // A file with no version record, or with more than one, counts as having none.
    if (!m_db || m_db->VerRecs().size() != 1) return nullptr;
    return &m_db->VerRecs().front();
}

const SYS_REC* COscDefFile::GetSysRec(std::string_view name) const {
    for (const SYS_REC& r : SysCommands())
        if (equalsIgnoreAsciiCase(fieldText(r.name), name)) return &r;
    return nullptr;
}

int COscDefFile::GetSysIpa(std::string_view name) const {
    const SYS_REC* r = GetSysRec(name);
    return r ? r->ipa : -1;
}

// The file's own record wins. Otherwise the profile's "System Ipa" entry for the name is used,
// with the built-in default behind it; a DefinitionsOnly command skips both and gives -1. vt, if
// given, is set in each case, to kVtI4 when the file has no record.
int COscDefFile::LookupSysCommand(std::string_view name, uint16_t* vt) const {
    if (const SYS_REC* r = GetSysRec(name)) {
        if (vt) *vt = SysCommandVarType(r->type);
        return r->ipa;
    }
    if (vt) *vt = kVtI4;
    const SysCommandInfo* info = FindSysCommand(name);
    if (info && info->source == SysCommandSource::DefinitionsOnly) return -1;
    const int def = info ? info->defaultIpa : -1;
    const std::string key(name);
    if (key.empty()) return def;
    return GetPrivateProfileInt("System Ipa", key.c_str(), def, kAppProfile);
}

const PAR_REC* COscDefFile::GetParRec(int ipa) const {
    if (!m_db) return nullptr;
    auto it = m_parByIpa.find(ipa);
    return it == m_parByIpa.end() ? nullptr : &m_db->ParRecs()[static_cast<std::size_t>(it->second)];
}

int COscDefFile::GetSignCount() const { return m_db ? static_cast<int>(m_db->SignRecs().size()) : 0; }

const SIGN_REC* COscDefFile::GetSignRecAny(int pos) const {
    if (pos < 0 || pos >= GetSignCount()) return nullptr;
    return &m_db->SignRecs()[static_cast<std::size_t>(pos)];
}
SIGN_REC* COscDefFile::GetSignRecAny(int pos) {
    return const_cast<SIGN_REC*>(static_cast<const COscDefFile*>(this)->GetSignRecAny(pos));
}

// Positions are not renumbered: if signal 1 of 3 is trigger-only, GetSignCount is still 3 and
// GetSignRec(1) is null, so a loop must expect gaps.
const SIGN_REC* COscDefFile::GetSignRec(int pos) const {
    const SIGN_REC* s = GetSignRecAny(pos);
    return s && s->trg != kTrgTriggerOnly ? s : nullptr;
}
SIGN_REC* COscDefFile::GetSignRec(int pos) {
    return const_cast<SIGN_REC*>(static_cast<const COscDefFile*>(this)->GetSignRec(pos));
}

int COscDefFile::signByIdxPos(int idx) const {
    auto it = m_signByIdx.find(idx);
    return it == m_signByIdx.end() ? -1 : it->second;
}

const SIGN_REC* COscDefFile::GetSignRecByIdx(int idx) const {
    const int pos = signByIdxPos(idx);
    // Without a file the index is empty and pos is -1, so m_db is not touched.
    return pos < 0 ? nullptr : &m_db->SignRecs()[static_cast<std::size_t>(pos)];
}
SIGN_REC* COscDefFile::GetSignRecByIdx(int idx) {
    return const_cast<SIGN_REC*>(static_cast<const COscDefFile*>(this)->GetSignRecByIdx(idx));
}

int COscDefFile::signByNamePos(std::string_view name) const {
    auto it = m_signByName.find(name);
    return it == m_signByName.end() ? -1 : it->second;
}

const SIGN_REC* COscDefFile::GetSignRecByName(std::string_view name) const {
    if (!m_db) return nullptr;
    int pos = signByNamePos(name);
    return pos < 0 ? nullptr : &m_db->SignRecs()[static_cast<std::size_t>(pos)];
}
SIGN_REC* COscDefFile::GetSignRecByName(std::string_view name) {
    return const_cast<SIGN_REC*>(static_cast<const COscDefFile*>(this)->GetSignRecByName(name));
}

int COscDefFile::GetTrgSignCount() const { return static_cast<int>(m_trgPositions.size()); }

const SIGN_REC* COscDefFile::GetTrgSignRec(int pos) const {
    if (pos < 0 || pos >= GetTrgSignCount()) return nullptr;
    // GetSignRec would refuse trigger-only signals. pos counts in the trigger list: with
    // m_trgPositions holding 0 and 3, pos 1 gives signal 3.
    return GetSignRecAny(m_trgPositions[static_cast<std::size_t>(pos)]);
}
SIGN_REC* COscDefFile::GetTrgSignRec(int pos) {
    return const_cast<SIGN_REC*>(static_cast<const COscDefFile*>(this)->GetTrgSignRec(pos));
}

int COscDefFile::GetOptCount() const { return static_cast<int>(Options().size()); }

const OPT_REC* COscDefFile::GetOptRec(int pos) const {
    if (pos < 0 || pos >= GetOptCount()) return nullptr;
    return &Options()[static_cast<std::size_t>(pos)];
}

const OPT_REC* COscDefFile::GetOptRecByName(std::string_view name) const {
    for (const OPT_REC& o : Options())
        if (equalsIgnoreAsciiCase(fieldText(o.name), name)) return &o;
    return nullptr;
}

bool COscDefFile::IsSwappedFloat() const {
    const VER_REC* v = GetVerRec();
    if (!v) return false;
    std::string_view n = fieldText(v->name);
    // Only the first three letters count, in either case: "drn5" matches, "DR" is too short.
    return n.size() >= 3 && equalsIgnoreAsciiCase(n.substr(0, 3), "DRN");
}

bool COscDefFile::IsReverseLinear() const {
    const OPT_REC* o = GetOptRecByName(kOptTransform);
    // The whole text must be "1", whereas MemReadCommand looks at the first character only: "10"
    // passes there but not here.
    return o && fieldText(o->str1) == "1";
}

int COscDefFile::MemReadCommand() const {
    const OPT_REC* o = GetOptRecByName(kOptMemReadCmd);
    return o && o->str1[0] == '1' ? kMemReadCmdAlt : kMemReadCmdDefault;
}

} // namespace kym
