// The definitions database: the six record types of a definitions file registered on
// the text database, with their field tables and banners.
// Belongs to one thread; a malformed file makes Load answer 0 with the line in Malformed().
#pragma once

#include "defs/OscDefRecords.h"
#include "textdb/TextDb.h"

#include <span>
#include <vector>

namespace kym {

// Field tables, in file order.
extern const MEMODB_REC kVerFields[3];
extern const MEMODB_REC kAppVerFields[1];
extern const MEMODB_REC kParFields[15];
extern const MEMODB_REC kSysFields[4];
extern const MEMODB_REC kSignFields[10];
extern const MEMODB_REC kOptFields[6];

// Record keywords and banners, indexed by OscRecType.
extern const char* const kOscRecKeywords[kOscRecTypes];
extern const char* const kOscRecBanners[kOscRecTypes];
// Required leading fields per record type.
extern const int kOscRecRequired[kOscRecTypes];

class CVerRecDef : public CRecDef<VER_REC> {};
class CAppVerRecDef : public CRecDef<APPVER_REC> {};
class CParRecDef : public CRecDef<PAR_REC> {};
class CSysRecDef : public CRecDef<SYS_REC> {};
class CSignRecDef : public CRecDef<SIGN_REC> {};
class COptRecDef : public CRecDef<OPT_REC> {};

class COscDefDb : public CTextDb {
public:
    const std::vector<VER_REC>& VerRecs() const { return m_ver.Records(); }
    const std::vector<APPVER_REC>& AppVerRecs() const { return m_appVer.Records(); }
    const std::vector<PAR_REC>& ParRecs() const { return m_par.Records(); }
    const std::vector<SYS_REC>& SysRecs() const { return m_sys.Records(); }
    const std::vector<SIGN_REC>& SignRecs() const { return m_sign.Records(); }
    std::vector<SIGN_REC>& SignRecs() { return m_sign.Records(); }
    const std::vector<OPT_REC>& OptRecs() const { return m_opt.Records(); }

    // For building a database in code (tests, generators): appends a record as it is.
    void Add(const VER_REC& r) { m_ver.Records().push_back(r); }
    void Add(const APPVER_REC& r) { m_appVer.Records().push_back(r); }
    void Add(const PAR_REC& r) { m_par.Records().push_back(r); }
    void Add(const SYS_REC& r) { m_sys.Records().push_back(r); }
    void Add(const SIGN_REC& r) { m_sign.Records().push_back(r); }
    void Add(const OPT_REC& r) { m_opt.Records().push_back(r); }

protected:
    void Init() override;

private:
    CVerRecDef m_ver;
    CAppVerRecDef m_appVer;
    CParRecDef m_par;
    CSysRecDef m_sys;
    CSignRecDef m_sign;
    COptRecDef m_opt;
};

} // namespace kym
