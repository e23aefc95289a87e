/*
 * Reads and edits text files made of [section] headers and key=value lines, matching names without
 * regard to ASCII case. A call resolves the file name, loads the text as a list of classified
 * lines, then searches or edits that list; an edit is turned back into text that replaces the
 * file. Lines keep their text as read, so comments and spacing survive an edit elsewhere in the
 * file. While a batch is open on a path, its reads and writes use text held in memory, which the
 * last batch object to finish may store. One mutex guards the files and the batch table.
 */
#include "platform/profile/Profile.h"

#include "platform/sys/AtomicFile.h"
#include "platform/sys/AsciiCase.h"
#include "platform/sys/CNum.h"
#include "platform/sys/SysServices.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kym {
namespace {

// Writers in one process are serialised; each write is one atomic replace, so readers
// never see half a file.
std::mutex& profileMutex() {
    // std::mutex is not recursive: helpers marked as needing the lock must not take it, and a
    // caller holding it must not call a public read or write function.
    static std::mutex m;
    return m;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A carriage return is dropped at the end but not at the front, so a stray one before a line break
// never becomes part of a name or value.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// One line of the file as read, with what the profile functions make of it.
struct Line {
    std::string text; // without its line ending
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed
};

// Derives kind, name and value from text alone, clearing the old results first so that a line can
// be classified again after an edit. Blank lines, lines starting with ';' and lines without '='
// stay Other and are kept as plain text.
void classify(Line& l) {
    std::string_view t = trim(l.text);
    l.kind = Line::Other;
    l.name.clear();
    l.value.clear();
    if (t.empty() || t.front() == ';') return;
    if (t.front() == '[') {
        auto close = t.find(']');
        l.kind = Line::Section;
        // For "[abc]" close is 4, so three characters are taken from index 1. Without a closing
        // bracket the rest of the line is the name.
        l.name = trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return;
    }
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return;
    l.kind = Line::Key;
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
    l.name = trim(t.substr(0, eq));
    l.value = trim(t.substr(eq + 1));
}

struct ProfileFile {
    std::vector<Line> lines;
    // Stays "\n" for a new file or one without a line break.
    std::string eol = "\n";
    bool existed = false;
    bool endsWithEol = true;
};

void parseProfile(const std::string& content, ProfileFile& pf) {
    pf.existed = true;
    auto firstNl = content.find('\n');
    // The first line break decides for the whole file; a file with mixed endings comes out uniform
    // after a write.
    if (firstNl != std::string::npos && firstNl > 0 && content[firstNl - 1] == '\r') pf.eol = "\r\n";
    pf.endsWithEol = content.empty() || content.back() == '\n';
    std::size_t pos = 0;
    while (pos < content.size()) {
        auto nl = content.find('\n', pos);
        std::size_t end = nl == std::string::npos ? content.size() : nl;
        std::size_t textEnd = end;
        // The textEnd > pos test keeps an empty line from looking at a byte before its own start.
        if (textEnd > pos && content[textEnd - 1] == '\r') --textEnd;
        Line l;
        l.text = content.substr(pos, textEnd - pos);
        pf.lines.push_back(std::move(l));
        // A final line break leaves pos at the end of the content, so it adds no empty last line;
        // endsWithEol records it instead.
        pos = nl == std::string::npos ? content.size() : nl + 1;
    }
    for (auto& l : pf.lines) classify(l);
}

// A FIFO or a device under the file's name reads as no file, at once.
bool readFileContent(const std::string& path, std::string& content) {
    const int fd = openRegularFile(path);
    if (fd < 0) return false;
    content.clear();
    char buf[1 << 14];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            // A signal can interrupt the read before any data arrives; that is not a failure, so
            // the read is tried again.
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        content.append(buf, std::size_t(n));
    }
    ::close(fd);
    return true;
}

// A batch in progress on one file: the content the single writes would have left so far.
struct Batch {
    std::string content;
    bool exists = false;
    bool written = false; // a single write would have replaced the file
    // Number of ProfileBatch objects sharing this entry; the entry is removed when it reaches
    // zero.
    int depth = 1;
};

// Batches by resolved path; guarded by profileMutex().
std::map<std::string, Batch>& batches() {
    static std::map<std::string, Batch> b;
    return b;
}

// The pointer refers into the map and is valid until that entry is erased, so use it only while
// the mutex is held.
Batch* batchFor(const std::string& path) {
    auto it = batches().find(path);
    return it == batches().end() ? nullptr : &it->second;
}

// The file as it stands, or as a batch on it would leave it. Call with profileMutex() held.
bool readProfile(const std::string& path, ProfileFile& pf) {
    if (Batch* b = batchFor(path)) {
        // False leaves pf without lines, which callers that ignore the result treat as an empty
        // file.
        if (!b->exists) return false;
        parseProfile(b->content, pf);
        return true;
    }
    std::string content;
    if (!readFileContent(path, content)) return false;
    parseProfile(content, pf);
    return true;
}

// [begin, end) of the first section of that name: begin is the header line.
bool findSection(const ProfileFile& pf, std::string_view section, std::size_t& begin, std::size_t& end) {
    for (std::size_t i = 0; i < pf.lines.size(); ++i) {
        if (pf.lines[i].kind == Line::Section && equalsIgnoreAsciiCase(pf.lines[i].name, section)) {
            begin = i;
            end = i + 1;
            while (end < pf.lines.size() && pf.lines[end].kind != Line::Section) ++end;
            return true;
        }
    }
    return false;
}

std::ptrdiff_t findKey(const ProfileFile& pf, std::size_t begin, std::size_t end, std::string_view key) {
    for (std::size_t i = begin + 1; i < end; ++i)
        if (pf.lines[i].kind == Line::Key && equalsIgnoreAsciiCase(pf.lines[i].name, key)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// A value written between one pair of double quotes reads without them.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

// Cuts the value to fit and always terminates it: "abcdef" with size 5 stores "abcd" and returns
// 4. The result does not count the terminator.
uint32_t copyOut(std::string_view v, char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    std::size_t n = std::min<std::size_t>(v.size(), size - 1);
    std::memcpy(buf, v.data(), n);
    buf[n] = '\0';
    return static_cast<uint32_t>(n);
}

// Names as a list of zero-terminated strings ending with a second zero, cut to the buffer
// as the platform does (the return value is then size - 2).
uint32_t copyList(const std::vector<std::string>& names, char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    if (size == 1) {
        buf[0] = '\0';
        return 0;
    }
    std::size_t pos = 0;
    for (const auto& n : names) {
        // One byte stays reserved for the closing zero. With size 8 and names "ab" and "cdef", pos
        // is 3 at the second name and 3 + 4 + 1 exceeds 7, so "cde" is copied, two zeros follow
        // and 6 is returned.
        if (pos + n.size() + 1 > size - 1) {
            std::size_t room = size - 2 - pos;
            // When the earlier names filled the buffer up to size - 1, room has wrapped around to
            // a huge number; this test then prevents the copy.
            if (pos < size - 1) {
                std::memcpy(buf + pos, n.data(), std::min(room, n.size()));
            }
            buf[size - 2] = '\0';
            buf[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buf + pos, n.data(), n.size());
        pos += n.size();
        buf[pos++] = '\0';
    }
    buf[pos] = '\0';
    // Counts the zero after each name but not the closing one: "ab" and "c" give 5.
    return static_cast<uint32_t>(pos == 0 ? 0 : pos);
}

bool ensureFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    // A bare name or a file directly under the root has no folder to create.
    if (slash == std::string::npos || slash == 0) return true;
    return makeOwnerFolders(path.substr(0, slash));
}

std::string serializeProfile(const ProfileFile& pf) {
    std::string out;
    for (std::size_t i = 0; i < pf.lines.size(); ++i) {
        out += pf.lines[i].text;
        // The last line gets a line break only if the file had one or an edit asked for it.
        if (i + 1 < pf.lines.size() || pf.endsWithEol) out += pf.eol;
    }
    return out;
}

bool replaceFile(const std::string& path, const std::string& content) {
    if (!ensureFolder(path)) return false;
    return atomicReplace(path, content);
}

// Call with profileMutex() held.
bool writeProfile(const std::string& path, const ProfileFile& pf) {
    if (Batch* b = batchFor(path)) {
        // Nothing reaches the disk here, so true means the text was stored in the batch; a failed
        // replacement shows up when the batch finishes.
        b->content = serializeProfile(pf);
        b->exists = true;
        b->written = true;
        return true;
    }
    return replaceFile(path, serializeProfile(pf));
}

// A line break inside a name or value would end the line and let the rest of the text
// (a signal name read from a foreign file, say) become keys or sections of its own.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// Change a line through here so that its kind, name and value keep matching its text.
void setLine(Line& l, std::string text) {
    l.text = std::move(text);
    classify(l);
}

} // namespace

std::string ProfileFolder() {
    if (auto x = getEnv("XDG_CONFIG_HOME"); x && !x->empty()) return *x + "/kymoris";
    std::string home = getEnv("HOME").value_or("");
    return home + "/.config/kymoris";
}

std::string ResolveProfilePath(const std::string& file) {
    std::string p = file;
    // Done before the search for '/', so a name with backslashes counts as a path and is not
    // placed in the profile folder.
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.find('/') == std::string::npos) return ProfileFolder() + "/" + p;
    return p;
}

// A null section lists the section names and a null key lists the keys of the section. The default
// is used when the key is absent; a key with an empty value gives empty text.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                 uint32_t size, const char* file) {
    std::string_view defv = trimEnd(def ? def : "");
    if (!file) return copyOut(defv, buf, size);
    ProfileFile pf;
    {
        // The lock covers just the load, since pf is a private copy that can be searched without
        // it.
        std::lock_guard lock(profileMutex());
        readProfile(ResolveProfilePath(file), pf);
    }
    if (!section) {
        std::vector<std::string> names;
        for (const auto& l : pf.lines)
            if (l.kind == Line::Section) names.emplace_back(l.name);
        return copyList(names, buf, size);
    }
    std::size_t b = 0, e = 0;
    bool found = findSection(pf, section, b, e);
    if (!key) {
        std::vector<std::string> names;
        if (found)
            for (std::size_t i = b + 1; i < e; ++i)
                if (pf.lines[i].kind == Line::Key) names.emplace_back(pf.lines[i].name);
        return copyList(names, buf, size);
    }
    if (found) {
        auto k = findKey(pf, b, e, key);
        if (k >= 0) return copyOut(unquote(pf.lines[static_cast<std::size_t>(k)].value), buf, size);
    }
    return copyOut(defv, buf, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
    if (!section || !key) return def;
    auto v = ProfileRead(file ? file : "", section, key);
    if (!v) return def;
    // The default covers a missing key only; a value that is present goes to catol whatever its
    // text.
    return static_cast<int>(catol(*v));
}

// A null key removes the whole section and a null value removes the key. Removing something that
// is not there succeeds without writing.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file) return false;
    std::string path = ResolveProfilePath(file);
    // Held from the read to the write, so that two threads changing different keys cannot
    // overwrite each other's edit.
    std::lock_guard lock(profileMutex());
    ProfileFile pf;
    readProfile(path, pf);
    std::size_t b = 0, e = 0;
    bool found = findSection(pf, section, b, e);
    if (!key) {
        if (!found) return true;
        // The range runs up to the next header, so comments and blank lines inside the section go
        // with it.
        pf.lines.erase(pf.lines.begin() + static_cast<std::ptrdiff_t>(b), pf.lines.begin() + static_cast<std::ptrdiff_t>(e));
        return writeProfile(path, pf);
    }
    std::string keyText = oneLine(trim(key));
    std::string valueText = value ? oneLine(value) : std::string();
    if (!found) {
        if (!value) return true;
        pf.lines.push_back(Line{});
        setLine(pf.lines.back(), "[" + oneLine(trim(section)) + "]");
        pf.lines.push_back(Line{});
        setLine(pf.lines.back(), keyText + "=" + valueText);
        // The file may have ended without a line break; the appended key line now ends with one.
        pf.endsWithEol = true;
        return writeProfile(path, pf);
    }
    auto k = findKey(pf, b, e, keyText);
    if (k >= 0) {
        if (value)
            setLine(pf.lines[static_cast<std::size_t>(k)], keyText + "=" + valueText);
        else
            pf.lines.erase(pf.lines.begin() + k);
        return writeProfile(path, pf);
    }
    if (!value) return true;
    // A new key goes after the section's last non-empty line, before blank separators.
    std::size_t at = e;
    while (at > b + 1 && trim(pf.lines[at - 1].text).empty()) --at;
    // With the header at 2, a key at 3, a blank line at 4 and the next header at e = 5, at is now
    // 4. It never goes above b + 1, so the key stays below its header.
    Line l;
    setLine(l, keyText + "=" + valueText);
    pf.lines.insert(pf.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
    if (at == pf.lines.size() - 1) pf.endsWithEol = true;
    return writeProfile(path, pf);
}

// Gives nullopt when the file, section or key is missing, which lets callers tell that from an
// empty value.
std::optional<std::string> ProfileRead(const std::string& file, const std::string& section, const std::string& key) {
    ProfileFile pf;
    {
        std::lock_guard lock(profileMutex());
        if (!readProfile(ResolveProfilePath(file), pf)) return std::nullopt;
    }
    std::size_t b = 0, e = 0;
    if (!findSection(pf, section, b, e)) return std::nullopt;
    auto k = findKey(pf, b, e, key);
    if (k < 0) return std::nullopt;
    return std::string(unquote(pf.lines[static_cast<std::size_t>(k)].value));
}

std::string ProfileReadString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& def) {
    auto v = ProfileRead(file, section, key);
    return v ? *v : std::string(trimEnd(def));
}

