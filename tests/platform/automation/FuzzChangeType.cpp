// Text from outside converted to every variant type: no crash, and a real that reads from
// text writes back to text that reads as the same real.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/automation/Variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kym;
    const Variant text(std::string_view(reinterpret_cast<const char*>(data), size));
    for (VARTYPE vt : {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_R4, VT_R8, VT_BOOL, VT_ERROR, VT_NULL,
                       VT_DISPATCH, VT_EMPTY}) {
        Variant out;
        VariantChangeType(&out, &text, 0, vt);
    }
    Variant real;
    if (SUCCEEDED(VariantChangeType(&real, &text, 0, VT_R8))) {
        Variant back;
        Variant again;
        if (FAILED(VariantChangeType(&back, &real, 0, VT_BSTR)) || FAILED(VariantChangeType(&again, &back, 0, VT_R8)))
            __builtin_trap();
        if (again.dblVal != real.dblVal) __builtin_trap();
    }
    (void)text.toUtf8();
    return 0;
}
