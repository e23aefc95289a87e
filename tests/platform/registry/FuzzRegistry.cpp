// Any text the registry file parser accepts writes back to text that reads as the same tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/registry/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kym::RegistryTree tree;
    if (!tree.parse(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    const std::string text = tree.serialize();
    kym::RegistryTree again;
    if (!again.parse(text) || again.serialize() != text) __builtin_trap();
    return 0;
}
