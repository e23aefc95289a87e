// kymoris-link: one exchange with a target through CDevComm, for an engineer at a machine
// and for end-to-end tests. Prints the value read, "ok" after a write, or the memory
// bytes; on failure a clear error on standard error and exit status 1 (2: bad usage).
#include "device/DevComm.h"
#include "device/DevManager.h"
#include "device/DevProtocol.h"
#include "defs/OscDefFile.h"
#include "sim/SimTransport.h"
#include "platform/registry/Registration.h"
#include "platform/sys/CNum.h"
#include "JsonWriter.h"
#include "ToolCli.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

void usageText(std::FILE* to) {
    std::fprintf(to,
                 "usage: kymoris-link [--defs FILE.osc] [--stats] [--json] CONFIG read PARAMETER\n"
                 "       kymoris-link [--defs FILE.osc] [--stats] [--json] CONFIG write PARAMETER TYPE VALUE\n"
                 "       kymoris-link [--stats] [--json] CONFIG mem CMD ADDRESS COUNT\n"
                 "       kymoris-link --list-ports [--json]\n"
                 "  CONFIG     \"Vexo:NODE,TIMEOUT_MS#COM:/dev/ttyUSB0,115200,N,8,1\" (any baud rate the\n"
                 "             adapter takes), \"Vexo:0,1000#TCP:host:port\", \"Vexo:0,1000#SIM:\" (the\n"
                 "             built-in demo drive)\n"
                 "  PARAMETER  parameter number; with --defs also a system command (OSC_RATE) or a\n"
                 "             parameter name (MaxSpeed) of that definitions file\n"
                 "  TYPE       I1 UI1 I2 UI2 I4 UI4 R4 R8 BOOL\n"
                 "  CMD        memory-read packet command, 512 or 513\n"
                 "  ADDRESS    target address (0x... for hexadecimal); COUNT bytes, 1 to 1000\n"
                 "  --list-ports  the serial ports with their /dev/serial/by-id names and USB details\n"
                 "  --stats    print the link's counts on standard error after the exchange\n"
                 "  --json     print the result as one JSON object (ports, or parameter, type and value,\n"
                 "             or the memory bytes)\n"
                 "  --help, --version\n");
}

// Returns the status for bad usage, so that a caller can print the help and leave in one
// statement.
int usage() {
    usageText(stderr);
    return 2;
}

void jsonText(kym::JsonWriter& j, const char* key, const std::string& text) {
    j.Key(key);
    if (text.empty())
        j.Null();
    else
        j.String(text);
}

int listPorts(bool json) {
    const auto ports = kym::ListSerialPorts(kym::DevManager());
    if (ports.empty())
        std::fprintf(stderr, "kymoris-link: no serial ports found; is the adapter plugged in (see dmesg)?\n");
    if (json) {
        kym::JsonWriter j;
        j.BeginObject();
        j.Key("ports");
        j.BeginArray();
        for (const auto& p : ports) {
            j.BeginObject();
            j.Key("path");
            j.String(p.path);
            j.Key("com");
            if (p.comNumber > 0)
                j.Int(p.comNumber);
            else
                j.Null();
            jsonText(j, "byId", p.byIdPath);
            jsonText(j, "description", p.description);
            jsonText(j, "manufacturer", p.manufacturer);
            jsonText(j, "product", p.product);
            jsonText(j, "serialNumber", p.serialNumber);
            j.EndObject();
        }
        j.EndArray();
        j.EndObject();
        std::printf("%s\n", j.Text().c_str());
        return 0;
    }
    for (const auto& p : ports) {
        std::string line = p.path;
        if (p.comNumber > 0) line += kym::cformat("  COM:%d", p.comNumber);
        if (!p.byIdPath.empty()) line += "  " + p.byIdPath;
        if (!p.description.empty()) line += "  " + p.description;
        std::string usb;
        for (const std::string* part : {&p.manufacturer, &p.product, &p.serialNumber})
            if (!part->empty()) usb += (usb.empty() ? "" : ", ") + *part;
        if (!usb.empty()) line += " (" + usb + ")";
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

// A parameter's value as JSON: a number, or true/false for BOOL.
void jsonValue(kym::JsonWriter& j, long long ipa, const kym::DevValue& v) {
    j.BeginObject();
    j.Key("parameter");
    j.Int(ipa);
    j.Key("type");
    j.String(kym::DevVarTypeName(v.vt));
    j.Key("value");
    if (v.vt == kym::DEV_VT_BOOL)
        j.Bool(v.i != 0);
    else if (v.isReal())
        j.Double(v.r);
    else
        j.Int(v.i);
    j.EndObject();
}

// Reads the whole text as one number, decimal or 0x hexadecimal with an optional sign, and accepts
// it from lo to hi inclusive. "-0x10" loses its sign, then its prefix, is read as 16 in base 16
// and comes out as -16. A leading zero does not mean octal: "010" is 10. When the result is false,
// out may already have been changed.
bool parseInt(const std::string& text, long long lo, long long hi, long long& out) {
    std::string t = text;
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.erase(0, 1);
    }
    int base = 10;
    // Needs at least one character after the prefix. A bare "0x" stays in base 10, where the x is
    // left over and the text is refused.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.erase(0, 2);
    }
    std::size_t used = 0;
    const unsigned long long v = kym::cstrtoull(t, base, &used);
    // used must reach the end of the text, which refuses "12abc". The limit of 32 bits is tested
    // before the sign is applied, so the conversion to long long cannot overflow.
    if (t.empty() || used != t.size() || t[0] == ' ' || v > 0xFFFFFFFFULL)
        return false;
    out = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    return out >= lo && out <= hi;
}

