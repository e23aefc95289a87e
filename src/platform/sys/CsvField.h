// One field of comma-separated text as RFC 4180 has it: quoted, with its quotes doubled,
// when it holds a separator, a quote or a line end. Thread-safe (a pure function).
#pragma once

#include <string>
#include <string_view>

namespace kym {

inline void appendCsvField(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace kym
