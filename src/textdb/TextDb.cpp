/*
 * Reads and writes a line-oriented text file of typed records. Load collects the file's bytes and
 * hands them to LoadText, which runs parse; parse finds the record type by the first token, fills
 * that type's current record field by field and appends it. A bad line leaves parse as an
 * exception that LoadText turns into a status. Format goes the other way, through the same current
 * record. Record types must be registered before any of this, so the entry points that use them
 * call ensureInit first.
 */
#include "textdb/TextDb.h"

#include "platform/sys/AtomicFile.h"
#include "platform/sys/AsciiCase.h"
#include "platform/sys/CNum.h"
#include "textdb/TextDbTokenizer.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace kym {

namespace {

// Quoted, cut to a readable length, with control characters shown as '?'.
std::string quoteForMessage(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        // Unsigned, so that bytes from 0x80 on are not taken for control characters where char is
        // signed.
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (text.size() > kShown) out += "...";
    out += "'";
    return out;
}

// The words complete the "must be ..." message that parse builds for a field that does not
// convert.
const char* typeWord(MemoDbType t) {
    switch (t) {
    case kMemoInt: return "an integer";
    case kMemoReal: return "a number";
    case kMemoText: return "a text";
    default: return "a field";
    }
}

constexpr std::size_t kProbeSize = 4096;

} // namespace

// ---------------------------------------------------------------- CRecDefIntf

void* CRecDefIntf::RecPtr(int) { return nullptr; }
bool CRecDefIntf::SetField(int, const char*) { return false; }
int CRecDefIntf::SetRec(int) { return 0; }
MemoDbType CRecDefIntf::FieldType(int) { return kMemoNone; }
std::string CRecDefIntf::GetField(int) { return {}; }
unsigned CRecDefIntf::NumRecs() { return 0; }
void CRecDefIntf::AddRec() {}
void CRecDefIntf::Clean() {}
const char* CRecDefIntf::FieldName(unsigned short) { return ""; }
void CRecDefIntf::RemoveAll() {}

// ---------------------------------------------------------------- CTextDbException

CTextDbException::CTextDbException(std::string file, int line, std::string problem)
    : m_file(std::move(file)), m_line(line), m_problem(std::move(problem)) {
    // Built from the members, because the parameters have already been moved from. Keeping the
    // text in the object lets what() return a pointer that stays valid as long as the exception
    // does.
    m_message = line > 0 ? cformat("%s, line %d: %s", m_file.c_str(), line, m_problem.c_str())
                         : cformat("%s: %s", m_file.c_str(), m_problem.c_str());
}

// ---------------------------------------------------------------- CTextDb

int CTextDb::CheckVer(const std::string& path) { return CheckVer(path, nullptr); }

int CTextDb::CheckVer(const std::string& path, std::string* reason) {
    auto refuse = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return -1;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refuse(cformat("cannot open the file: %s", std::strerror(errno)));
    // Checked before the file is opened: opening a FIFO for reading, for example, would wait for a
    // writer.
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileSize)
        return refuse(cformat("the file is larger than %ju bytes", kMaxFileSize));
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse("cannot open the file for reading");
    char probe[kProbeSize];
    in.read(probe, sizeof probe);
    // A file shorter than the probe makes the read fail, yet its bytes are there; only the
    // gcount() bytes read are searched, as the rest of the buffer is uninitialised.
    if (std::memchr(probe, 0, static_cast<std::size_t>(in.gcount())) != nullptr)
        return refuse("not a text file (it contains zero bytes)");
    if (reason) reason->clear();
    return 0;
}

// Init is virtual and cannot reach the derived class from the base constructor, so it runs on
// first use. The flag is set before the call, so that an Init that itself uses RecDef does not
// start over and register its types twice.
void CTextDb::ensureInit() {
    if (m_initialised) return;
    m_initialised = true;
    Init();
}

int CTextDb::Load(const std::string& path) {
    ensureInit();
    // Emptied before the file is opened, so a failed load leaves no records of the previous one.
    for (CRecDefIntf* d : m_recDefs) d->RemoveAll();
    m_fileName = path;
    m_lastError.clear();
    m_loadStatus = Status::Ok();
    m_malformed.reset();

    std::ifstream in(path, std::ios::binary);
    if (!in) return unreadable(cformat("cannot open the file: %s", std::strerror(errno)));
    // Read at most one byte past the limit, so a file that grew since CheckVer is caught.
    std::string text;
    char block[1 << 16];
    // The last block is usually short: read then fails but gcount() is positive, so the block is
    // still appended, and the next pass ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFileSize) return unreadable(cformat("the file is larger than %ju bytes", kMaxFileSize));
    }
    // The normal end of the file sets the eof and fail bits; only bad() tells a real read error.
    if (in.bad()) return unreadable("read error");
    return LoadText(text, path);
}

// Returns 0 so that Load can return the call directly. This is the one place that gives
// m_lastError a text; after a malformed line it stays empty and LoadStatus holds the reason.
int CTextDb::unreadable(std::string reason) {
    m_lastError = reason;
    m_loadStatus = Status::Fail(kLoadUnreadable, std::move(reason));
    return 0;
}

// Searches in the order of registration, so of two types whose keywords differ only in ASCII case
// the first one wins.
CRecDefIntf* CTextDb::findKeyword(std::string_view keyword) const {
    for (CRecDefIntf* d : m_recDefs)
        if (equalsIgnoreAsciiCase(d->Keyword(), keyword)) return d;
    return nullptr;
}

