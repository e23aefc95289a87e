// kymoris-link: one exchange with a target through CDevComm, for an engineer at a machine
// and for end-to-end tests. Prints the value read, "ok" after a write, or the memory
// bytes; on failure a clear error on standard error and exit status 1 (2: bad usage).
#include "device/DevComm.h"
#include "device/DevProtocol.h"
#include "sim/SimTransport.h"
#include "platform/sys/CNum.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: kymoris-link [--stats] CONFIG read IPA\n"
                 "       kymoris-link [--stats] CONFIG write IPA TYPE VALUE\n"
                 "       kymoris-link [--stats] CONFIG mem CMD ADDRESS COUNT\n"
                 "  CONFIG   \"Vexo:0,1000#COM:/dev/ttyUSB0,38400,N,8,1\", \"Vexo:0,1000#TCP:host:port\",\n"
                 "           \"Vexo:0,1000#SIM:\" (the built-in demo drive)\n"
                 "  TYPE     I1 UI1 I2 UI2 I4 UI4 R4 R8 BOOL\n"
                 "  CMD      memory-read packet command, 512 or 513\n"
                 "  ADDRESS  target address (0x... for hexadecimal); COUNT bytes, 1 to 1000\n"
                 "  --stats  print the link's counts on standard error after the exchange\n");
    return 2;
}

bool parseInt(const std::string& text, long long lo, long long hi, long long& out) {
    std::string t = text;
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.erase(0, 1);
    }
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.erase(0, 2);
    }
    std::size_t used = 0;
    const unsigned long long v = kym::cstrtoull(t, base, &used);
    if (t.empty() || used != t.size() || t[0] == ' ' || v > 0xFFFFFFFFULL)
        return false;
    out = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    return out >= lo && out <= hi;
}

int fail(const char* what, const kym::CDevComm& dev) {
    std::fprintf(stderr, "kymoris-link: %s failed: %s\n", what, dev.GetErrorText().c_str());
    return 1;
}

// On standard error, so that standard output stays the value alone.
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

int exchange(int argc, char** argv, bool stats);

} // namespace

int main(int argc, char** argv) {
    // "--stats" may stand anywhere; the rest keeps its places.
    bool stats = false;
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "--stats")
            stats = true;
        else
            argv[kept++] = argv[k];
    }
    return exchange(kept, argv, stats);
}

namespace {

int exchange(int argc, char** argv, bool stats) {
    if (argc < 4)
        return usage();
    const std::string config = argv[1];
    const std::string op = argv[2];
    kym::sim::RegisterSimTransport(KYM_DEFAULT_DEFS);

    long long ipa = 0;
    if ((op == "read" && argc != 4) || (op == "write" && argc != 6) || (op == "mem" && argc != 6))
        return usage();
    if (op != "read" && op != "write" && op != "mem")
        return usage();
    if (op != "mem" && !parseInt(argv[3], -32768, 32767, ipa)) {
        std::fprintf(stderr, "kymoris-link: bad parameter number \"%s\" (-32768 to 32767)\n", argv[3]);
        return 2;
    }
    kym::DevValue value;
    if (op == "write") {
        const uint16_t vt = kym::DevVarTypeFromName(argv[4]);
        if (vt == kym::DEV_VT_EMPTY) {
            std::fprintf(stderr, "kymoris-link: unknown type \"%s\"\n", argv[4]);
            return 2;
        }
        if (!kym::DevValue::Parse(vt, argv[5], value)) {
            std::fprintf(stderr, "kymoris-link: \"%s\" is not a value of type %s\n", argv[5], kym::DevVarTypeName(vt));
            return 2;
        }
    }
    long long cmd = 0;
    long long address = 0;
    long long count = 0;
    if (op == "mem" && (!parseInt(argv[3], 0, 0xFFFF, cmd) || !parseInt(argv[4], 0, 0xFFFFFFFFLL, address) ||
                        !parseInt(argv[5], 1, 1000, count))) {
        std::fprintf(stderr, "kymoris-link: bad memory read \"%s %s %s\" (CMD ADDRESS COUNT, COUNT 1 to 1000)\n",
                     argv[3], argv[4], argv[5]);
        return 2;
    }

    kym::CDevComm dev;
    dev.SetMsgOn(0);
    if (!dev.Init(config.c_str()) || !dev.GetActive()) {
        std::fprintf(stderr, "kymoris-link: cannot open the link: %s\n", dev.GetErrorText().c_str());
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
            return fail(kym::cformat("read of parameter %lld", ipa).c_str(), dev);
        std::printf("%s\n", v.toString().c_str());
        return 0;
    }
    if (op == "write") {
        dev.SetParValue(static_cast<short>(ipa), value);
        if (!dev.GetSuccess())
            return fail(kym::cformat("write of parameter %lld", ipa).c_str(), dev);
        std::printf("ok\n");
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
        return fail(kym::cformat("memory read of %lld bytes at 0x%08llX", count, address).c_str(), dev);
    for (long long k = 0; k < count; k += 16) {
        std::string line = kym::cformat("%08llX:", (address + k) & 0xFFFFFFFFLL);
        for (long long j = k; j < count && j < k + 16; ++j)
            line += kym::cformat(" %02X", reply[static_cast<std::size_t>(j)]);
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

} // namespace
