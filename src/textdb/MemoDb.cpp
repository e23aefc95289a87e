/*
 * Moves single fields between text and a record's raw bytes, guided by a table row that gives
 * type, size and offset. Both directions refuse an unknown field or a null record, then switch on
 * the type. The offset is added without a check, so the record must be the structure that the
 * table describes.
 */
#include "textdb/MemoDb.h"

#include "platform/sys/CNum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kym {

namespace {

// std::from_chars accepts a leading minus but no plus, so the plus is removed first. "+12" gives
// 12, while "12a" and 2147483648 are refused.
bool parseInt32(std::string_view text, int32_t& out) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would be read as -5.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
    }
    if (text.empty()) return false;
    int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = v;
    return true;
}

// True when the text, after an optional sign, starts a hexadecimal form ("0x1p3").
bool hexForm(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

bool parseReal(std::string_view text, double& out) {
    // catof skips leading blanks and reads "inf", "nan" and hexadecimal forms; none of
    // them is a decimal number.
    if (text.empty() || text.front() == ' ' || text.front() == '\t' || hexForm(text)) return false;
    std::size_t used = 0;
    double v = catof(text, &used);
    // Text left over after the number, as in "1.5x", makes `used` shorter than the text.
    if (used != text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

} // namespace

bool CMemoDb::SetField(std::string_view text, void* record, unsigned field) const {
    if (field >= m_count || record == nullptr) return false;
    const MEMODB_REC& f = m_table[field];
    char* at = static_cast<char*>(record) + f.offset;
    switch (f.type) {
    case kMemoInt: {
        int32_t v = 0;
        if (!parseInt32(text, v)) return false;
        std::memcpy(at, &v, sizeof v);
        return true;
    }
    case kMemoReal: {
        double v = 0;
        if (!parseReal(text, v)) return false;
        // Copied bytewise, so the field's position need not be aligned for a double.
        std::memcpy(at, &v, sizeof v);
        return true;
    }
    case kMemoText: {
        // With a size of 0, the unsigned `size - 1` below would wrap to a huge count.
        if (f.size == 0) return false;
        std::size_t n = std::min<std::size_t>(text.size(), f.size - 1);
        std::memcpy(at, text.data(), n);
        // Clears the whole rest of the field, which terminates the text and removes old
        // characters. In a field of 8 bytes, a text of 10 is cut to 7 plus one zero.
        std::memset(at + n, 0, f.size - n);
        return true;
    }
    default:
        return false;
    }
}

std::string CMemoDb::GetString(const void* record, unsigned field) const {
    if (field >= m_count || record == nullptr) return {};
    const MEMODB_REC& f = m_table[field];
    const char* at = static_cast<const char*>(record) + f.offset;
    switch (f.type) {
    case kMemoInt: {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        return cformat("%d", v);
    }
    case kMemoReal: {
        double v;
        std::memcpy(&v, at, sizeof v);
        return shortestDouble(v);
    }
    case kMemoText:
        // The length is bounded by the field's size, so a text without a terminator ends there.
        return std::string(at, strnlen(at, f.size));
    default:
        return {};
    }
}

} // namespace kym