void CTextDb::fail(int line, std::string problem) const { throw CTextDbException(m_fileName, line, std::move(problem)); }

int CTextDb::LoadText(std::string_view text, const std::string& name) {
    ensureInit();
    for (CRecDefIntf* d : m_recDefs) d->RemoveAll();
    m_fileName = name;
    m_lastError.clear();
    m_loadStatus = Status::Ok();
    m_malformed.reset();
    // A malformed line ends the parse by the library's own exception, which stops here.
    try {
        // Records added before the bad line stay in their lists.
        return parse(text);
    } catch (const CTextDbException& e) {
        m_malformed = e;
        m_loadStatus = Status::Fail(kLoadMalformed, e.what());
        return 0;
    }
}

int CTextDb::parse(std::string_view text) {
    // Drops a UTF-8 byte order mark, which would otherwise become part of the first line's text.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);

    const CTextDbTokenizer tokenizer(m_delimiters);
    std::vector<std::string_view> tokens;
    std::string field;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Without a final line break the rest of the text is the last line; with one, no extra
        // empty line follows. "a\nb" and "a\nb\n" both give two lines.
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        // Counted before any line is skipped, so that messages match the line numbers of an
        // editor.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // Comes before the comment test, so a comment line may not hold a zero byte either.
        // Further down, a field passed as a C string would end at it.
        if (line.find('\0') != std::string_view::npos) fail(lineNo, "the line contains a zero byte");
        if (tokenizer.IsBlank(line)) continue;
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) first = 0;
        // Every line starts with an empty marker, so without the first test an empty marker would
        // skip the whole file. A marker counts only at the start of a line, after blanks and tabs.
        if (!m_comment.empty() && line.substr(first).starts_with(m_comment)) continue;

        if (tokenizer.Split(line, tokens) != CTextDbTokenizer::Result::Ok)
            fail(lineNo, "a double quote is not closed");
        if (tokens.empty()) continue;

        CRecDefIntf* def = findKeyword(tokens[0]);
        // fail does not return, so def is not null below.
        if (def == nullptr) fail(lineNo, cformat("unknown record keyword %s", quoteForMessage(tokens[0]).c_str()));
        const int fields = static_cast<int>(tokens.size()) - 1;
        const char* kw = def->Keyword().c_str();
        if (fields < def->NumRqFields())
            fail(lineNo, cformat("record %s needs at least %d field%s; this line has %d", kw, def->NumRqFields(),
                                 def->NumRqFields() == 1 ? "" : "s", fields));
        if (fields > def->NumFields())
            fail(lineNo, cformat("record %s takes at most %d field%s; this line has %d", kw, def->NumFields(),
                                 def->NumFields() == 1 ? "" : "s", fields));

        // Optional fields at the end of a line may be missing; clearing the current record keeps
        // them from taking the values of the previous line.
        def->Clean();
        for (int i = 0; i < fields; ++i) {
            // A token is a view without a terminating zero, so it is copied; the one string is
            // reused for all fields.
            field.assign(tokens[static_cast<std::size_t>(i) + 1]);
            if (!def->SetField(i, field.c_str()))
                fail(lineNo, cformat("field %d (%s) of record %s must be %s, not %s", i + 1,
                                     def->FieldName(static_cast<unsigned short>(i)), kw,
                                     typeWord(def->FieldType(i)), quoteForMessage(field).c_str()));
        }
        // Reached only when every field has converted, so a bad line adds no record.
        def->AddRec();
    }
    return 1;
}

std::string CTextDb::Format() {
    ensureInit();
    std::string out;
    for (CRecDefIntf* d : m_recDefs) {
        out += d->Banner();
        const unsigned n = d->NumRecs();
        for (unsigned r = 0; r < n; ++r) {
            // Copies the record into the type's current record, from which GetField reads. Format
            // therefore overwrites what Current() held.
            d->SetRec(static_cast<int>(r));
            out += d->Keyword();
            for (int i = 0; i < d->NumFields(); ++i) {
                std::string v = d->GetField(i);
                // The separator is a tab whatever m_delimiters holds, so the delimiters must
                // include it for the output to load again.
                out += '\t';
                if (d->FieldType(i) == kMemoText) {
                    // A double quote always delimits and a line break ends the record:
                    // neither can be written inside a text.
                    std::erase_if(v, [](char c) { return c == '"' || c == '\n'; });
                    // Tested after the removal above, so a text of nothing but quotes is written
                    // as an empty quoted one. A carriage return needs quotes because parse strips
                    // one from the end of a line.
                    if (v.empty() || v.find_first_of(m_delimiters) != std::string::npos ||
                        v.find('\r') != std::string::npos) {
                        out += '"';
                        out += v;
                        out += '"';
                        continue;
                    }
                }
                out += v;
            }
            out += '\n';
        }
    }
    return out;
}

bool CTextDb::Save(const std::string& path) { return atomicReplace(path, Format()); }

// For a CRecDef the pointer leads into its vector, so adding or removing records can make it
// invalid.
void* CTextDb::RecPtr(int type, int i) {
    CRecDefIntf* d = RecDef(type);
    return d ? d->RecPtr(i) : nullptr;
}

CRecDefIntf* CTextDb::RecDef(int type) {
    // Must come before the range test, as RecTypes does not run Init and answers 0 until the types
    // are registered.
    ensureInit();
    if (type < 0 || type >= RecTypes()) return nullptr;
    return m_recDefs[static_cast<std::size_t>(type)];
}

} // namespace kym
