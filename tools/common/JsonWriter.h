// A small streaming JSON writer for the tools' --json: two-space indented output, strings
// given as the system's single-byte text (UTF-8 when valid, else Windows-1252) and
// written as UTF-8, numbers in C-locale form. One writer per output; not thread-safe.
#pragma once

#include "platform/sys/CNum.h"
#include "platform/sys/TextCodec.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kym {

class JsonWriter {
public:
    void BeginObject() { open('{'); }
    void EndObject() { close('}'); }
    void BeginArray() { open('['); }
    void EndArray() { close(']'); }

    // The key of the next value inside an object.
    void Key(std::string_view key) {
        separate();
        appendString(key);
        m_out += ": ";
        m_afterKey = true;
    }

    void String(std::string_view text) {
        value();
        appendString(text);
    }
    void Int(long long v) {
        value();
        m_out += cformat("%lld", v);
    }
    void UInt(unsigned long long v) {
        value();
        m_out += cformat("%llu", v);
    }
    // Shortest round-trip text; null for a value JSON cannot carry.
    void Double(double v) {
        value();
        m_out += std::isfinite(v) ? shortestDouble(v) : std::string("null");
    }
    // A number already in JSON form.
    void Number(std::string_view text) {
        value();
        m_out += text;
    }
    void Bool(bool v) {
        value();
        m_out += v ? "true" : "false";
    }
    void Null() {
        value();
        m_out += "null";
    }

    // The document so far; complete once every object and array is closed.
    const std::string& Text() const { return m_out; }

private:
    struct Level {
        bool empty = true;
    };

    void open(char c) {
        value();
        m_out += c;
        m_levels.push_back({});
    }
    void close(char c) {
        const bool empty = m_levels.back().empty;
        m_levels.pop_back();
        if (!empty) newline();
        m_out += c;
    }
    // Before a value: after a key it follows directly; in an array it takes a new line.
    void value() {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (!m_levels.empty()) separate();
    }
    void separate() {
        Level& l = m_levels.back();
        if (!l.empty) m_out += ',';
        l.empty = false;
        newline();
    }
    void newline() {
        m_out += '\n';
        m_out.append(2 * m_levels.size(), ' ');
    }

    void appendString(std::string_view bytes) {
        m_out += '"';
        for (char32_t c : decodeText(bytes)) {
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) m_out += cformat("\\u%04x", static_cast<unsigned>(c));
                else appendUtf8(c);
            }
        }
        m_out += '"';
    }
    void appendUtf8(char32_t c) {
        if (c < 0x80) {
            m_out += static_cast<char>(c);
        } else if (c < 0x800) {
            m_out += static_cast<char>(0xC0 | (c >> 6));
            m_out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            m_out += static_cast<char>(0xE0 | (c >> 12));
            m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            m_out += static_cast<char>(0xF0 | (c >> 18));
            m_out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            m_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            m_out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::string m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

} // namespace kym
