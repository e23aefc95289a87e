/*
 * Allocates and frees length-prefixed UTF-16 strings and converts between UTF-16 and single-byte
 * text. A BSTR points at its first character, just behind a 32-bit byte count in the same malloc
 * block, so freeing and measuring step back to that header. The conversions work on standard
 * strings and views and do not touch the header.
 */
#include "platform/automation/Bstr.h"

#include "platform/sys/TextCodec.h"

#include <cstdlib>
#include <cstring>

namespace kym {

namespace {

// Byte count of the text before it, as on the platform, then the characters and a zero.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Valid only for a pointer that came from SysAllocStringLen; any other has no count in front of
// it.
std::uint32_t* header(BSTR s) { return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(s) - kPrefix); }

} // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text) return nullptr;
    // Counts up to the first zero, so text with embedded zeros needs SysAllocStringLen.
    std::uint32_t n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length)
{
    // Keeps prefix, text and closing zero within 0x7FFFFFFF bytes, so the 32-bit byte count below
    // cannot overflow. The longest text allowed is 1073741820 characters.
    if (length > (0x7FFFFFFFu - kPrefix) / sizeof(OLECHAR) - 1) return nullptr;
    auto* block = static_cast<char*>(std::malloc(kPrefix + (std::size_t(length) + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    const std::uint32_t bytes = length * std::uint32_t(sizeof(OLECHAR));
    std::memcpy(block, &bytes, kPrefix);
    auto* s = reinterpret_cast<BSTR>(block + kPrefix);
    if (text)
        std::memcpy(s, text, bytes);
    else
        std::memset(s, 0, bytes);
    // The closing zero is not part of the stored count.
    s[length] = 0;
    return s;
}

void SysFreeString(BSTR text)
{
    if (text) std::free(header(text));
}

std::uint32_t SysStringLen(BSTR text)
{
    if (!text) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, header(text), kPrefix);
    return bytes / std::uint32_t(sizeof(OLECHAR));
}

std::u16string decodeBytes(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char32_t cp : decodeText(bytes)) {
        if (cp >= 0x10000) {
            // UTF-16 needs two units here: U+1F600 less 0x10000 is 0xF600, which gives 0xD83D and
            // 0xDC00 + 0x200 = 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins the two halves again, 0xD83D and 0xDE00 to U+1F600, and skips the second so
            // that it is not taken for an unpaired one.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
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
            // U+1F600 becomes F0 9F 98 80.
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string toCp1252(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // In these two ranges the Windows-1252 byte equals the character's code.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(char(c));
            continue;
        }
        char mapped = '?';
        // The other characters are looked up by trying the 32 bytes from 0x80 to 0x9F; the euro
        // sign, U+20AC, is found at 0x80.
        for (unsigned b = 0x80; b < 0xA0; ++b)
            if (cp1252Char(static_cast<unsigned char>(b)) == c) mapped = char(b);
        // A surrogate pair is one character, so its second half is skipped and one byte is
        // written, not two.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
        out.push_back(mapped);
    }
    return out;
}

} // namespace kym
