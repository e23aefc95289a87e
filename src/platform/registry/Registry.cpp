/*
 * Keeps a registry of keys and values in memory and in one text file, and decides whether that
 * file and the modules it names may be used. A tree is a flat sorted map from lower-case path to
 * key, so lookups, subkey listing and subtree removal all work on path prefixes. An edit runs in a
 * fixed order: take the lock, load and parse the text, change the tree, then serialize and replace
 * the file, with the lock held until the editor is destroyed. The ownership checks stand apart
 * from this path and look at the file system alone.
 */
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/AtomicFile.h"
#include "platform/sys/CNum.h"
#include "platform/sys/SysServices.h"

namespace kym {

namespace {

constexpr std::string_view kHeader =
    "; Kymoris class registry. Keys in brackets, values as name=value, @ for the default value.\n";

// Names may not carry the characters that delimit them; values only lose control characters.
std::string encode(std::string_view s, std::string_view special)
{
    // Escapes as a percent sign and two hex digits, so a line feed becomes %0A and cannot end the
    // line early. The percent sign is itself always escaped, which lets decode reverse the result
    // exactly.
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F || c == '%' || special.find(char(c)) != std::string_view::npos)
            out += cformat("%%%02X", c);
        else
            out.push_back(char(c));
    }
    return out;
}

bool decode(std::string_view s, std::string& out)
{
    // On false, out holds what was decoded up to the bad escape, so callers must drop it.
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        // Both digits must lie inside the text: "%41" gives "A", while "%4" or "%G1" fails the
        // whole string.
        if (i + 2 >= s.size() || hex(s[i + 1]) < 0 || hex(s[i + 2]) < 0) return false;
        out.push_back(char(hex(s[i + 1]) * 16 + hex(s[i + 2])));
        i += 2;
    }
    return true;
}

bool makeFolders(const std::string& path)
{
    // A bare file name and a file directly under / have no folder to create and count as success.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 || makeOwnerFolders(path.substr(0, slash));
}

} // namespace

std::string registryPath()
{
    // An empty variable counts as unset, here and for XDG_CONFIG_HOME. With neither of these nor
    // HOME set, the path is "./.config/kymoris/registry.ini", relative to the working directory.
    if (auto env = getEnv("KYMORIS_REGISTRY"); env && !env->empty()) return *env;
    std::string base;
    if (auto xdg = getEnv("XDG_CONFIG_HOME"); xdg && !xdg->empty())
        base = *xdg;
    else
        base = getEnv("HOME").value_or(".") + "/.config";
    return base + "/kymoris/registry.ini";
}

