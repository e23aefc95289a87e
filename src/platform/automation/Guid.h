// Globally unique identifiers (class, interface and type library ids), parsed from and
// printed in registry form "{E41965B0-3BDC-4F58-8549-E2CE4045E322}". Value type, thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kym {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    // Accepts the registry form with or without braces, hex digits in either case.
    static constexpr std::optional<Guid> parse(std::string_view text);
    // For constants: a malformed literal does not compile.
    static consteval Guid make(std::string_view text);

    std::string toString() const; // registry form, upper case, with braces
    constexpr bool isNull() const { return *this == Guid{}; }

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};

using IID = Guid;
using CLSID = Guid;

inline constexpr Guid GUID_NULL{};

namespace detail {
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace detail

constexpr std::optional<Guid> Guid::parse(std::string_view text)
{
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    std::uint8_t bytes[16] = {};
    int nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int v = detail::hexValue(text[i]);
        if (v < 0) return std::nullopt;
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 ? v : v << 4));
        ++nibble;
    }
    Guid g;
    g.data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
}

consteval Guid Guid::make(std::string_view text)
{
    const auto g = parse(text);
    if (!g) throw "malformed GUID literal";
    return *g;
}

} // namespace kym

template <>
struct std::hash<kym::Guid> {
    std::size_t operator()(const kym::Guid& g) const noexcept
    {
        std::size_t h = g.data1 ^ (std::size_t(g.data2) << 16) ^ g.data3;
        for (auto b : g.data4) h = h * 131 + b;
        return h;
    }
};