// How the link was used, for a message about a timeout.
std::string linkUsed(const std::string& config) {
    kym::DevConfig c;
    std::string error;
    // A configuration that does not parse gives an empty text.
    if (!kym::DevConfig::Parse(config, c, error)) return {};
    std::string port = c.scheme + ":" + c.rest;
    if (c.scheme == "COM") {
        // A device path takes precedence over a port number. The result reads like "node 3,
        // COM:/dev/ttyUSB0 at 115200 baud, timeout 500 ms".
        const std::string where = c.serial.devicePath.empty() ? kym::cformat("%d", c.serial.comNumber) : c.serial.devicePath;
        port = kym::cformat("COM:%s at %d baud", where.c_str(), c.serial.baud);
    }
    return kym::cformat("node %d, %s, timeout %d ms", c.node, port.c_str(), c.timeoutMs);
}

// Prints the link's own error text and, for a timeout only, the settings that were in use, since a
// wrong node or baud rate shows up as silence. It returns 1 so that main can return its result
// directly.
int fail(const char* what, const kym::CDevComm& dev, const std::string& config) {
    std::fprintf(stderr, "kymoris-link: %s failed: %s\n", what, dev.GetErrorText().c_str());
    if (dev.GetError() == kym::DevError::Timeout)
        std::fprintf(stderr,
                     "kymoris-link: no answer with %s; check the cable, the drive's node address and baud\n"
                     "  rate, or give a longer timeout (\"Vexo:NODE,TIMEOUT_MS#...\")\n",
                     linkUsed(config).c_str());
    return 1;
}

// A parameter number, or with definitions a system command or parameter name.
bool resolveParameter(const std::string& text, const kym::COscDefFile* defs, long long& ipa) {
    // A number is tried first, so definitions cannot give a numeric text another meaning. The
    // range is that of a short, which keeps the later casts of ipa exact.
    if (parseInt(text, -32768, 32767, ipa)) return true;
    if (!defs) return false;
    // System commands come before parameter names, so a name found in both means the command. A
    // negative answer means there is no such command.
    const int sys = defs->LookupSysCommand(text);
    if (sys >= 0) {
        ipa = sys;
        return true;
    }
    for (const kym::PAR_REC& p : defs->Params()) {
        // The comparison ignores case and stops at the size of the array, because a name may fill
        // it without a terminating zero. The length test then refuses a longer text that merely
        // begins with such a name. The first match wins.
        if (::strncasecmp(p.name, text.c_str(), sizeof p.name) == 0 && text.size() < sizeof p.name) {
            ipa = p.ipa;
            return true;
        }
    }
    return false;
}

