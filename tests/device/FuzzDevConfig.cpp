// Any text as a device configuration string: it parses or says why; what parses writes
// back to a string that parses to the same configuration and writes back unchanged.
#include "device/DevConfig.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kym::DevConfig c;
    if (const kym::Status parsed = kym::DevConfig::Parse(text, c); !parsed) {
        if (parsed.code != kym::kConfigBad || parsed.reason.empty()) std::abort();
        return 0;
    }
    const std::string once = c.toString();
    kym::DevConfig again;
    if (!kym::DevConfig::Parse(once, again)) std::abort();
    if (again.toString() != once || again.node != c.node || again.timeoutMs != c.timeoutMs ||
        again.scheme != c.scheme || again.host != c.host || again.port != c.port)
        std::abort();
    if (c.scheme == "COM") {
        kym::SerialSettings s;
        if (!kym::SerialSettings::Parse(c.serial.toString(), s) || s.toString() != c.serial.toString() ||
            s.baud != c.serial.baud || s.parity != c.serial.parity || s.dataBits != c.serial.dataBits ||
            s.stopBits != c.serial.stopBits)
            std::abort();
    }
    return 0;
}
