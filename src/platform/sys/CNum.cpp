/*
 * Formats and parses numbers with "C" locale rules, whatever locale the process has set.
 * Formatting switches the calling thread's locale for the length of one vsnprintf() call, while
 * parsing passes the shared locale object straight to the strto*_l functions. The text forms of
 * formatting build on the buffer form, and the parsers share withTerminated() for the zero byte
 * they need.
 */
#include "platform/sys/CNum.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace kym {
namespace {

locale_t cLocale() {
    // Made once, on first use, and kept for the life of the process, so threads can share it.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the C locale for one call, whatever the process uses.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

// strto* need a terminated string; short inputs use the stack.
template <typename F>
auto withTerminated(std::string_view text, F&& f) {
    // Up to 127 characters fit beside the zero byte; 128 or more go to the heap. Either copy dies
    // on return, so `f` must not let a pointer into it escape.
    char small[128];
    if (text.size() < sizeof small) {
        text.copy(small, text.size());
        small[text.size()] = '\0';
        return f(static_cast<const char*>(small));
    }
    std::string copy(text);
    return f(copy.c_str());
}

} // namespace

int vcformat(char* buf, std::size_t size, const char* fmt, va_list ap) {
    CLocaleScope scope;
    return std::vsnprintf(buf, size, fmt, ap);
}

int cformatTo(char* buf, std::size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vcformat(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

std::string vcformat(const char* fmt, va_list ap) {
    char small[256];
    va_list again;
    // The first pass uses up `ap`, so a second pass needs its own copy.
    va_copy(again, ap);
    int n = vcformat(small, sizeof small, fmt, ap);
    if (n < 0) {
        va_end(again);
        return {};
    }
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(again);
        return std::string(small, static_cast<std::size_t>(n));
    }
    // For n = 300 this makes 301 bytes, because vsnprintf() also writes a zero byte; the resize
    // then drops it.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    vcformat(out.data(), out.size(), fmt, again);
    va_end(again);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string cformat(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vcformat(fmt, ap);
    va_end(ap);
    return s;
}

double catof(std::string_view text, std::size_t* used) {
    return withTerminated(text, [&](const char* s) {
        char* end = nullptr;
        double v = strtod_l(s, &end, cLocale());
        // `end` points into the temporary copy, so it leaves only as a distance: "12,5" gives 12
        // with 2 characters used.
        if (used) *used = static_cast<std::size_t>(end - s);
        return v;
    });
}

long long catoll(std::string_view text, std::size_t* used) {
    return withTerminated(text, [&](const char* s) {
        char* end = nullptr;
        // Values out of range saturate at the limits of long long.
        long long v = strtoll_l(s, &end, 10, cLocale());
        if (used) *used = static_cast<std::size_t>(end - s);
        return v;
    });
}

long catol(std::string_view text, std::size_t* used) {
    return withTerminated(text, [&](const char* s) {
        char* end = nullptr;
        long v = strtol_l(s, &end, 10, cLocale());
        if (used) *used = static_cast<std::size_t>(end - s);
        return v;
    });
}

unsigned long long cstrtoull(std::string_view text, int base, std::size_t* used) {
    return withTerminated(text, [&](const char* s) {
        char* end = nullptr;
        // A minus sign is accepted and wraps, so "-1" gives the largest value.
        unsigned long long v = strtoull_l(s, &end, base, cLocale());
        if (used) *used = static_cast<std::size_t>(end - s);
        return v;
    });
}

std::string shortestDouble(double v) {
    char buf[64];
    // 64 bytes exceed the longest shortest form of a double, so r.ec needs no check; to_chars()
    // writes no zero byte, hence the length from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string shortestFloat(float v) {
    char buf[64];
    // The float overload matters: 0.1f gives "0.1", while widened to double it would give
    // "0.10000000149011612".
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace kym
