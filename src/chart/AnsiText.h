// Single-byte text of the chart's file and list: wide strings are written as UTF-8, and
// bytes read back are decoded as UTF-8 when valid, else as Windows-1252 (the platform's
// one text codec).
#pragma once

#include "platform/automation/Bstr.h"

#include <string>
#include <string_view>

namespace kym {

inline std::string toAnsi(std::u16string_view text) { return toUtf8(text); }
inline std::u16string fromAnsi(std::string_view bytes) { return decodeBytes(bytes); }

} // namespace kym