std::string RegistryTree::lower(std::string_view s)
{
    // Changes A to Z alone, so the result has the same length as the input and does not depend on
    // the locale. subkeys relies on the equal length.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string RegistryTree::normalise(std::string_view key)
{
    // Drops empty parts, so "\CLSID\\{id}\" becomes "CLSID\{id}". Letter case is kept; callers add
    // lower() to get a map key. A key of nothing but separators gives the empty string.
    std::string out;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos) end = key.size();
        if (end > start) {
            if (!out.empty()) out.push_back('\\');
            out.append(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

const RegistryTree::Key* RegistryTree::find(std::string_view key) const
{
    // The pointer leads into the map and stays valid until that key is erased.
    const auto it = m_keys.find(lower(normalise(key)));
    return it == m_keys.end() ? nullptr : &it->second;
}

bool RegistryTree::keyExists(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::string> RegistryTree::value(std::string_view key, std::string_view name) const
{
    // A missing key and a missing value both give nullopt; a value that is present but empty gives
    // an empty string.
    const Key* k = find(key);
    if (!k) return std::nullopt;
    const auto it = k->values.find(lower(name));
    if (it == k->values.end()) return std::nullopt;
    return it->second.second;
}

std::vector<std::string> RegistryTree::valueNames(std::string_view key) const
{
    std::vector<std::string> out;
    if (const Key* k = find(key))
        for (const auto& [l, nv] : k->values) out.push_back(nv.first);
    return out;
}

std::vector<std::string> RegistryTree::subkeys(std::string_view key) const
{
    std::vector<std::string> out;
    const std::string n = normalise(key);
    // An empty key lists the top level. Otherwise the trailing separator keeps "CLSID2" out of the
    // children of "CLSID".
    const std::string prefix = n.empty() ? std::string() : lower(n) + "\\";
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end(); ++it) {
        // The map is sorted, so the first path without the prefix ends the whole range.
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        // Deeper descendants share the prefix but hold another separator in the rest.
        if (rest.empty() || rest.find('\\') != std::string_view::npos) continue;
        // The stored path differs from its map key in case alone, so its last rest.size()
        // characters are the child's name as first written.
        out.push_back(it->second.path.substr(it->second.path.size() - rest.size()));
    }
    return out;
}

void RegistryTree::createKey(std::string_view key)
{
    const std::string n = normalise(key);
    // Walks the path from the root: "A\B\C" creates "A", "A\B" and "A\B\C". At the last part find
    // returns npos, substr then takes the whole path and the loop ends. An empty key creates
    // nothing.
    for (std::size_t p = 0; p != std::string::npos;) {
        p = n.find('\\', p + 1);
        const std::string part = n.substr(0, p);
        if (part.empty()) break;
        auto& k = m_keys[lower(part)];
        // An existing key keeps the spelling it was first given.
        if (k.path.empty()) k.path = part;
    }
}

void RegistryTree::setValue(std::string_view key, std::string_view name, std::string_view value)
{
    createKey(key);
    Key& k = m_keys[lower(normalise(key))];
    auto& slot = k.values[lower(name)];
    // A later write under another letter case replaces the text but keeps the first spelling of
    // the name. The default value's name stays empty.
    if (slot.first.empty()) slot.first = std::string(name);
    slot.second = std::string(value);
}

bool RegistryTree::deleteValue(std::string_view key, std::string_view name)
{
    const auto it = m_keys.find(lower(normalise(key)));
    if (it == m_keys.end()) return false;
    return it->second.values.erase(lower(name)) > 0;
}

bool RegistryTree::deleteTree(std::string_view key)
{
    const std::string l = lower(normalise(key));
    // An empty key names the root and is refused; its prefix would not match the tree's paths.
    if (l.empty()) return false;
    const auto it = m_keys.find(l);
    if (it == m_keys.end()) return false;
    m_keys.erase(it);
    // Subkeys need not follow their key directly: "a.1" sorts between "a" and "a\\b".
    const std::string prefix = l + "\\";
    auto first = m_keys.lower_bound(prefix);
    auto end = first;
    while (end != m_keys.end() && end->first.compare(0, prefix.size(), prefix) == 0) ++end;
    m_keys.erase(first, end);
    return true;
}

void RegistryTree::pruneEmpty(std::string_view key, std::size_t keepLevels)
{
    // With keepLevels 1, "CLSID\{id}\InprocServer32" is tried at level 3, then its parent at level
    // 2, and the walk stops at "CLSID". A key that still has values or subkeys ends the walk,
    // since its parents are then not empty either.
    std::string l = lower(normalise(key));
    while (!l.empty()) {
        const std::size_t levels = std::size_t(std::count(l.begin(), l.end(), '\\')) + 1;
        if (levels <= keepLevels) return;
        const auto it = m_keys.find(l);
        // A key that is already gone does not stop the walk, so this can be called after
        // deleteTree to tidy the parents.
        if (it != m_keys.end()) {
            if (!it->second.values.empty()) return;
            const std::string prefix = l + "\\";
            // Subkeys sort after the prefix, so looking at the first entry from there is enough to
            // know whether one exists.
            const auto child = m_keys.lower_bound(prefix);
            if (child != m_keys.end() && child->first.compare(0, prefix.size(), prefix) == 0) return;
            m_keys.erase(it);
        }
        const std::size_t cut = l.rfind('\\');
        l = cut == std::string::npos ? std::string() : l.substr(0, cut);
    }
}

bool RegistryTree::parse(std::string_view text)
{
    // The old content goes first. After a failure the keys read before the bad line remain, so the
    // result counts only when this returns true.
    m_keys.clear();
    m_error.clear();
    std::string current;
    bool inKey = false;
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        // Accepts CRLF line ends. A carriage return that belongs to a value is written as %0D and
        // is not lost here.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        std::string a, b;
        if (line.front() == '[') {
            // "[]" and a key of separators alone are refused along with bad escapes, because they
            // would name the root.
            if (line.back() != ']' || !decode(line.substr(1, line.size() - 2), a) || normalise(a).empty()) {
                m_error = cformat("line %d: malformed key", lineNo);
                return false;
            }
            current = normalise(a);
            createKey(current);
            inKey = true;
            continue;
        }
        // The first equals sign splits the line. Names have theirs escaped, so a value may hold
        // more of them: "a=b=c" is name "a" with value "b=c".
        const std::size_t eq = line.find('=');
        if (!inKey || eq == std::string_view::npos || !decode(line.substr(0, eq), a) ||
            !decode(line.substr(eq + 1), b)) {
            m_error = cformat("line %d: malformed value", lineNo);
            return false;
        }
        // Only a bare "@" is the default value; a value named "@" is written "%40".
        setValue(current, line.substr(0, eq) == "@" ? std::string() : a, b);
    }
    return true;
}

namespace {

// Whether a file can only have been written by its user or by root: it is owned by one of
// them and nobody else may write it.
bool ownedAndClosed(const struct stat& st, const std::string& path, const char* what, std::string* why)
{
    // The effective user counts, so a process running under another identity is judged by that
    // one.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        if (why) *why = path + ": belongs to another user; " + what;
        return false;
    }
    // Write permission for the group is enough to refuse: mode 0644 passes, 0664 does not.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        if (why) *why = path + ": others may write it; " + what;
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Whether every folder from `folder` up to / keeps others from putting another file, or
// another folder, in the place of what lies below it: none may be written by anyone
// without the sticky bit (a sticky folder such as /tmp lets only an entry's owner rename
// or remove it), and each belongs to the user or root.
bool foldersAreClosed(const std::string& folder, const std::string& path, const char* what, std::string* why)
{
    // folderOf turns "/a" into "/" and a name without a slash into ".", so every walk ends at one
    // of the two.
    for (std::string dir = folder;; dir = folderOf(dir)) {
        struct stat st{};
        // lstat looks at the link itself, so that a link in the chain must belong to the user or
        // root. A folder that cannot be looked up is passed over.
        if (::lstat(dir.c_str(), &st) == 0) {
            if (st.st_uid != ::geteuid() && st.st_uid != 0) {
                if (why) *why = path + ": its folder " + dir + " belongs to another user; " + what;
                return false;
            }
            struct stat target{};
            // The permission bits of a link say nothing about who may write the folder behind it,
            // so the target's bits are used below.
            if (S_ISLNK(st.st_mode) && ::stat(dir.c_str(), &target) == 0) st = target;
            // Mode 1777 passes thanks to the sticky bit; 0777 does not.
            if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX)) {
                if (why) *why = path + ": its folder " + dir + " may be written by anyone; " + what;
                return false;
            }
        }
        if (dir == "/" || dir == ".") return true;
    }
}

// The folders above `path` as written (made absolute) and, where links lead elsewhere, the
// folders above the file it resolves to.
bool folderChainsAreClosed(const std::string& path, const char* what, std::string* why)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    // Both chains matter: the written path decides which links are followed, the resolved one
    // holds the file itself. The second walk is skipped when both paths are equal.
    if (!ec && !foldersAreClosed(folderOf(absolute.string()), path, what, why)) return false;
    const fs::path real = fs::canonical(path, ec);
    return ec || real == absolute || foldersAreClosed(folderOf(real.string()), path, what, why);
}

} // namespace