// Goes to standard error so that standard output holds only the result of the exchange. Wire time
// is counted in microseconds and shown in milliseconds: 12345 prints as 12.345.
void printStats(const kym::CDevComm& dev) {
    const kym::DevLinkStats s = dev.GetStats();
    std::fprintf(stderr,
                 "kymoris-link: requests %llu, replies %llu, repeats %llu, timeouts %llu, CRC failures %llu, "
                 "foreign replies %llu, bytes sent %llu, received %llu, on the wire %s ms\n",
                 static_cast<unsigned long long>(s.requests), static_cast<unsigned long long>(s.replies),
                 static_cast<unsigned long long>(s.repeats), static_cast<unsigned long long>(s.timeouts),
                 static_cast<unsigned long long>(s.crcErrors), static_cast<unsigned long long>(s.foreignReplies),
                 static_cast<unsigned long long>(s.bytesSent), static_cast<unsigned long long>(s.bytesReceived),
                 kym::cformat("%.3f", static_cast<double>(s.wireMicroseconds) / 1000.0).c_str());
}

// An exchange leaves nothing to finish: the sequence store is written ahead of every block
// of requests and the port's lock ends with the process, so a signal ends the run at once.
extern "C" void onSignal(int) {
    static const char text[] = "kymoris-link: interrupted\n";
    [[maybe_unused]] const ssize_t n = ::write(2, text, sizeof text - 1);
    ::_exit(1);
}

