/*
 * Converts between UTF-16 and single-byte text. toAnsi writes UTF-8, joining surrogate pairs
 * first. fromAnsi makes one strict UTF-8 attempt over the whole input and, if any byte sequence is
 * malformed, starts again and maps each byte through Windows-1252. The two encodings are therefore
 * never mixed within one string.
 */
#include "chart/AnsiText.h"

#include <cstdint>

namespace kym {

namespace {

// Windows-1252 code points for 0x80..0x9F; the rest of the page equals Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

// Stops at the first malformed sequence and may leave the characters before it in `out`, so a
// caller must clear `out` after false.
bool decodeUtf8(std::string_view in, std::u16string& out)
{
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        auto b0 = uint8_t(in[i]);
        if (b0 < 0x80) {
            out.push_back(char16_t(b0));
            ++i;
            continue;
        }
        // A stray continuation byte (0x80..0xBF) and the leads 0xC0 and 0xC1 get length 0 and are
        // refused.
        int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
        if (len == 0 || b0 > 0xF4 || i + size_t(len) > in.size())
            return false;
        // The mask drops the length bits: E2 82 AC has length 3, 0xE2 & 0x0F is 2, and two shifts
        // by 6 give 0x20AC.
        char32_t cp = b0 & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            auto b = uint8_t(in[i + size_t(k)]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t kMinForLen[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (E0 80 80 would give 0, below 0x800), surrogates and values above
        // 0x10FFFF.
        if (cp < kMinForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        appendUtf16(out, cp);
        i += size_t(len);
    }
    return true;
}

} // namespace

std::string toAnsi(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = '?'; // a lone surrogate has no single-byte form
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string fromAnsi(std::string_view bytes)
{
    std::u16string out;
    if (decodeUtf8(bytes, out))
        return out;
    out.clear();
    for (char c : bytes) {
        auto b = uint8_t(c);
        // Byte 0x80 becomes 0x20AC through the table, while 0xE9 keeps its value.
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

} // namespace kym