bool registryIsTrusted(const std::string& path, std::string* why)
{
    // Completes the messages of the helpers, as in "<path>: others may write it; no module is
    // loaded through it".
    static constexpr const char* refused = "no module is loaded through it";
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return true; // nothing registered, nothing loaded
    if (!ownedAndClosed(st, path, refused, why)) return false;
    // Anyone who may write a folder above it may put a file of his own in its place.
    return folderChainsAreClosed(path, refused, why);
}

bool moduleIsTrusted(const std::string& path, std::string* why)
{
    static constexpr const char* refused = "it is not loaded";
    struct stat link{};
    // stat below follows links and would not show who owns the link, so that is asked first.
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() && link.st_uid != 0) {
        // Whoever owns the link may point it elsewhere between this check and the load.
        if (why) *why = path + ": a link that belongs to another user; " + refused;
        return false;
    }
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return true; // the loader says why it is not there
    return ownedAndClosed(st, path, refused, why) && folderChainsAreClosed(path, refused, why);
}

bool RegistryTree::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // No earlier content survives a failed open. A missing file counts as an empty registry,
        // while any other error, such as denied permission, is reported.
        m_keys.clear();
        if (errno == ENOENT) {
            m_error.clear();
            return true;
        }
        m_error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parse(text.str())) {
        m_error = path + ": " + m_error;
        return false;
    }
    return true;
}

