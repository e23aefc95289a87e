#include "chart/ChartNumbers.h"

#include "platform/sys/CNum.h"

#include <charconv>
#include <climits>
#include <cstdint>

namespace kym {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Powers of ten that a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimals ("-123.456789") whose digits fit 2^53: the digits and the power of ten are
// exact doubles, so one correctly rounded division gives exactly strtod's value. False for
// anything else (exponents, long digit strings, no digits), which the general path reads.
bool parsePlainDecimal(const char* p, const char* last, double& out)
{
    bool negative = false;
    if (p != last && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    for (; p != last && *p >= '0' && *p <= '9'; ++p, ++digits)
        mantissa = mantissa * 10 + uint64_t(*p - '0');
    if (p != last && *p == '.') {
        for (++p; p != last && *p >= '0' && *p <= '9'; ++p, ++digits, ++fraction)
            mantissa = mantissa * 10 + uint64_t(*p - '0');
    }
    if (digits == 0 || digits > 15 || fraction > 22)
        return false;
    if (p != last && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X'))
        return false;
    double v = double(mantissa) / kExactPow10[fraction];
    out = negative ? -v : v;
    return true;
}

} // namespace

char* formatFixed6(char* out, double v)
{
    // to_chars with a precision gives exactly the printf text, by the standard's definition.
    return std::to_chars(out, out + kFixedTextMax, v, std::chars_format::fixed, 6).ptr;
}

double parseReal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    double plain = 0.0;
    if (parsePlainDecimal(first, last, plain))
        return plain;
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    // A sign before another sign or before a hexadecimal prefix is left to the C library.
    if (first != last && (*first == '+' || *first == '-' || *first == '0')) {
        if (*first != '0' || (last - first > 1 && (first[1] == 'x' || first[1] == 'X')))
            return catof(text);
    }
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec == std::errc::invalid_argument)
        return 0.0;
    if (ec == std::errc::result_out_of_range)
        return catof(text); // strtod's overflow and underflow results
    (void)ptr;
    return negative ? -v : v;
}

long parseInt(std::string_view text)
{
    long long v = catoll(text);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return long(v);
}

} // namespace kym
