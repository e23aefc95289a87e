// The loaded definitions file of the oscilloscope control: the database, the signals'
// resolved scales, offsets and addresses, the scale reference list and every lookup.
// Belongs to one thread (the control's). Nothing here throws: Open catches the text
// database's exception, reports it and answers 2. Signals may have their scale and offset
// refreshed in place; their names, numbers and uses are indexed at load and stay as read.
//
// Usage:
//   kym::COscDefFile defs;
//   if (defs.Open("drive.osc") != 0) { /* defs.LastError() says why */ }
//   const kym::VER_REC* ver = defs.GetVerRec();              // null unless exactly one
//   const kym::PAR_REC* par = defs.GetParRec(1200);          // by parameter number
//   for (const kym::PAR_REC& p : defs.Params()) { ... }      // all, in file order
//   const kym::SYS_REC* memId = defs.GetSysRec("MEMID");     // name ignoring case
//   uint16_t vt = 0;
//   int ipa = defs.LookupSysCommand("OSC_RATE", &vt);        // file, settings, default
//   for (const kym::SIGN_REC& s : defs.Signals()) { ... }    // scale/offset/address resolved
//   const kym::SIGN_REC* sig = defs.GetSignRecByName("Speed");
#pragma once

#include "defs/OscDefDb.h"
#include "defs/OscDefRecords.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kym {

// A signal whose scale or offset names a parameter ("I" form).
struct ScaleRef {
    int32_t scaleParam;   // 0 when the scale is a number
    int32_t offsetParam;  // 0 when the offset is a number
    char name[32];        // the signal's name
};

class COscDefFile {
public:
    COscDefFile();
    ~COscDefFile();
    COscDefFile(const COscDefFile&) = delete;
    COscDefFile& operator=(const COscDefFile&) = delete;

    enum OpenResult : int {
        kOpened = 0,
        kNotLoaded = 1,      // refused by the library's check, or the file could not be read
        kMalformed = 2,      // the text database found a malformed line (already reported)
    };

    // Loads the file in place of any loaded one. With report false a malformed file is
    // not shown to the user (LastError still has the message).
    int Open(const std::string& path, bool report = true);
    // Uses text already in memory as the file's content; `name` stands for the path.
    int OpenText(std::string_view text, const std::string& name, bool report = true);
    void Close();

    bool IsLoaded() const { return m_db != nullptr; }
    COscDefDb* Db() { return m_db.get(); }
    const COscDefDb* Db() const { return m_db.get(); }
    const std::string& FileName() const;
    // Why the last Open failed; empty after a successful one.
    const std::string& LastError() const { return m_lastError; }

    // All records of a type, in file order (empty when nothing is loaded).
    std::span<const VER_REC> VerRecs() const;
    std::span<const APPVER_REC> AppVersions() const;
    std::span<const PAR_REC> Params() const;
    std::span<const SYS_REC> SysCommands() const;
    std::span<const SIGN_REC> Signals() const;
    std::span<SIGN_REC> Signals();
    std::span<const OPT_REC> Options() const;
    const std::vector<ScaleRef>& ScaleRefs() const { return m_scaleRefs; }

    // The version record when the file holds exactly one; null otherwise.
    const VER_REC* GetVerRec() const;

    // Definitions only, name compared ignoring case; first record wins.
    const SYS_REC* GetSysRec(std::string_view name) const;
    int GetSysIpa(std::string_view name) const;  // -1 when none

    // The parameter number of a system command and the variant type its writes use:
    // the file's "SYS" record, else the "System Ipa" section of the control's
    // application profile with the built-in default, else -1. Commands that only the
    // definitions may define (FWNAME, FWVER1, FWVER2, MEMID, APPID) skip the profile.
    int LookupSysCommand(std::string_view name, uint16_t* vt = nullptr) const;

    // The first parameter whose ipa equals the number.
    const PAR_REC* GetParRec(int ipa) const;

    // Signals. Positions are 0-based over all "SIGN" records in file order.
    int GetSignCount() const;
    SIGN_REC* GetSignRec(int pos);                   // null when trigger-only
    const SIGN_REC* GetSignRec(int pos) const;
    SIGN_REC* GetSignRecAny(int pos);
    const SIGN_REC* GetSignRecAny(int pos) const;
    SIGN_REC* GetSignRecByIdx(int idx);              // first non-trigger-only with this idx
    const SIGN_REC* GetSignRecByIdx(int idx) const;
    SIGN_REC* GetSignRecByName(std::string_view name);   // exact case, any use
    const SIGN_REC* GetSignRecByName(std::string_view name) const;
    int GetTrgSignCount() const;                     // trg 1 or 2
    SIGN_REC* GetTrgSignRec(int pos);
    const SIGN_REC* GetTrgSignRec(int pos) const;

    // Options, names compared ignoring case.
    int GetOptCount() const;
    const OPT_REC* GetOptRec(int pos) const;
    const OPT_REC* GetOptRecByName(std::string_view name) const;

    // What the file selects: 32-bit floats with swapped halves (single version record
    // whose name starts "DRN" in any case), the reverse linear transform ("TRANFORM"
    // str1 exactly "1"), and the memory-read packet command ("MEMRDCMD" str1 starting
    // with "1" gives 513, else 512).
    bool IsSwappedFloat() const;
    bool IsReverseLinear() const;
    int MemReadCommand() const;

    static bool CanBeSampled(const SIGN_REC& s) { return kym::CanBeSampled(s); }
    static bool CanTrigger(const SIGN_REC& s) { return kym::CanTrigger(s); }

private:
    template <class LoadFn>
    int load(const std::string& name, bool report, LoadFn&& fn);
    void resolve();
    int signByIdxPos(int idx) const;
    int signByNamePos(std::string_view name) const;

    std::unique_ptr<COscDefDb> m_db;
    std::vector<ScaleRef> m_scaleRefs;
    std::vector<int> m_trgPositions;
    std::unordered_map<std::string_view, int> m_signByName;
    std::unordered_map<int32_t, int> m_signByIdx;
    std::unordered_map<int32_t, int> m_parByIpa;
    std::string m_lastError;
};

} // namespace kym
