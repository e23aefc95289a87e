/*
 * Checks how a chart is written as tab-separated text and how such text is read back into one,
 * together with the number formatting and parsing involved. The fixture gives each of its tests a
 * chart whose collection exists and a temporary folder that is removed afterwards. The save tests
 * compare bytes on disk or the text from saveText, while the load tests mostly build their text in
 * place and then look at the result, the last error and the tracks. The number tests need no
 * chart: they hold the formatter and parser against the C library, over chosen cases and seeded
 * random values.
 */
#include "chart/ChartModel.h"
#include "chart/ChartNumbers.h"

#include "platform/sys/SysServices.h"
#include "tests/harness/KillWhileSaving.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace kym {
namespace {

// Widens each char by itself and decodes nothing, so it suits ASCII text only, such as the
// temporary paths used here.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Binary mode keeps line ends as they stand in the file, which the byte comparisons need. A file
// that cannot be opened gives an empty string, so a missing file shows up as a mismatch and not as
// an error of its own.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ChartFile : ::testing::Test {
    ChartModel chart;
    std::filesystem::path dir;

    void SetUp() override
    {
        chart.createCollection();
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/chartfile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Uses EXPECT_TRUE because gtest's ASSERT macros work only in functions that return void. The
    // new track is the last one, hence the index tracksNo() - 1.
    Track3* add(const char16_t* name, const char16_t* um = u"...")
    {
        EXPECT_TRUE(chart.addTrack(name));
        Track3* t = chart.track(chart.tracksNo() - 1);
        t->putUm(um);
        return t;
    }
    // Takes the time first, whereas addSamples wants the values before the times; the swap happens
    // here so that the tests read in the order of a data line.
    static void sample(Track3* t, double time, double value) { t->addSamples(1, &value, &time); }
};

// The third header field is the number of tracks, here 2. One name and unit line follows for the
// time and one for each track, then a data line per sample time with the time first and the values
// in track order. Numbers have six decimals, fields are parted by one tab and lines end in \r\n.
const char kExample[] =
    "ZU_OSC\t10\t2\r\n"
    "time\t...\r\n"
    "Speed\trpm\r\n"
    "Torque\tNm\r\n"
    "0.000000\t1.500000\t0.250000\r\n"
    "10.000000\t1.600000\t0.300000\r\n";

TEST_F(ChartFile, SaveWritesTheExactLayout)
{
    Track3* speed = add(u"Speed", u"rpm");
    Track3* torque = add(u"Torque", u"Nm");
    sample(speed, 0, 1.5);
    sample(torque, 0, 0.25);
    sample(speed, 10, 1.6);
    sample(torque, 10, 0.3);
    auto path = dir / "chart.txt";
    // A nonzero error is planted first, so the 0 expected below proves that a successful save
    // clears it.
    setLastError(5);
    EXPECT_EQ(chart.save(u16(path.string())), FileResult::Ok);
    EXPECT_EQ(getLastError(), 0u);
    EXPECT_EQ(readFile(path), kExample);
}

TEST_F(ChartFile, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    // Two charts of different sizes, so that half of one or a mix of both shows.
    ChartModel other;
    // This chart gets one track and the fixture's chart two, with 2000 samples in each track, so
    // the two files differ in length.
    other.createCollection();
    ASSERT_TRUE(other.addTrack(u"Current"));
    for (const char16_t* name : {u"Speed", u"Torque"}) add(name);
    for (int i = 0; i < 2000; ++i) {
        for (int k = 0; k < 2; ++k) sample(chart.track(k), i, i * 0.5 + k);
        sample(other.track(0), i * 2, -i);
    }
    const auto path = dir / "chart.txt";
    const std::u16string name = u16(path.string());
    // Both charts are first saved undisturbed to record the two complete texts. The large one is
    // saved last, so the file already holds a whole chart before the first interrupted save.
    ASSERT_EQ(other.save(name), FileResult::Ok);
    const std::string small = readFile(path);
    ASSERT_EQ(chart.save(name), FileResult::Ok);
    const std::string large = readFile(path);
    ASSERT_NE(small.size(), large.size());

    int seen[2] = {0, 0};
    // The first callback picks the chart by the parity of n, odd for the small one, so that
    // successive saves replace one content with the other. The second looks at the file after a
    // round and counts which content it found. An ASSERT that fails inside it leaves only the
    // callback, before the count goes up.
    test::KillWhileSaving(
        100, [&](long n) { (n % 2 ? other : chart).save(name); },
        [&](int round) {
            const std::string got = readFile(path);
            ASSERT_TRUE(got == small || got == large) << "round " << round << ": " << got.size() << " bytes";
            ++seen[got == large ? 1 : 0];
            EXPECT_LE(test::TemporariesBeside(path), 1) << "round " << round;
        });
    // Without this the test would pass even if no round had ever reached the count.
    EXPECT_GT(seen[0] + seen[1], 0);
    ASSERT_EQ(chart.save(name), FileResult::Ok);
    EXPECT_EQ(test::TemporariesBeside(path), 0) << "the next save removes what a killed one left";
}

TEST_F(ChartFile, WrappedRingIsWrittenOldestFirst)
{
    chart.putDimBuffer(4);
    Track3* t = add(u"A");
    t->putDimBuffer(4);
    // Six samples go into room for four, so those at times 1 and 2 are overwritten. The oldest
    // left is 3, and the text must run 3, 4, 5, 6 even though the newest samples sit in the first
    // slots of the ring.
    for (int i = 1; i <= 6; ++i)
        sample(t, i, i * 10);
    std::string text = chart.saveText();
    EXPECT_NE(text.find("time\t...\r\nA\t...\r\n3.000000\t30.000000\r\n4.000000\t40.000000\r\n"
                        "5.000000\t50.000000\r\n6.000000\t60.000000\r\n"),
              std::string::npos)
        << text;
}

TEST_F(ChartFile, SaveEdgeCases)
{
    setLastError(7);
    // A chart without tracks reports success but creates no file.
    EXPECT_EQ(chart.save(u16((dir / "none.txt").string())), FileResult::Ok); // no track
    EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
    add(u"A");
    // An empty name also gives Ok, yet it sets the last error; callers that look only at the
    // result will not notice.
    EXPECT_EQ(chart.save(u""), FileResult::Ok);
    EXPECT_EQ(getLastError(), kChartFileError);
    EXPECT_EQ(chart.save(u16((dir / "missing" / "x.txt").string())), FileResult::Failed);
    EXPECT_EQ(getLastError(), kChartFileError);
    // createCollection was not called on this model, and saving it fails.
    ChartModel noWindow;
    EXPECT_EQ(noWindow.save(u"x"), FileResult::Failed);
}

TEST_F(ChartFile, RoundTrip)
{
    Track3* a = add(u"Speed", u"rpm");
    Track3* b = add(u"Gr\u00f6\u00dfe", u"Nm");
    // The colour set here does not come back: the loaded track has the first entry of
    // kTrackColors. The unit is lost in the same way, since the track reads "..." where "rpm" was
    // saved.
    a->putColor(1);
    for (int i = 0; i < 50; ++i) {
        sample(a, i * 3, std::sin(i) * 1000);
        sample(b, i * 3, -i * 0.125);
    }
    auto path = u16((dir / "rt.txt").string());
    ASSERT_EQ(chart.save(path), FileResult::Ok);

    ChartModel loaded;
    loaded.createCollection();
    ASSERT_EQ(loaded.load(path), FileResult::Ok);
    EXPECT_EQ(getLastError(), 0u);
    ASSERT_EQ(loaded.tracksNo(), 2);
    EXPECT_EQ(loaded.track(1)->name(), u"Gr\u00f6\u00dfe");
    EXPECT_EQ(loaded.track(0)->um(), u"...");
    EXPECT_EQ(loaded.track(0)->color(), kTrackColors[0]);
    // These follow from the data: 50 lines give a buffer of 50, and times from 0 to 49 * 3 give a
    // view range of 147.
    EXPECT_EQ(loaded.dimBuffer(), 50);
    EXPECT_EQ(loaded.viewRange(), 147);
    EXPECT_EQ(loaded.startViewIndex(), 50);
    for (int k = 0; k < 2; ++k) {
        const Track3* orig = chart.track(k);
        const Track3* got = loaded.track(k);
        ASSERT_EQ(got->samplesNum(), 50);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(got->timeAt(i), orig->timeAt(i));
            // Six decimals round by at most half of the last digit, which is 5e-7. The times are
            // whole numbers and so must come back exactly.
            EXPECT_NEAR(got->valueAt(i), orig->valueAt(i), 5e-7);
        }
    }
    // The data read back are written with the same text.
    std::string again = loaded.saveText(), first = chart.saveText();
    // The header texts differ because the units are not restored, so both are compared from the
    // first data line on, the one that begins with 0.0.
    EXPECT_EQ(again.substr(again.find("\r\n0.0")), first.substr(first.find("\r\n0.0")));
}

