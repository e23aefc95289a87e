/*
 * Tells UTF-8 from Windows-1252 and converts accordingly. The choice is made for the whole text:
 * isValidUtf8() runs first, and one bad sequence anywhere makes all bytes count as Windows-1252,
 * even those that would decode as UTF-8. utf8Length() does the decoding for validation,
 * decodeText() and characterBoundaries(). Nothing is kept between calls.
 */
#include "platform/sys/TextCodec.h"

#include <cstdint>

namespace kym {

namespace {

// Length of the UTF-8 sequence at `s[i]`, 0 when it is not a valid one (overlong forms,
// surrogates and values above U+10FFFF included).
std::size_t utf8Length(std::string_view s, std::size_t i, char32_t* out)
{
    // Bytes go through unsigned char because a signed char of 0x80 or more would spoil the masks
    // and comparisons.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned c = b(i);
    if (c < 0x80) {
        *out = c;
        return 1;
    }
    std::size_t n;
    char32_t v;
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        n = 2, v = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, v = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, v = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text fails here, before the loop reads past it.
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        // E2 82 AC: v starts at 2, becomes 2*64+2 = 130, then 130*64+44 = 0x20AC.
        v = (v << 6) | (b(i + k) & 0x3F);
    }
    // `min` rejects overlong forms: C0 80 yields 0, below 0x80.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *out = v;
    return n;
}

// Windows-1252 bytes 0x80-0x9F; the rest of the code page equals Latin-1. Unassigned
// bytes map to the C1 control of the same value, as the platform's conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    char32_t c;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = utf8Length(bytes, i, &c);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::u32string decodeText(std::string_view bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    if (isValidUtf8(bytes)) {
        char32_t c;
        for (std::size_t i = 0; i < bytes.size();) {
            // Validation has passed, so each length is at least 1 and the loop advances.
            i += utf8Length(bytes, i, &c);
            out.push_back(c);
        }
        return out;
    }
    for (char ch : bytes) out.push_back(cp1252Char(static_cast<unsigned char>(ch)));
    return out;
}

bool sameText(std::string_view a, std::string_view b) { return a == b || decodeText(a) == decodeText(b); }

char32_t cp1252Char(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

// The end offset is pushed even for empty input, so the result is never empty; callers may use
// size() - 1.
std::vector<std::size_t> characterBoundaries(std::string_view bytes)
{
    std::vector<std::size_t> out;
    bool utf8 = isValidUtf8(bytes);
    char32_t c;
    for (std::size_t i = 0; i < bytes.size(); i += utf8 ? utf8Length(bytes, i, &c) : 1)
        out.push_back(i);
    out.push_back(bytes.size());
    return out;
}

std::string textToUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // The table stays below 0x10000, so three bytes are enough: 0x80 becomes E2 82 AC.
        const char32_t c = cp1252Char(b);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace kym
