/*
 * Holds two process-wide services, fault reporting through an optional sink and a string table
 * filled by registration, next to two plain text helpers for paths and tokens. The sink is an
 * atomic pointer and the table sits behind a mutex, so both can be used from several threads. The
 * helpers keep their state in the object and take no lock.
 */
#include "support/Support.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace kym {
namespace {

std::atomic<ProgramErrorSink> g_sink{nullptr};

struct StringTable {
    std::mutex mutex;
    std::map<unsigned, const char*> entries;
};

// Built on first use, so a module may register its strings from a static initialiser, whatever the
// order in which source files are initialised.
StringTable& table() {
    static StringTable t;
    return t;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

void ProgramError(const char* source, int place) {
    const char* s = source ? source : "?";
    std::fprintf(stderr, "Kymoris internal error in %s at %d\n", s, place);
    // Loaded once into a local, so a sink removed between the test and the call cannot turn into a
    // null call.
    if (ProgramErrorSink sink = g_sink.load()) sink(s, place);
}

void SetProgramErrorSink(ProgramErrorSink sink) { g_sink.store(sink); }

void AddResourceStrings(std::span<const ResourceString> entries) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // Only the pointer is stored: each text must outlive the table, as string literals do.
    for (const auto& e : entries) t.entries[e.id] = e.text;
}

const char* GetResourceString(unsigned id) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(id);
    return it == t.entries.end() ? "" : it->second;
}

// "C:\data\run.osc" splits into "C:", "\data\", "run" and ".osc". The parts keep their separators,
// so GetPath() joins them back unchanged.
void CPath::SetPath(std::string_view path) {
    m_drive.clear();
    m_dir.clear();
    m_name.clear();
    m_ext.clear();
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        m_drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    std::size_t lastSep = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (isSeparator(path[i])) lastSep = i;
    std::string_view file = path;
    if (lastSep != std::string_view::npos) {
        m_dir = path.substr(0, lastSep + 1);
        file = path.substr(lastSep + 1);
    }
    auto dot = file.rfind('.');
    // A leading dot names a file ("." files), it does not start an extension.
    if (dot == std::string_view::npos || dot == 0) {
        m_name = file;
    } else {
        m_name = file.substr(0, dot);
        m_ext = file.substr(dot);
    }
}

void CPath::SetDir(std::string_view dir) {
    m_dir = dir;
    if (!m_dir.empty() && !isSeparator(m_dir.back())) m_dir += '/';
}

void CPath::SetExt(std::string_view ext) {
    m_ext = ext;
    if (!m_ext.empty() && m_ext.front() != '.') m_ext.insert(m_ext.begin(), '.');
}

namespace {
// Leaves the drive out and turns '\' into '/', so "C:\data\x" is looked up as "/data/x".
std::string nativePath(const CPath& p) {
    std::string s = p.GetDir() + p.GetName() + p.GetExt();
    for (auto& c : s)
        if (c == '\\') c = '/';
    return s;
}
} // namespace

bool CPath::Exists() const {
    struct stat st {};
    return ::stat(nativePath(*this).c_str(), &st) == 0;
}

bool CPath::IsFile() const {
    struct stat st {};
    return ::stat(nativePath(*this).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Leaves m_pos on the separator after the token, which the next call skips. On false, `token` is
// unchanged.
bool CTokString::Next(std::string& token) {
    while (m_pos < m_text.size() && m_separators.find(m_text[m_pos]) != std::string::npos) ++m_pos;
    if (m_pos >= m_text.size()) return false;
    std::size_t end = m_text.find_first_of(m_separators, m_pos);
    if (end == std::string::npos) end = m_text.size();
    token.assign(m_text, m_pos, end - m_pos);
    m_pos = end;
    return true;
}

// Starts at the current position and uses up the rest; call Rewind() first to get every token.
std::vector<std::string> CTokString::All() {
    std::vector<std::string> out;
    std::string t;
    while (Next(t)) out.push_back(t);
    return out;
}

} // namespace kym