TEST_F(ChartFile, LoadHeaderAndLines)
{
    using namespace std::string_literals;
    // The last three fields describe the chart after the load. A refused header leaves the track
    // "old" in place, while an error in a later line comes after that track has gone, and what was
    // read until then stays.
    struct Row {
        const char* name;
        std::string text;
        bool ok;
        int tracks;            // after the load
        const char16_t* first; // name of track 0 then
        int samples;
    };
    // The binary row needs the s suffix: a plain literal turned into a string would end at its
    // first zero byte.
    const Row rows[] = {
        {"version 10", "ZU_OSC\t10\t1\r\ntime\t...\r\nA\tu\r\n1\t2\r\n", true, 1, u"A", 1},
        {"version 11", "ZU_OSC\t11\t1\r\ntime\t...\r\nA\tu\r\n1\t2\r\n", true, 1, u"A", 1},
        {"version 12", "ZU_OSC\t12\t1\r\ntime\t...\r\nA\tu\r\n1\t2\r\n", false, 1, u"old", 0},
        {"bad signature", "ZU_OSD\t10\t1\r\ntime\t...\r\nA\tu\r\n1\t2\r\n", false, 1, u"old", 0},
        {"no tracks", "ZU_OSC\t10\t0\r\n", false, 1, u"old", 0},
        {"two header fields", "ZU_OSC\t10\r\n", false, 1, u"old", 0},
        {"binary data file", "ZU_OSC\0\0\x0b\0"s, false, 1, u"old", 0},
        {"unix lines, blank lines, doubled tabs", "ZU_OSC\t\t10\t1\n\ntime\t...\nA\t\tu\n1\t2\n\n3\t4\n", true, 1, u"A", 2},
        {"track line with one field", "ZU_OSC\t10\t1\r\ntime\t...\r\nA\r\n", false, 0, nullptr, 0},
        {"missing track lines", "ZU_OSC\t10\t3\r\ntime\t...\r\nA\tu\r\n", false, 1, u"A", 0},
        {"short data line keeps what was read",
         "ZU_OSC\t10\t2\r\ntime\t...\r\nA\tu\r\nB\tu\r\n1\t2\t3\r\n4\t5\r\n", false, 2, u"A", 1},
        {"no data lines", "ZU_OSC\t10\t1\r\ntime\t...\r\nA\tu\r\n", true, 1, u"A", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ChartModel c;
        c.createCollection();
        c.addTrack(u"old");
        EXPECT_EQ(c.loadText(r.text), r.ok);
        ASSERT_EQ(c.tracksNo(), r.tracks);
        if (r.tracks > 0) {
            EXPECT_EQ(c.track(0)->name(), r.first);
            EXPECT_EQ(c.track(0)->samplesNum(), r.samples);
        }
    }
}

// A file of megabytes is read in stretches on several threads: the tracks must get what
// adding its lines one by one gives, whatever line the stretches start on, and a short
// line in a late stretch must stop the load there with its own number.
TEST_F(ChartFile, LargeFileGivesWhatLineByLineGives)
{
    for (int autoscale : {1, 0}) {
        for (int badLine : {0, 45000}) {
            SCOPED_TRACE("autoscale " + std::to_string(autoscale) + ", short line " + std::to_string(badLine));
            std::string text = "ZU_OSC\t10\t3\r\ntime\t...\r\nA\tu\r\nB\tu\r\nC\tu\r\n";
            std::vector<std::array<double, 4>> rows;
            for (int i = 1; i <= 60000; ++i) {
                if (i % 7919 == 0)
                    text += "\n\n"; // blank lines count for nothing
                if (i == badLine) {
                    text += "5\t6\r\n";
                    continue;
                }
                std::array<double, 4> r{i * 2.0, std::sin(i * 0.01) * 100, double(i % 17), -i * 0.25};
                rows.push_back(r);
                char line[128];
                // Two lines in three end in \r\n and the third in \n alone, so the reader meets
                // both endings throughout the file.
                std::snprintf(line, sizeof line, "%.6f\t%.6f\t%.6f\t%.6f%s", r[0], r[1], r[2], r[3],
                              i % 3 ? "\r\n" : "\n");
                text += line;
            }
            ASSERT_GT(text.size(), size_t(2) << 20);
            ChartModel loaded;
            loaded.createCollection();
            loaded.putAutoscale(autoscale);
            loaded.setLoadThreads(4);
            EXPECT_EQ(loaded.loadText(text), badLine == 0);
            if (badLine) {
                // Ten blank lines come before the short one, as 45000 / 7919 is 5 and each time
                // adds two. A count that included them would say 45010. The space after the number
                // keeps a longer number from matching.
                EXPECT_NE(loaded.fileError().find("data line 45000 "), std::string::npos) << loaded.fileError();
            }

            ChartModel reference;
            reference.createCollection();
            reference.putAutoscale(autoscale);
            for (const char16_t* n : {u"A", u"B", u"C"})
                reference.addTrack(n);
            reference.putDimBuffer(60000);
            // With a short line at 45000 the first 44999 rows must be there. The rows after it are
            // in the vector too, but the load must not reach them.
            const size_t kept = badLine ? size_t(badLine - 1) : rows.size();
            for (size_t i = 0; i < kept; ++i) {
                std::array<double, 4> r = rows[i];
                for (int k = 0; k < 3; ++k) {
                    // The reference gets each number after the same trip through six decimals that
                    // the file gives it. Feeding the raw doubles would make the exact comparisons
                    // fail on rounding.
                    auto fixed = [](double x) {
                        char b[64];
                        std::snprintf(b, sizeof b, "%.6f", x);
                        return parseReal(b);
                    };
                    double v = fixed(r[size_t(k) + 1]), t = fixed(r[0]);
                    reference.track(k)->addSamples(1, &v, &t);
                }
            }
            // A complete load ends with the tracks arranged and one stopped by an error does not,
            // so the reference does the same before min and max are compared.
            if (badLine == 0)
                reference.autoArrange();
            ASSERT_EQ(loaded.tracksNo(), 3);
            // The buffer is 60000 in the failing case as well: the short line counts as a data
            // line, and so do those after it.
            EXPECT_EQ(loaded.dimBuffer(), 60000);
            for (int k = 0; k < 3; ++k) {
                const Track3& a = *loaded.track(k);
                const Track3& b = *reference.track(k);
                ASSERT_EQ(a.samplesNum(), b.samplesNum()) << k;
                EXPECT_EQ(a.minValue(), b.minValue()) << k;
                EXPECT_EQ(a.maxValue(), b.maxValue()) << k;
                EXPECT_EQ(a.min(), b.min()) << k;
                EXPECT_EQ(a.max(), b.max()) << k;
                // Counted and checked once, so that a shift by one sample gives one failure per
                // track and not tens of thousands.
                int differing = 0;
                for (int32_t i = 0; i < b.samplesNum(); ++i)
                    differing += a.valueAt(i) != b.valueAt(i) || a.timeAt(i) != b.timeAt(i);
                EXPECT_EQ(differing, 0) << k;
            }
        }
    }
}

TEST_F(ChartFile, LoadFailuresSetTheLastError)
{
    auto path = dir / "bad.txt";
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before the load opens it.
    std::ofstream(path, std::ios::binary) << "ZU_OSC\t12\t1\r\n";
    setLastError(0);
    EXPECT_EQ(chart.load(u16(path.string())), FileResult::Failed);
    EXPECT_EQ(getLastError(), kChartFileError);
    setLastError(0);
    EXPECT_EQ(chart.load(u16((dir / "absent.txt").string())), FileResult::Failed);
    EXPECT_EQ(getLastError(), kChartFileError);
    EXPECT_EQ(chart.load(u16(dir.string())), FileResult::Failed); // a folder
}

TEST_F(ChartFile, ExtraTracksBeyondTheLimitAreSkipped)
{
    chart.putMaxTracksNum(2);
    std::string text = "ZU_OSC\t10\t3\r\ntime\t...\r\nA\tu\r\nB\tu\r\nC\tu\r\n5\t1\t2\t3\r\n6\t4\t5\t6\r\n";
    ASSERT_TRUE(chart.loadText(text));
    ASSERT_EQ(chart.tracksNo(), 2);
    EXPECT_EQ(chart.track(1)->valueAt(1), 5);
    EXPECT_EQ(chart.track(0)->timeAt(1), 6);
}

TEST_F(ChartFile, LenientNumbers)
{
    // Times lose their fraction and any text behind the digits, so " 7.9xyz" gives 7. Values are
    // read as reals, where "abc" gives 0 and "-2.5e1" gives -25.
    std::string text = "ZU_OSC\t10\t1\r\ntime\t...\r\nA\tu\r\n 7.9xyz\tabc\r\n+8\t-2.5e1\r\n";
    ASSERT_TRUE(chart.loadText(text));
    EXPECT_EQ(chart.track(0)->timeAt(0), 7);
    EXPECT_EQ(chart.track(0)->valueAt(0), 0);
    EXPECT_EQ(chart.track(0)->timeAt(1), 8);
    EXPECT_EQ(chart.track(0)->valueAt(1), -25);
}

// The fast formatter must give printf's bytes for every double, rounding included.
TEST(ChartNumbers, FixedMatchesPrintf)
{
    // A fixed seed makes a failure repeat on the next run.
    std::mt19937_64 rng(42);
    std::vector<double> values = {0.0, -0.0, 0.5e-6, 1.5e-6, 2.5e-6, -0.0000005, 0.1, 1e300, -1e-300,
                                  123456.7890125, 2147483647.0, 1e22, NAN, -NAN, INFINITY, -INFINITY,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = rng();
        // Random bit patterns cover every exponent, as well as infinities and NaNs.
        double any;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
        values.push_back(double(int64_t(rng() % 20000001) - 10000000) / 1e6); // six-decimal data
        values.push_back(double(int64_t(rng() % 2001) - 1000) / 8.0 + 0.0000005); // near ties
    }
    // The longest "%f" text of a double has a sign, 309 digits, a point and six decimals, 317
    // characters in all, so 400 is enough.
    char expected[400], got[kFixedTextMax + 1];
    int mismatches = 0;
    for (double v : values) {
        // formatFixed6 returns the end of what it wrote, and the terminator strcmp needs is put
        // there. That is what the extra byte in got is for.
        std::snprintf(expected, sizeof expected, "%f", v);
        *formatFixed6(got, v) = 0;
        if (std::strcmp(expected, got) != 0 && ++mismatches < 5)
            ADD_FAILURE() << expected << " != " << got;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ChartNumbers, ParseMatchesStrtod)
{
    const char* texts[] = {"1.5", "  -2.25", "+3", "1e3", "1.5e-3x", "abc", "", "-", ".5", "5.",
                           "0x10", "1e400", "-1e400", "1e-400", "inf", "-nan", "--1", "+-1", "7\r", "-0.000000", "-.5", "0X1p3", "12abc", "1234567890123456789"};
    // Bits are compared because == would let -0.0 pass for 0.0 and would fail for a NaN that
    // equals its counterpart.
    for (const char* t : texts)
        EXPECT_EQ(std::bit_cast<uint64_t>(parseReal(t)), std::bit_cast<uint64_t>(std::strtod(t, nullptr))) << t;
    // Every "%f" text reads back as strtod reads it.
    std::mt19937_64 rng(7);
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        // Odd rounds take quotients with long fractions, even ones an integer below 2^53 scaled by
        // 2^-90 to 2^29. Independently of that, every third text is written with 17 significant
        // digits, which may bring in an exponent.
        double v = i % 2 ? double(int64_t(rng() % 2000000001) - 1000000000) / double(1 + rng() % 100000)
                         : std::ldexp(double(rng() % (1ull << 53)), int(rng() % 120) - 90);
        char buf[400];
        std::snprintf(buf, sizeof buf, i % 3 ? "%f" : "%.17g", v);
        if (std::bit_cast<uint64_t>(parseReal(buf)) != std::bit_cast<uint64_t>(std::strtod(buf, nullptr)) &&
            ++mismatches < 5)
            ADD_FAILURE() << buf;
    }
    EXPECT_EQ(mismatches, 0);
    // Parsing stops at the \r that a line end can leave behind, and a number too large for 32 bits
    // becomes INT32_MAX.
    EXPECT_EQ(parseInt("12\r"), 12);
    EXPECT_EQ(parseInt("99999999999"), INT32_MAX);
}

} // namespace
} // namespace kym
