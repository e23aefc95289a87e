/*
 * Turns the link counters and the read-out's figures into one-line texts, and works out a serial
 * line's byte rate from its configuration text. The memory text puts the measured rate beside that
 * limit so the two can be compared.
 */
#include "capture/LinkReport.h"

#include "device/DevConfig.h"
#include "platform/sys/CNum.h"

namespace kym::capture {
namespace {

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

} // namespace

std::string LinkStatsText(const DevLinkStats& s)
{
    return cformat("requests %llu, replies %llu, repeats %llu, timeouts %llu, CRC failures %llu, "
                   "foreign replies %llu, bytes sent %llu, received %llu, on the wire %.3f s",
                   ull(s.requests), ull(s.replies), ull(s.repeats), ull(s.timeouts), ull(s.crcErrors),
                   ull(s.foreignReplies), ull(s.bytesSent), ull(s.bytesReceived), double(s.wireMicroseconds) / 1e6);
}

double LineLimitBytesPerSecond(const std::string& config, int* baud, int* bitsPerByte)
{
    DevConfig c;
    std::string error;
    // The outputs are written only past this test, so a caller presets them; 0 stands for a text
    // that does not parse as well as for a link that is not COM.
    if (!DevConfig::Parse(config, c, error) || c.scheme != "COM" || c.serial.baud <= 0)
        return 0.0;
    // An asynchronous line sends a start bit before the data bits of each byte.
    const int bits = 1 + c.serial.dataBits + (c.serial.parity == 'N' ? 0 : 1) + c.serial.stopBits;
    if (baud)
        *baud = c.serial.baud;
    if (bitsPerByte)
        *bitsPerByte = bits;
    // 9600 baud with 8 data bits, even parity and 1 stop bit makes 11 bits a byte, so about 873
    // bytes/s.
    return double(c.serial.baud) / double(bits);
}

std::string MemoryRateText(const MemoryReadFigures& read, const std::string& config)
{
    std::string text = cformat("%llu bytes in %.2f s", ull(read.bytes), read.seconds);
    // A read-out with no measured time gets no rate, which avoids a division by zero.
    if (read.seconds > 0)
        text += cformat(", %.0f bytes/s", double(read.bytes) / read.seconds);
    text += cformat(" (%u packets, a pause of %u ms before each)", read.packets, read.pauseMs);
    int baud = 0;
    int bits = 0;
    const double limit = LineLimitBytesPerSecond(config, &baud, &bits);
    DevConfig c;
    std::string error;
    if (limit > 0)
        text += cformat("; the line carries at most %.0f bytes/s at %d baud, %d bits a byte", limit, baud, bits);
    else if (DevConfig::Parse(config, c, error) && c.scheme == "TCP")
        text += "; a TCP link names no baud rate, so no line limit is given";
    return text;
}

} // namespace kym::capture
