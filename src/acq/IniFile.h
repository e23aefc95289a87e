// The acquisition file's INI access: reads and writes single keys through the platform's
// private-profile functions on the acquisition file's path. A path without a folder
// means the current folder, never the per-user profile folder a bare profile name goes to.
// Thread-safe as the profile functions are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kym {

class IniFile {
public:
    static constexpr unsigned kReadBuffer = 2048; // at most 2047 characters come back

    explicit IniFile(std::string path);

    // The value, or `def` when the key is absent.
    std::string Read(const char* section, const char* key, const char* def = "") const;
    bool Write(const char* section, const char* key, const std::string& value) const;
    // The section's key names in file order (empty when it has none or no section).
    std::vector<std::string> Keys(const char* section) const;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Lenient conversions of profile values: leading blanks skipped, the longest fitting
// prefix taken, 0 when nothing fits. Integers saturate at the 32-bit range.
int32_t IniToInt(const std::string& text);
double IniToReal(const std::string& text);
// "%d" and "%f" under the C locale.
std::string IniFromInt(int32_t value);
std::string IniFromReal(double value);

} // namespace kym
