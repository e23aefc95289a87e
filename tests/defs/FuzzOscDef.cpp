// Any bytes as a definitions file: load or fail with a message, never crash; what loads
// writes back to a text that loads to the same records.
#include "defs/OscDefFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kym::COscDefFile defs;
    const int result = defs.OpenText(text, "fuzz.osc", false);
    if (result != kym::COscDefFile::kOpened) {
        if (defs.LastError().empty() || defs.IsLoaded()) std::abort();
        return 0;
    }
    for (int i = 0; i < defs.GetSignCount(); ++i) {
        const kym::SIGN_REC* s = defs.GetSignRecAny(i);
        if (defs.GetSignRecByName(s->name) == nullptr) std::abort();
        (void)defs.GetSignRecByIdx(s->idx);
    }
    for (int i = 0; i < defs.GetTrgSignCount(); ++i)
        if (!kym::CanTrigger(*defs.GetTrgSignRec(i))) std::abort();
    (void)defs.GetVerRec();
    (void)defs.IsSwappedFloat();
    (void)defs.IsReverseLinear();
    (void)defs.MemReadCommand();
    (void)defs.GetSysRec("OSC_RATE");

    const std::string once = defs.Db()->Format();
    kym::COscDefFile again;
    if (again.OpenText(once, "again.osc", false) != kym::COscDefFile::kOpened) std::abort();
    if (again.Db()->Format() != once) std::abort();
    return 0;
}
