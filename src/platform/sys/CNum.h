// Locale-independent number text. Every number the system writes to or reads from a
// file, a profile, the wire or a user-interface text goes through these, so a user with
// a decimal-comma locale gets "12.500000", never "12,500000".
// Thread-safe; nothing here allocates except the std::string forms.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace kym {

// printf-style formatting under the C locale. Returns the length the full text would
// have (as snprintf); the buffer always ends with a zero byte when size > 0.
int cformatTo(char* buf, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int vcformat(char* buf, std::size_t size, const char* fmt, va_list ap);
std::string cformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vcformat(const char* fmt, va_list ap);

// Lenient conversions with C-locale rules, as atof/atol/strtoul: leading blanks skipped,
// the longest valid prefix taken, 0 when there is none. `end`, when given, receives the
// number of characters used.
double catof(std::string_view text, std::size_t* used = nullptr);
long long catoll(std::string_view text, std::size_t* used = nullptr);
long catol(std::string_view text, std::size_t* used = nullptr);
unsigned long long cstrtoull(std::string_view text, int base, std::size_t* used = nullptr);

// The shortest text that reads back as exactly the same double ("0.1", "1e+300").
std::string shortestDouble(double v);
std::string shortestFloat(float v);

} // namespace kym
