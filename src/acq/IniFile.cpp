#include "acq/IniFile.h"

#include "platform/profile/Profile.h"
#include "platform/sys/CNum.h"

#include <limits>
#include <utility>

namespace kym {

IniFile::IniFile(std::string path) : m_path(std::move(path)) {
    if (!m_path.empty() && m_path.find_first_of("/\\") == std::string::npos) m_path.insert(0, "./");
}

std::string IniFile::Read(const char* section, const char* key, const char* def) const {
    char buf[kReadBuffer];
    uint32_t n = GetPrivateProfileString(section, key, def, buf, sizeof buf, m_path.c_str());
    return std::string(buf, n);
}

bool IniFile::Write(const char* section, const char* key, const std::string& value) const {
    return WritePrivateProfileString(section, key, value.c_str(), m_path.c_str());
}

std::vector<std::string> IniFile::Keys(const char* section) const { return ProfileKeys(m_path, section); }

int32_t IniToInt(const std::string& text) {
    long long v = catoll(text);
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

double IniToReal(const std::string& text) { return catof(text); }

std::string IniFromInt(int32_t value) { return cformat("%d", value); }

std::string IniFromReal(double value) { return cformat("%f", value); }

} // namespace kym
