// The text database: a line-oriented text file of typed records, one record per line,
// a keyword first and the fields after it. A derived class registers its record types,
// delimiters and comment marker in Init; Load reads a file into the record lists.
// Objects belong to one thread. Nothing leaves the library by an exception: a load answers
// its Status, and a malformed line is kept as a CTextDbException record for the caller to
// report.
#pragma once

#include "textdb/MemoDb.h"

#include "platform/sys/Status.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

// A malformed file: names the file, the line (1-based; 0 when the file as a whole is
// at fault) and what is wrong. ReportError shows it as a message box with the stop icon.
// Raised and caught inside the library; callers get it from CTextDb::Malformed.
class CTextDbException : public std::exception {
public:
    CTextDbException(std::string file, int line, std::string problem);

    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& File() const { return m_file; }
    int Line() const { return m_line; }
    const std::string& Problem() const { return m_problem; }

    // Shows the message in a message box with the stop icon (through UiServices);
    // returns the box's answer.
    int ReportError() const;

private:
    std::string m_file;
    int m_line;
    std::string m_problem;
    std::string m_message;
};

// One record type. The slots up to FieldName keep the library's order; the base class
// answers 0, null or an empty text and does nothing.
class CRecDefIntf {
public:
    virtual void* RecPtr(int i);                            // slot 0
    virtual bool SetField(int i, const char* text);         // slot 1: true when converted
    virtual int SetRec(int i);                              // slot 2
    virtual MemoDbType FieldType(int i);                    // slot 3
    virtual std::string GetField(int i);                    // slot 4
    virtual unsigned NumRecs();                             // slot 5
    virtual void AddRec();                                  // slot 6
    virtual void Clean();                                   // slot 7
    virtual const char* FieldName(unsigned short i);        // slot 8
    virtual void RemoveAll();                               // empties the stored records
    virtual ~CRecDefIntf() = default;

    // n when n is not larger than the field count, 0 otherwise.
    void SetNumRqFields(int n) { m_numRqFields = (n >= 0 && n <= m_numFields) ? n : 0; }
    int NumRqFields() const { return m_numRqFields; }
    int NumFields() const { return m_numFields; }

    void SetKeyword(std::string keyword) { m_keyword = std::move(keyword); }
    const std::string& Keyword() const { return m_keyword; }
    void SetBanner(std::string banner) { m_banner = std::move(banner); }
    const std::string& Banner() const { return m_banner; }

protected:
    void SetNumFields(int n) { m_numFields = n; }

private:
    int m_numRqFields = 0;
    int m_numFields = 0;
    std::string m_keyword;
    std::string m_banner;
};

// A record type stored as an array of the structure T, with a current-record buffer;
// field work goes through a CMemoDb.
template <class T>
class CRecDef : public CRecDefIntf {
public:
    void InitFields(const MEMODB_REC* table, unsigned count) {
        m_memo.Init(table, count);
        SetNumFields(static_cast<int>(count));
    }

    void* RecPtr(int i) override { return valid(i) ? &m_recs[static_cast<std::size_t>(i)] : nullptr; }
    bool SetField(int i, const char* text) override {
        return i >= 0 && m_memo.SetField(text, &m_cur, static_cast<unsigned>(i));
    }
    int SetRec(int i) override {
        if (!valid(i)) return 0;
        m_cur = m_recs[static_cast<std::size_t>(i)];
        return 1;
    }
    MemoDbType FieldType(int i) override { return i >= 0 ? m_memo.FieldType(static_cast<unsigned>(i)) : kMemoNone; }
    std::string GetField(int i) override {
        return i >= 0 ? m_memo.GetString(&m_cur, static_cast<unsigned>(i)) : std::string();
    }
    unsigned NumRecs() override { return static_cast<unsigned>(m_recs.size()); }
    void AddRec() override { m_recs.push_back(m_cur); }
    void Clean() override {
        // Zero every byte, padding included: some records are stored byte for byte.
        if constexpr (std::is_trivially_copyable_v<T>) std::memset(static_cast<void*>(&m_cur), 0, sizeof(T));
        else m_cur = T{};
    }
    const char* FieldName(unsigned short i) override { return m_memo.FieldName(i); }
    void RemoveAll() override { m_recs.clear(); }

