#include "chart/ChartNumbers.h"

#include "platform/sys/CNum.h"

#include <charconv>
#include <climits>

namespace kym {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

char* formatFixed6(char* out, double v)
{
    // to_chars with a precision is specified to give exactly the printf text.
    return std::to_chars(out, out + kFixedTextMax, v, std::chars_format::fixed, 6).ptr;
}

double parseReal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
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
