// Bytes from outside read as a record of named values: no crash, a refused stream keeps its
// position, and a record read back is written as bytes that read as the same values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ui/Persist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kym;
    MemoryStream in(std::vector<std::uint8_t>(data, data + size));
    NamedValues values;
    if (FAILED(NamedValues::read(in, &values))) {
        if (in.position() != 0) __builtin_trap();
        return 0;
    }
    if (in.position() != values.recordSize()) __builtin_trap();
    MemoryStream out;
    if (FAILED(values.write(out)) || out.size() != values.recordSize()) __builtin_trap();
    out.seek(0);
    NamedValues again;
    if (FAILED(NamedValues::read(out, &again)) || again.values().size() != values.values().size()) __builtin_trap();
    for (std::size_t i = 0; i < values.values().size(); ++i) {
        const auto& a = values.values()[i];
        const auto& b = again.values()[i];
        if (a.name != b.name || a.type != b.type || a.data != b.data) __builtin_trap();
    }
    return 0;
}