// Names come in file order, repeated ones included; a missing file gives an empty list.
std::vector<std::string> ProfileSections(const std::string& file) {
    ProfileFile pf;
    {
        std::lock_guard lock(profileMutex());
        readProfile(ResolveProfilePath(file), pf);
    }
    std::vector<std::string> names;
    for (const auto& l : pf.lines)
        if (l.kind == Line::Section) names.emplace_back(l.name);
    return names;
}

std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section) {
    ProfileFile pf;
    {
        std::lock_guard lock(profileMutex());
        readProfile(ResolveProfilePath(file), pf);
    }
    std::vector<std::string> names;
    std::size_t b = 0, e = 0;
    if (findSection(pf, section, b, e))
        for (std::size_t i = b + 1; i < e; ++i)
            if (pf.lines[i].kind == Line::Key) names.emplace_back(pf.lines[i].name);
    return names;
}

// The first batch on a path takes a snapshot of the file; a later one on the same path joins it
// and sees the edits made so far.
ProfileBatch::ProfileBatch(const std::string& file) : m_path(ResolveProfilePath(file)) {
    std::lock_guard lock(profileMutex());
    if (Batch* b = batchFor(m_path)) {
        ++b->depth;
        return;
    }
    Batch b;
    b.exists = readFileContent(m_path, b.content);
    batches().emplace(m_path, std::move(b));
}

ProfileBatch::~ProfileBatch() {
    if (!m_done) commit();
}

// Ends this object's share of the batch. Only the object that brings depth to zero decides by its
// write flag; an earlier one finishing with false does not undo its edits.
bool ProfileBatch::finish(bool write) {
    if (m_done) return true;
    // Set before anything can fail, so one object lowers depth at most once.
    m_done = true;
    std::lock_guard lock(profileMutex());
    Batch* b = batchFor(m_path);
    if (!b) return false;
    if (--b->depth > 0) return true;
    // Moved out first because b points into the entry that the next line erases.
    Batch done = std::move(*b);
    batches().erase(m_path);
    // Discarding, or having made no write, succeeds without touching the disk; otherwise the
    // result is that of the replacement.
    return !write || !done.written || replaceFile(m_path, done.content);
}

} // namespace kym
