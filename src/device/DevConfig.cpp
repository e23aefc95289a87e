/*
 * Turns the configuration string into checked settings and back. DevConfig::Parse cuts the text at
 * the first '#', takes node and timeout from the left part, then lets the scheme of the right part
 * choose how the rest is read; serial text goes on to SerialSettings::Parse. Both parsers fill a
 * local object and assign it to `out` as their last step, so a failure leaves the caller's value
 * alone. The toString functions rebuild the text from the fields.
 */
#include "device/DevConfig.h"

#include "platform/sys/AsciiCase.h"
#include "platform/sys/CNum.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kym {

namespace {

// SerialSettings::Parse does not consult this list: 250000 parses although IsStandardBaud says
// false.
constexpr int kBauds[] = {300,    600,    1200,   2400,   4800,   9600,   19200,  38400,
                          57600,  115200, 230400, 460800, 500000, 576000, 921600, 1000000};

// Empty fields are kept: "1,,N" gives three fields and an empty text gives one. The callers rely
// on this when they check the number of fields.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            return out;
        start = p + 1;
    }
}

// The casts matter because isspace is undefined for a negative char, which a byte above 127 can
// be.
std::string trim(const std::string& s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// A whole decimal number in [lo, hi].
bool number(const std::string& text, long lo, long hi, long& out) {
    const std::string t = trim(text);
    // Digits alone are accepted, so a sign fails here. Nine digits at most keep the value within a
    // 32-bit long; leading zeros count towards the nine.
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        t.size() > 9)
        return false;
    out = catol(t);
    return out >= lo && out <= hi;
}

} // namespace

bool IsStandardBaud(int baud) {
    return std::find(std::begin(kBauds), std::end(kBauds), baud) != std::end(kBauds);
}

Status SerialSettings::Parse(const std::string& text, SerialSettings& out) {
    const auto f = split(text, ',');
    if (f.size() != 5)
        return Status::Fail(kConfigBad, "serial settings need port, baud, parity, data bits and stop bits: \"" + text + "\"");
    SerialSettings s;
    const std::string port = trim(f[0]);
    long n = 0;
    // A leading '/' tells a device path from a number. comNumber must be cleared, or the default 1
    // would remain and the port would pass for COM1.
    if (!port.empty() && port[0] == '/') {
        s.devicePath = port;
        s.comNumber = 0;
    } else if (number(port, 1, 256, n)) {
        s.comNumber = static_cast<int>(n);
    } else
        return Status::Fail(kConfigBad, "bad serial port \"" + port + "\" (a number from 1 or a device path)");
    // Any rate: the port refuses at open what its driver cannot do.
    if (!number(f[1], 50, 12000000, n))
        return Status::Fail(kConfigBad, "unsupported baud rate \"" + trim(f[1]) + "\" (50 to 12000000)");
    s.baud = static_cast<int>(n);
    const std::string par = trim(f[2]);
    // The length test comes first, so par[0] exists. Lower case is accepted and stored as upper:
    // "e" becomes 'E'.
    if (par.size() != 1 || std::string("NEOMS").find(asciiUpper(par[0])) == std::string::npos)
        return Status::Fail(kConfigBad, "bad parity \"" + par + "\" (N, E, O, M or S)");
    s.parity = asciiUpper(par[0]);
    if (!number(f[3], 5, 8, n))
        return Status::Fail(kConfigBad, "bad data bits \"" + trim(f[3]) + "\" (5 to 8)");
    s.dataBits = static_cast<int>(n);
    if (!number(f[4], 1, 2, n))
        return Status::Fail(kConfigBad, "bad stop bits \"" + trim(f[4]) + "\" (1 or 2)");
    s.stopBits = static_cast<int>(n);
    out = s;
    return Status::Ok();
}

std::string SerialSettings::toStringWithPort(const std::string& port) const {
    // Joined, not "%s": a port text may hold any byte, a NUL included.
    return port + cformat(",%d,%c,%d,%d", baud, parity, dataBits, stopBits);
}

