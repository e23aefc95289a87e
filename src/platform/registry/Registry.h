// The per-user class registry: a tree of keys (names compared without regard to case,
// separated by '\') holding named text values, in the manner of HKEY_CLASSES_ROOT. It lives
// in one file, KYMORIS_REGISTRY when set, else ${XDG_CONFIG_HOME:-$HOME/.config}/kymoris/
// registry.ini. Readers load a snapshot; writers hold an exclusive lock on "<file>.lock"
// across read-modify-write and replace the file atomically, so concurrent writers never
// lose or corrupt each other's keys. RegistryTree is a value (not thread-safe per object).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

// The registry file this process uses.
std::string registryPath();

// Whether modules may be loaded through the registry file: it must belong to the user (or
// root), be writable by nobody else, and every folder above it up to / must belong to the
// user or root and not be writable by everyone (unless sticky). A missing file is trusted
// (it names nothing).
bool registryIsTrusted(const std::string& path, std::string* why = nullptr);
// Whether a module the registry names may be loaded: it (the file a link leads to) must
// belong to the user or root and be writable by nobody else, with every folder above it
// as for the registry. A missing file is left to the loader to report.
bool moduleIsTrusted(const std::string& path, std::string* why = nullptr);

class RegistryTree {
public:
    // The default value of a key has the empty name.
    static constexpr std::string_view kDefault = "";

    // Reads a registry file; a missing file is an empty registry. False, with error(), when
    // the file cannot be read or holds a line this format does not know.
    bool load(const std::string& path);
    bool parse(std::string_view text);
    std::string serialize() const;
    const std::string& error() const { return m_error; }

    bool keyExists(std::string_view key) const;
    std::optional<std::string> value(std::string_view key, std::string_view name = kDefault) const;
    // Value names of a key (original case), in order; the default value as "".
    std::vector<std::string> valueNames(std::string_view key) const;
    // Direct subkeys (names, original case), in order.
    std::vector<std::string> subkeys(std::string_view key) const;

    // Creates the key and every missing parent.
    void createKey(std::string_view key);
    void setValue(std::string_view key, std::string_view name, std::string_view value);
    bool deleteValue(std::string_view key, std::string_view name);
    // Removes the key with everything under it.
    bool deleteTree(std::string_view key);
    // Removes the key if it has neither values nor subkeys; then its parents the same way,
    // keeping the first `keepLevels` levels from the root ("CLSID" is level 1).
    void pruneEmpty(std::string_view key, std::size_t keepLevels = 1);
    bool empty() const { return m_keys.empty(); }

private:
    struct Key {
        std::string path; // as first written
        std::map<std::string, std::pair<std::string, std::string>> values; // lower name -> (name, value)
    };
    static std::string normalise(std::string_view key);
    static std::string lower(std::string_view s);
    const Key* find(std::string_view key) const;

    std::map<std::string, Key> m_keys; // lower-case path -> key
    std::string m_error;
};

// An exclusive edit of the registry file: construction takes the lock and loads the file,
// commit() writes it back atomically; the lock is released on destruction.
class RegistryEditor {
public:
    explicit RegistryEditor(std::string path = registryPath());
    ~RegistryEditor();
    RegistryEditor(const RegistryEditor&) = delete;
    RegistryEditor& operator=(const RegistryEditor&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }
    RegistryTree& tree() { return m_tree; }

    bool commit();

private:
    std::string m_path;
    RegistryTree m_tree;
    std::string m_error;
    int m_lockFd = -1;
    bool m_ok = false;
};

} // namespace kym
