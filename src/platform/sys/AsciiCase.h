// Letter case by ASCII rules only (A-Z, a-z), whatever the process locale: names in files,
// profile sections and keys, and file extensions compare the same for every user. Other bytes
// compare as they are.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kym {

constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

constexpr char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

constexpr bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

inline std::string asciiLowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

} // namespace kym
