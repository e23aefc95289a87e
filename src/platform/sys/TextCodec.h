// The platform's one text codec. Single-byte text of the control and host as code points:
// UTF-8 when the bytes are valid UTF-8, Windows-1252 otherwise. Thread-safe (pure functions).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kym {

bool isValidUtf8(std::string_view bytes);
std::u32string decodeText(std::string_view bytes);
// The same text as UTF-8: valid UTF-8 comes back unchanged, other bytes as Windows-1252.
std::string textToUtf8(std::string_view bytes);
// Byte offsets where characters begin in `bytes` (under the same rule), plus the end.
std::vector<std::size_t> characterBoundaries(std::string_view bytes);
// True when both texts decode to the same characters: a name read as Windows-1252 bytes is
// the same name after a round trip through wide text, which gives it back as UTF-8.
bool sameText(std::string_view a, std::string_view b);
// The character of one Windows-1252 byte.
char32_t cp1252Char(unsigned char byte);

} // namespace kym