int run(int argc, char** argv) {
    kym::tool::CommandLine cli("kymoris-link", usageText);
    cli.setErrorHandler([](const std::string& why) {
        if (why.rfind("unknown option ", 0) == 0) {
            std::fprintf(stderr, "kymoris-link: %s (see kymoris-link --help)\n", why.c_str());
            return 2;
        }
        std::fprintf(stderr, "kymoris-link: %s\n", why.c_str());
        return usage();
    });
    CLI::App& app = cli.app();
    std::string defsPath;
    bool stats = false;
    bool json = false;
    bool list = false;
    app.add_option("--defs", defsPath);
    app.add_flag("--stats", stats);
    app.add_flag("--json", json);
    app.add_flag("--list-ports", list);
    // CONFIG, the operation and its words: plain arguments, so that "--" ends the options
    // before them too.
    std::vector<std::string> args;
    app.add_option("CONFIG OPERATION", args);
    if (const int rc = cli.parse(argc, argv); rc >= 0)
        return rc;
    if (list) {
        if (!args.empty() || stats || !defsPath.empty()) return usage();
        return listPorts(json);
    }
    if (args.size() < 3)
        return usage();
    const std::string config = args[0];
    const std::string op = args[1];
    kym::sim::RegisterSimTransport(
        kym::shippedFile(kym::modulePathOf(reinterpret_cast<const void*>(&usage)), "examples/demo-drive.osc"));

    kym::COscDefFile defs;
    if (!defsPath.empty() && defs.Open(defsPath, false) != kym::COscDefFile::kOpened) {
        std::fprintf(stderr, "kymoris-link: cannot load the definitions file %s: %s\n", defsPath.c_str(),
                     defs.LastError().empty() ? "not a definitions file" : defs.LastError().c_str());
        return 2;
    }
    long long ipa = 0;
    if ((op == "read" && args.size() != 3) || (op == "write" && args.size() != 5) || (op == "mem" && args.size() != 5))
        return usage();
    if (op != "read" && op != "write" && op != "mem")
        return usage();
    if (op != "mem" && !resolveParameter(args[2], defsPath.empty() ? nullptr : &defs, ipa)) {
        if (defsPath.empty())
            std::fprintf(stderr, "kymoris-link: bad parameter number \"%s\" (-32768 to 32767, or a name with --defs FILE.osc)\n",
                         args[2].c_str());
        else
            std::fprintf(stderr, "kymoris-link: \"%s\" is neither a parameter number nor a system command or parameter of %s (kymoris-info %s lists them)\n",
                         args[2].c_str(), defsPath.c_str(), defsPath.c_str());
        return 2;
    }
    kym::DevValue value;
    if (op == "write") {
        const uint16_t vt = kym::DevVarTypeFromName(args[3].c_str());
        if (vt == kym::DEV_VT_EMPTY) {
            std::fprintf(stderr, "kymoris-link: unknown type \"%s\" (I1 UI1 I2 UI2 I4 UI4 R4 R8 BOOL)\n", args[3].c_str());
            return 2;
        }
        if (!kym::DevValue::Parse(vt, args[4], value)) {
            std::fprintf(stderr, "kymoris-link: \"%s\" is not a value of type %s\n", args[4].c_str(), kym::DevVarTypeName(vt));
            return 2;
        }
    }
    long long cmd = 0;
    long long address = 0;
    long long count = 0;
    if (op == "mem" && (!parseInt(args[2], 0, 0xFFFF, cmd) || !parseInt(args[3], 0, 0xFFFFFFFFLL, address) ||
                        !parseInt(args[4], 1, 1000, count))) {
        std::fprintf(stderr, "kymoris-link: bad memory read \"%s %s %s\" (CMD ADDRESS COUNT, COUNT 1 to 1000)\n",
                     args[2].c_str(), args[3].c_str(), args[4].c_str());
        return 2;
    }

    kym::CDevComm dev;
    dev.SetMsgOn(0);
    if (!dev.Init(config.c_str()) || !dev.GetActive()) {
        std::fprintf(stderr, "kymoris-link: cannot open the link: %s\n"
                             "  check the configuration string and the port (kymoris-link --list-ports)\n",
                     dev.GetErrorText().c_str());
        return 1;
    }
    struct StatsAtEnd {
        const kym::CDevComm& dev;
        bool on;
        ~StatsAtEnd() {
            if (on)
                printStats(dev);
        }
    } atEnd{dev, stats};
    if (op == "read") {
        const kym::DevValue v = dev.GetParValue(static_cast<short>(ipa));
        if (!dev.GetSuccess())
            return fail(kym::cformat("read of parameter %lld", ipa).c_str(), dev, config);
        if (json) {
            kym::JsonWriter j;
            jsonValue(j, ipa, v);
            std::printf("%s\n", j.Text().c_str());
        } else {
            std::printf("%s\n", v.toString().c_str());
        }
        return 0;
    }
    if (op == "write") {
        dev.SetParValue(static_cast<short>(ipa), value);
        if (!dev.GetSuccess())
            return fail(kym::cformat("write of parameter %lld", ipa).c_str(), dev, config);
        if (json) {
            kym::JsonWriter j;
            jsonValue(j, ipa, value);
            std::printf("%s\n", j.Text().c_str());
        } else {
            std::printf("ok\n");
        }
        return 0;
    }
    const uint8_t req[7] = {2,
                            static_cast<uint8_t>(address),
                            static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address >> 16),
                            static_cast<uint8_t>(address >> 24),
                            static_cast<uint8_t>(count),
                            static_cast<uint8_t>(count >> 8)};
    std::vector<uint8_t> reply(static_cast<std::size_t>(count) + 1);
    if (!dev.Packet(static_cast<short>(cmd), req, sizeof req, reply.data(), static_cast<long>(reply.size())))
        return fail(kym::cformat("memory read of %lld bytes at 0x%08llX", count, address).c_str(), dev, config);
    if (json) {
        kym::JsonWriter j;
        j.BeginObject();
        j.Key("command");
        j.Int(cmd);
        j.Key("address");
        j.Int(address);
        j.Key("bytes");
        j.BeginArray();
        for (long long k = 0; k < count; ++k)
            j.Int(reply[static_cast<std::size_t>(k)]);
        j.EndArray();
        j.EndObject();
        std::printf("%s\n", j.Text().c_str());
        return 0;
    }
    for (long long k = 0; k < count; k += 16) {
        std::string line = kym::cformat("%08llX:", (address + k) & 0xFFFFFFFFLL);
        for (long long j = k; j < count && j < k + 16; ++j)
            line += kym::cformat(" %02X", reply[static_cast<std::size_t>(j)]);
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, onSignal);
    return kym::tool::finishOutput("kymoris-link", run(argc, argv));
}
