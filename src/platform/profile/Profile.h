// Private-profile (INI) functions with the platform's semantics: section and key names
// compared without case, the default when a key is absent, values cut to the buffer,
// blanks around keys and values trimmed, the file and section created on write, every
// other line kept. A bare file name lives in the per-user configuration folder.
// Every write replaces the file atomically (a ProfileBatch makes many writes one). Thread-safe (a process-wide lock serialises
// writers; readers see either the old or the new file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kym {

// The folder a bare profile name resolves to: ${XDG_CONFIG_HOME:-$HOME/.config}/kymoris.
std::string ProfileFolder();
// `file` as the profile functions open it: a bare name goes to ProfileFolder();
// anything with a folder part ('/' or '\') is used as it is, '\' read as '/'.
std::string ResolveProfilePath(const std::string& file);

// Copies the value (or `def` when absent) into buf, cut to size - 1 characters and
// terminated; returns the number of characters copied. With section == nullptr the
// buffer receives the section names, with key == nullptr the key names of the section,
// each terminated by a zero and the list by a second zero.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                 uint32_t size, const char* file);

// The value read as a decimal integer (leading blanks and a sign allowed, digits up to
// the first non-digit); `def` when the key is absent; 0 when the text has no digits.
int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Writes key=value. value == nullptr deletes the key; key == nullptr deletes the section.
// Creates the file and the section when missing. False when the file cannot be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Convenience forms for C++ callers.
std::optional<std::string> ProfileRead(const std::string& file, const std::string& section, const std::string& key);
std::string ProfileReadString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& def = {});
std::vector<std::string> ProfileSections(const std::string& file);
std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section);

// A batch of writes to one profile file: while it lasts, every write to that file (from
// any thread) is collected and every read sees what was collected; at commit() or at the
// end of the scope the file is replaced once, atomically, with exactly the bytes that the
// single writes would have left, or not touched when none of them would have written it
// (deleting what is not there). Writes meanwhile
// report success; commit() reports whether the file could be written. A batch on a file
// that already has one joins it, and the outermost one writes.
class ProfileBatch {
public:
    explicit ProfileBatch(const std::string& file);
    ~ProfileBatch(); // commits unless commit() or discard() ran
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;

    bool commit() { return finish(true); }
    // The outermost batch drops what was collected; one that joined another just leaves it.
    void discard() { finish(false); }

private:
    bool finish(bool write);

    std::string m_path;
    bool m_done = false;
};

} // namespace kym
