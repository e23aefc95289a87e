// BSTR, the wide string of automation calls: UTF-16, length-prefixed, allocated by this
// library only (one allocator per process), null reads as the empty text; and Bstr, its
// owning wrapper. Conversions from single-byte text decode UTF-8 when the bytes are valid
// UTF-8 and Windows-1252 otherwise. Thread-safe (no shared state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kym {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);                  // null for null
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length); // text may be null: zero-filled
void SysFreeString(BSTR text);                              // null is fine
std::uint32_t SysStringLen(BSTR text);                      // characters, 0 for null

// Single-byte text to UTF-16: UTF-8 when valid, else Windows-1252.
std::u16string decodeBytes(std::string_view bytes);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view text);
// UTF-16 to Windows-1252; characters it cannot hold become '?'.
std::string toCp1252(std::u16string_view text);

class Bstr {
public:
    Bstr() = default;
    Bstr(std::u16string_view text) : m_s(SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()))) {}
    Bstr(const char16_t* text) : m_s(SysAllocString(text)) {}
    // Single-byte text, decoded as decodeBytes does.
    static Bstr fromBytes(std::string_view bytes) { return Bstr(decodeBytes(bytes)); }
    // Takes ownership of an allocated BSTR.
    static Bstr adopt(BSTR s)
    {
        Bstr b;
        b.m_s = s;
        return b;
    }

    Bstr(const Bstr& o) : m_s(o.copy()) {}
    Bstr(Bstr&& o) noexcept : m_s(std::exchange(o.m_s, nullptr)) {}
    Bstr& operator=(const Bstr& o)
    {
        Bstr(o).swap(*this);
        return *this;
    }
    Bstr& operator=(Bstr&& o) noexcept
    {
        Bstr(std::move(o)).swap(*this);
        return *this;
    }
    ~Bstr() { SysFreeString(m_s); }

    void swap(Bstr& o) noexcept { std::swap(m_s, o.m_s); }
    void reset() { SysFreeString(std::exchange(m_s, nullptr)); }
    void attach(BSTR s)
    {
        reset();
        m_s = s;
    }
    [[nodiscard]] BSTR detach() { return std::exchange(m_s, nullptr); }
    [[nodiscard]] BSTR copy() const { return m_s ? SysAllocStringLen(m_s, SysStringLen(m_s)) : nullptr; }
    BSTR* put()
    {
        reset();
        return &m_s;
    }

    BSTR get() const { return m_s; }
    std::uint32_t length() const { return SysStringLen(m_s); }
    bool empty() const { return length() == 0; }
    std::u16string_view view() const { return {m_s ? m_s : u"", length()}; }
    std::string toUtf8() const { return kym::toUtf8(view()); }
    std::string toCp1252() const { return kym::toCp1252(view()); }

    friend bool operator==(const Bstr& a, const Bstr& b) { return a.view() == b.view(); }
    friend bool operator==(const Bstr& a, std::u16string_view b) { return a.view() == b; }

private:
    BSTR m_s = nullptr;
};

} // namespace kym