    const std::vector<T>& Records() const { return m_recs; }
    std::vector<T>& Records() { return m_recs; }
    T& Current() { return m_cur; }
    const CMemoDb& Memo() const { return m_memo; }

private:
    bool valid(int i) const { return i >= 0 && static_cast<std::size_t>(i) < m_recs.size(); }

    std::vector<T> m_recs;
    T m_cur{};
    CMemoDb m_memo;
};

class CTextDb {
public:
    virtual ~CTextDb() = default;
    CTextDb() = default;
    CTextDb(const CTextDb&) = delete;
    CTextDb& operator=(const CTextDb&) = delete;

    // Files larger than this are refused: a definitions file of 100,000 signals is
    // about 20 MB.
    static constexpr std::uintmax_t kMaxFileSize = 64u * 1024u * 1024u;

    // -1 when the file must not be loaded: it cannot be opened, is not a regular file,
    // is larger than kMaxFileSize, or is not text (a zero byte in its first 4 KB, as in
    // a UTF-16 file). 0 otherwise. `reason`, when given, receives why.
    static int CheckVer(const std::string& path);
    static int CheckVer(const std::string& path, std::string* reason);

    // Results of a load (LoadStatus().code).
    enum LoadCode : int { kLoadOk = 0, kLoadUnreadable = 1, kLoadMalformed = 2 };

    // Calls Init once, empties every record list and reads the file. Non-zero on
    // success; 0 when the file cannot be read or has a malformed line (LoadStatus says
    // which and why; Malformed holds the line). After a malformed line the record lists are
    // partly filled.
    int Load(const std::string& path);
    // The same from text already in memory; `name` stands for the file in messages.
    int LoadText(std::string_view text, const std::string& name);
    // What the last load found: kLoadOk, kLoadUnreadable (reason as LastError) or
    // kLoadMalformed (reason "file, line n: problem").
    const Status& LoadStatus() const { return m_loadStatus; }
    // The malformed line of the last load, when it had one.
    const std::optional<CTextDbException>& Malformed() const { return m_malformed; }

    // The file as this library writes it: each record type's banner, then its records,
    // one per line, fields separated by tabs, texts quoted when empty or holding blanks.
    std::string Format();
    bool Save(const std::string& path);

    void* RecPtr(int type, int i);
    CRecDefIntf* RecDef(int type);
    int RecTypes() const { return static_cast<int>(m_recDefs.size()); }
    const std::string& FileName() const { return m_fileName; }
    const std::string& LastError() const { return m_lastError; }
    const std::string& Delimiters() const { return m_delimiters; }
    const std::string& CommentMarker() const { return m_comment; }

protected:
    // Registers record types, delimiters and the comment marker.
    virtual void Init() {}

    void AddRecDef(CRecDefIntf* def) { m_recDefs.push_back(def); }
    void SetDelimiters(std::string delimiters) { m_delimiters = std::move(delimiters); }
    void SetCommentMarker(std::string marker) { m_comment = std::move(marker); }

private:
    void ensureInit();
    CRecDefIntf* findKeyword(std::string_view keyword) const;
    [[noreturn]] void fail(int line, std::string problem) const;
    int parse(std::string_view text);
    int unreadable(std::string reason);

    std::vector<CRecDefIntf*> m_recDefs;
    std::string m_fileName;
    std::string m_lastError;
    Status m_loadStatus;
    std::optional<CTextDbException> m_malformed;
    std::string m_delimiters = "\t \"";
    std::string m_comment = ";";
    bool m_initialised = false;
};

} // namespace kym