std::string SerialSettings::toString() const {
    // The path wins over the number when both are set.
    return toStringWithPort(devicePath.empty() ? cformat("%d", comNumber) : devicePath);
}

Status DevConfig::Parse(const std::string& text, DevConfig& out) {
    // A later '#' stays in the port part, so the free text of a scheme such as SIM may contain
    // one.
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos)
        return Status::Fail(kConfigBad, "configuration needs a protocol part and a port part joined by '#'");
    const std::string proto = trim(text.substr(0, hash));
    const std::string portPart = trim(text.substr(hash + 1));
    DevConfig c;
    const std::size_t colon = proto.find(':');
    // The tag is compared exactly, case included: "vexo:0,1000" fails, whereas the scheme further
    // down may be written in any case.
    if (colon == std::string::npos || proto.substr(0, colon) != "Vexo")
        return Status::Fail(kConfigBad, "protocol part must be \"Vexo:node,timeout\": \"" + proto + "\"");
    const auto nums = split(proto.substr(colon + 1), ',');
    long n = 0;
    if (nums.size() != 2 || !number(nums[0], 0, 255, n))
        return Status::Fail(kConfigBad, "bad node address in \"" + proto + "\" (0 to 255)");
    c.node = static_cast<int>(n);
    if (!number(nums[1], 1, 60000, n))
        return Status::Fail(kConfigBad, "bad reply timeout in \"" + proto + "\" (1 to 60000 ms)");
    c.timeoutMs = static_cast<int>(n);

    const std::size_t pc = portPart.find(':');
    if (pc == std::string::npos)
        return Status::Fail(kConfigBad, "port part must begin with COM:, TCP: or SIM:: \"" + portPart + "\"");
    c.scheme = portPart.substr(0, pc);
    std::transform(c.scheme.begin(), c.scheme.end(), c.scheme.begin(), asciiUpper);
    // Kept with its case unchanged; for schemes other than COM and TCP this is all that toString
    // has to write back.
    c.rest = portPart.substr(pc + 1);
    if (c.scheme == "COM") {
        if (Status serial = SerialSettings::Parse(c.rest, c.serial); !serial)
            return serial;
    } else if (c.scheme == "TCP") {
        // The last colon separates the port, because an IPv6 host has colons of its own:
        // "[::1]:5000" gives host "[::1]" and port 5000, and the brackets are then dropped to
        // leave "::1". A colon at position 0 means an empty host.
        const std::size_t last = c.rest.rfind(':');
        if (last == std::string::npos || last == 0)
            return Status::Fail(kConfigBad, "TCP port part must be \"TCP:host:port\"");
        c.host = c.rest.substr(0, last);
        if (c.host.size() > 2 && c.host.front() == '[' && c.host.back() == ']')
            c.host = c.host.substr(1, c.host.size() - 2);
        if (!number(c.rest.substr(last + 1), 1, 65535, n))
            return Status::Fail(kConfigBad, "bad TCP port in \"" + c.rest + "\"");
        c.port = static_cast<int>(n);
    } else if (c.scheme.empty() || !std::all_of(c.scheme.begin(), c.scheme.end(),
                                                [](unsigned char ch) { return std::isalnum(ch); }))
        return Status::Fail(kConfigBad, "bad port type \"" + c.scheme + "\"");
    // Any other alphanumeric scheme also gets here, with nothing but `rest` filled; whether a link
    // exists for it is not decided by the parser.
    out = c;
    return Status::Ok();
}

// Gives a normal form: "Vexo:0, 1000 # com:1,38400,n,8,1" comes back as
// "Vexo:0,1000#COM:1,38400,N,8,1". A host with a colon gets its brackets back, so that the result
// parses again.
std::string DevConfig::toString() const {
    std::string portPart;
    if (scheme == "COM")
        portPart = serial.toString();
    else if (scheme == "TCP")
        portPart = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + cformat(":%d", port);
    else
        portPart = rest;
    return cformat("Vexo:%d,%d#", node, timeoutMs) + scheme + ":" + portPart;
}

} // namespace kym
