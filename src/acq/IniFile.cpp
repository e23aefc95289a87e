/*
 * Keys of one settings file are read and written as text, and free functions turn that text into
 * numbers and back. An IniFile holds only a path, so each call goes to the profile functions anew
 * and nothing is cached here. The conversions never fail: text that does not fit gives 0 or a
 * limit.
 */
#include "acq/IniFile.h"

#include "platform/profile/Profile.h"
#include "platform/sys/CNum.h"

#include <cctype>
#include <limits>
#include <string_view>
#include <utility>

namespace kym {

IniFile::IniFile(std::string path) : m_path(std::move(path)) {
    // "run.acq" becomes "./run.acq"; a path with either separator stays as it is, and so does an
    // empty one.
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
    // "3000000000" gives 2147483647 instead of wrapping to a negative number.
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

double IniToReal(const std::string& text) {
    // Decimal only: a value such as "0x10", "inf" or "nan" reads as far as its decimal
    // digits go, which for those is 0, never as a hexadecimal or non-finite number.
    std::size_t i = 0, n = text.size();
    auto digitsFrom = [&](std::size_t at) {
        while (at < n && text[at] >= '0' && text[at] <= '9') ++at;
        return at;
    };
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t intEnd = digitsFrom(i);
    std::size_t end = intEnd;
    if (end < n && text[end] == '.') end = digitsFrom(end + 1);
    // "." and "-" end here, while ".5" and "5." pass.
    if (end == i || (end == i + 1 && intEnd == i)) return 0.0; // no digit before or after the point
    if (end < n && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
        // An exponent counts only with a digit after it: "2e3" gives 2000, but "2e+" gives 2.
        std::size_t expEnd = digitsFrom(e);
        if (expEnd > e) end = expEnd;
    }
    return catof(std::string_view(text).substr(start, end - start));
}

std::string IniFromInt(int32_t value) { return cformat("%d", value); }

// Six digits follow the point, so 0.5 is stored as "0.500000".
std::string IniFromReal(double value) { return cformat("%f", value); }

} // namespace kym
