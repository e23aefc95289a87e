// The device configuration string, "Vexo:0,1000#COM:1,38400,N,8,1": a protocol part (tag
// "Vexo", node address, reply timeout in ms) and a port part ("COM:" number or device
// path, baud, parity, data bits, stop bits; "TCP:host:port"; "SIM:" with optional text).
// Plain value type.
#pragma once

#include "platform/sys/Status.h"

#include <string>

namespace kym {

// The Status code of a configuration or serial settings text that cannot be read.
inline constexpr int kConfigBad = 1;

inline constexpr const char* kDevDefaultConfString = "Vexo:0,1000#COM:1,38400,N,8,1";

struct SerialSettings {
    int comNumber = 1;      // 1.. when no device path is given
    std::string devicePath; // "/dev/ttyUSB0" in place of the number
    int baud = 38400;
    char parity = 'N';      // N, E, O, M (mark), S (space)
    int dataBits = 8;
    int stopBits = 1;

    // "1,38400,N,8,1" or "/dev/ttyUSB0,115200,E,8,1".
    // kConfigBad with the reason when the text is none; `out` then stays as it was.
    static Status Parse(const std::string& text, SerialSettings& out);
    std::string toString() const;
    // The same settings on another port (a device path replaces the number).
    std::string toStringWithPort(const std::string& port) const;
};

struct DevConfig {
    int node = 0;
    int timeoutMs = 1000;
    std::string scheme = "COM"; // upper case
    SerialSettings serial;      // scheme COM
    std::string host;           // scheme TCP
    int port = 0;
    std::string rest;           // the port part after "SCHEME:", as written

    // kConfigBad with the reason when the text is none; `out` then stays as it was.
    static Status Parse(const std::string& text, DevConfig& out);
    std::string toString() const;
};

bool IsStandardBaud(int baud);

} // namespace kym