std::string RegistryTree::serialize() const
{
    std::string out(kHeader);
    // Map order puts a parent before its subkeys and makes the text the same for the same tree.
    for (const auto& [l, k] : m_keys) {
        out += "\n[" + encode(k.path, "[]") + "]\n";
        for (const auto& [ln, nv] : k.values) {
            // An unescaped "[" or ";" at the start of a name would read back as a key or a
            // comment, and "=" would end the name early. "@" is escaped because a bare one stands
            // for the default value.
            const std::string name = nv.first.empty() ? std::string("@") : encode(nv.first, "=[];@");
            out += name + "=" + encode(nv.second, "") + "\n";
        }
    }
    return out;
}

RegistryEditor::RegistryEditor(std::string path) : m_path(std::move(path))
{
    // Each step depends on the one before, and m_ok is set at the very end, so an early return
    // leaves an editor whose commit refuses to write.
    if (!makeFolders(m_path)) {
        m_error = m_path + ": cannot create its folder: " + std::strerror(errno);
        return;
    }
    // The lock has its own file because commit renames a new file over the registry; a lock on the
    // registry would stay with the replaced file and not hold back the next writer.
    const std::string lockPath = m_path + ".lock";
    m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        m_error = lockPath + ": " + std::strerror(errno);
        return;
    }
    // Waits until other writers are done; a signal that interrupts the wait starts it again.
    while (::flock(m_lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            m_error = lockPath + ": cannot lock: " + std::strerror(errno);
            return;
        }
    }
    // Loading must come after locking, or another writer's changes made in between would be
    // overwritten by commit.
    if (!m_tree.load(m_path)) {
        m_error = m_tree.error();
        return;
    }
    m_ok = true;
}

RegistryEditor::~RegistryEditor()
{
    if (m_lockFd >= 0) ::close(m_lockFd); // closing releases the lock
}

bool RegistryEditor::commit()
{
    // Refuses after a failed load, since writing then would replace the file with an empty or
    // partly read tree.
    if (!m_ok) return false;
    // The registry decides which code processes load: a new file is the user's alone (the
    // replacement keeps the rights of the file it replaces).
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes the open fail when the file exists, which is the usual case and no error. If
    // the file could not be created for another reason, the replacement below reports its own
    // failure.
    if (fd >= 0) ::close(fd);
    if (!atomicReplace(m_path, m_tree.serialize())) {
        m_error = m_path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace kym
