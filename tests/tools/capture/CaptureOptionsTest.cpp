// kymoris-capture's arithmetic without a drive: --sample-time and --duration worked into a
// divider and samples from what a drive reports, and the link report's line limit and texts.
#include "capture/LinkReport.h"
#include "capture/TimingOptions.h"
#include "tests/harness/DecimalComma.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace kym::capture {
namespace {

// Builds a drive's report. The minimum sample time counts in units of 100 ns, so the default 2500
// is 0.25 ms; with divider 0 and 8192 samples the drive starts with a duration of 2048 ms.
OscSetup Drive(uint32_t minT = 2500, uint16_t dimBufferMax = 32768, uint16_t rate = 0, uint16_t samples = 8192)
{
    OscSetup s;
    s.minSampleTime = minT;
    s.dimBufferMax = dimBufferMax;
    s.rate = rate;
    s.samples = samples;
    return s;
}

// Puts all notes into one text, so a single search covers them and a failure prints them together.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

// One sample takes (divider + 1) times the minimum sample time. At 0.25 ms, a request for 1 ms
// gives divider 3, and 500 ms is then 500 samples. A request for 0.9 ms falls to divider 2, which
// is 0.75 ms, and 90 ms is 120 samples. At a minimum of 0.1234 ms divider 7 gives 0.9872 ms, so
// 100 ms holds 101 whole samples.
TEST(ResolveTiming, OptionsBecomeTheDividerAndSamplesTheSignalPageGives)
{
    // The signals share the buffer: 32768 / 3 is 10922 samples, or 2730.5 ms, and the duration
    // used is cut to whole milliseconds, so 2730 ms gives 10920 samples. The highest divider,
    // 65535, gives 65536 x 0.25 = 16384 ms, of which two fit into 40000 ms.
    struct Row {
        const char* name;
        TimingRequest request;
        OscSetup drive;
        int signals;
        // Empty means that the choice leaves the drive's own value in place.
        std::optional<uint16_t> rate, samples;
        const char* note; // "" when none
    } rows[] = {
        {"neither: the drive keeps both", {}, Drive(), 2, {}, {}, ""},
        {"--rate and --samples pass through", {{}, {}, 7, 300}, Drive(), 2, 7, 300, ""},
        {"sample time and duration", {1.0, 500.0, {}, {}}, Drive(), 2, 3, 500, ""},
        {"below the minimum is divider 0", {0.1, 100.0, {}, {}}, Drive(), 1, 0, 400, ""},
        {"between multiples rounds down", {0.9, 90.0, {}, {}}, Drive(), 1, 2, 120, ""},
        {"duration at the drive's divider", {{}, 50.0, {}, {}}, Drive(2500, 32768, 3), 2, {}, 50, ""},
        {"duration at --rate", {{}, 100.0, 3, {}}, Drive(), 2, 3, 100, ""},
        {"a divider whose time is no exact binary fraction stays", {{}, 100.0, 7, {}}, Drive(1234), 1, 7, 101, ""},
        {"the top divider stays without a clamp", {{}, 1e9, 65535, {}}, Drive(), 2, 65535, 16384,
         "longest capture of 2 signals"},
        {"sample time with --samples", {0.5, {}, {}, 300}, Drive(), 2, 1, 300, ""},
        {"sample time alone keeps the drive's duration", {0.5, {}, {}, {}}, Drive(), 3, 1, 4096, ""},
        {"a kept duration beyond the buffer is cut", {0.25, {}, {}, {}}, Drive(2500, 32768, 0, 30000), 2, 0, 16384,
         "the target's duration of 7500 ms is longer than the longest capture of 2 signals at this sample time, "
         "4096.00 ms; 4096 ms is used"},
        {"three signals share the buffer", {{}, 10000.0, {}, {}}, Drive(), 3, {}, 10920,
         "--duration 10000 ms is longer than the longest capture of 3 signals at this sample time, 2730.50 ms; "
         "2730 ms is used"},
        {"longest sample time", {20000.0, 40000.0, {}, {}}, Drive(), 1, 65535, 2,
         "--sample-time 20000 ms is longer than the longest sample time, 16384.00 ms, which is used"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TimingChoice c = ResolveTiming(r.request, r.drive, r.signals);
        EXPECT_EQ(c.error, "");
        EXPECT_EQ(c.rate, r.rate);
        EXPECT_EQ(c.samples, r.samples);
        // The note is never null, so this tests for an empty text. A row that expects no note
        // fails on any note at all.
        if (*r.note)
            EXPECT_NE(Joined(c.notes).find(r.note), std::string::npos) << Joined(c.notes);
        else
            EXPECT_TRUE(c.notes.empty()) << Joined(c.notes);
    }
}

TEST(ResolveTiming, RequestsThatCannotBeMetSayWhyAndSetNothing)
{
    // In the first row 0.5 ms does not hold one sample of 1 ms. With a minimum of 0 each divider
    // would give a sample time of 0, and a duration could not be divided into samples.
    struct Row {
        const char* name;
        TimingRequest request;
        OscSetup drive;
        const char* error;
    } rows[] = {
        {"duration below one sample", {1.0, 0.5, {}, {}}, Drive(),
         "--duration 0.5 ms is shorter than one sample time, 1 ms"},
        {"a drive without samples", {0.5, {}, {}, {}}, Drive(2500, 32768, 0, 0), "the target holds no samples"},
        {"a minimum sample time of 0", {{}, 100.0, {}, {}}, Drive(0), "minimum sample time of 0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TimingChoice c = ResolveTiming(r.request, r.drive, 1);
        EXPECT_NE(c.error.find(r.error), std::string::npos) << c.error;
        // Both stay empty on an error, even in the first row, where the sample time alone would
        // have given divider 3.
        EXPECT_FALSE(c.rate);
        EXPECT_FALSE(c.samples);
    }
}

TEST(FormatMs, TimesWithoutTrailingZeros)
{
    EXPECT_EQ(FormatMs(0.0125), "0.0125");
    EXPECT_EQ(FormatMs(16384.0), "16384");
}

// The limit is the baud rate over the bits sent for each byte: a start bit, the data bits, a
// parity bit unless it is N, and the stop bits. 8,N,1 makes 1 + 8 + 0 + 1 = 10 and 115200 / 10 =
// 11520, while 7,O,2 makes 1 + 7 + 1 + 2 = 11.
TEST(LinkReport, TheLineLimitFollowsBaudAndFraming)
{
    struct Row {
        const char* config;
        double limit;
        int bits;
    } rows[] = {
        {"Vexo:0,1000#COM:/dev/ttyUSB0,115200,N,8,1", 11520.0, 10},
        {"Vexo:0,1000#COM:1,38400,E,8,1", 38400.0 / 11, 11},
        {"Vexo:0,1000#COM:2,9600,O,7,2", 9600.0 / 11, 11},
        {"Vexo:0,1000#TCP:127.0.0.1:5000", 0.0, 0},
        {"Vexo:0,1000#SIM:", 0.0, 0},
        {"Kymoris.ini", 0.0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.config);
        // Starts at 0, so the rows without a serial line pass whether the call writes 0 or leaves
        // the variable alone.
        int bits = 0;
        EXPECT_DOUBLE_EQ(LineLimitBytesPerSecond(r.config, nullptr, &bits), r.limit);
        EXPECT_EQ(bits, r.bits);
    }
}

// The report under a decimal-comma locale, as a German user would have it.
using DecimalComma = kym::test::DecimalCommaLocale;

// Formatting that followed the fixture's locale would give "13,482 s" here.
TEST_F(DecimalComma, TheLinkReportKeepsItsDecimalPoint)
{
    // The figures add up as on a real link: 745 requests are 740 replies, 3 timeouts and 2 CRC
    // failures, with the 5 repeats counted among the requests.
    DevLinkStats s;
    s.requests = 745;
    s.replies = 740;
    s.repeats = 5;
    s.timeouts = 3;
    s.crcErrors = 2;
    s.foreignReplies = 1;
    s.bytesSent = 14166;
    s.bytesReceived = 150286;
    s.wireMicroseconds = 13482250;
    EXPECT_EQ(LinkStatsText(s), "requests 745, replies 740, repeats 5, timeouts 3, CRC failures 2, foreign replies 1, "
                                "bytes sent 14166, received 150286, on the wire 13.482 s");
    // 131072 / 46.02 is 2848.2, which is reported as a whole number.
    EXPECT_EQ(MemoryRateText({131072, 46.02, 656, 50}, "Vexo:0,1000#COM:/dev/ttyUSB0,115200,N,8,1"),
              "131072 bytes in 46.02 s, 2848 bytes/s (656 packets, a pause of 50 ms before each); "
              "the line carries at most 11520 bytes/s at 115200 baud, 10 bits a byte");
    // A time of 0 would mean dividing by zero, so the rate is left out; "SIM:" has no baud rate,
    // so the line limit is left out too.
    EXPECT_EQ(MemoryRateText({0, 0.0, 0, 0}, "Vexo:0,1000#SIM:"),
              "0 bytes in 0.00 s (0 packets, a pause of 0 ms before each)")
        << "no rate from no time";
    EXPECT_EQ(FormatMs(0.0125), "0.0125");
}

} // namespace
} // namespace kym::capture
