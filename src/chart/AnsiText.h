// Single-byte text of the chart's file and list: wide strings are written as UTF-8, and
// bytes read back are decoded as UTF-8 when valid, else as Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace kym {

std::string toAnsi(std::u16string_view text);
std::u16string fromAnsi(std::string_view bytes);

} // namespace kym
