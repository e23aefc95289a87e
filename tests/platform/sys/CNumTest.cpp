/*
 * Checks the helpers that must not depend on the user's locale, and the writer that replaces a
 * file in one step. The number and letter-case tests run on the DecimalCommaLocale fixture, so a
 * helper that followed the locale would show a comma or fold letters beyond ASCII. The file tests
 * work in a temporary folder named after the process id and look at both the file's content and
 * what else lies beside it.
 */
#include "platform/sys/AsciiCase.h"
#include "platform/sys/AtomicFile.h"
#include "platform/sys/CNum.h"
#include "tests/harness/DecimalComma.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>

namespace {

using kym::test::DecimalCommaLocale;

TEST_F(DecimalCommaLocale, FormatsWithPoint) {
    // 0.125 is exact in binary and lies halfway between 0.12 and 0.13, so the expected 0.12 comes
    // from rounding ties to even.
    struct Row {
        const char* fmt;
        double v;
        const char* expected;
    } rows[] = {
        {"%f", 12.5, "12.500000"},
        {"%.02f ms", 0.125, "0.12 ms"},
        {"%g", 1e-7, "1e-07"},
        {"%g", -2.5, "-2.5"},
    };
    for (const auto& r : rows) EXPECT_EQ(kym::cformat(r.fmt, r.v), r.expected) << r.fmt;
    EXPECT_EQ(kym::cformat("%d;%s", -42, "x"), "-42;x");
    char small[6];
    // As with snprintf, the result is the full length, 8 for 1.000000, not what was stored. The
    // buffer of 6 takes five characters and the terminator, and a result of 6 or more tells the
    // caller that text was cut.
    EXPECT_EQ(kym::cformatTo(small, sizeof small, "%f", 1.0), 8);
    EXPECT_STREQ(small, "1.000");
}

TEST_F(DecimalCommaLocale, ParsesWithPoint) {
    struct Row {
        const char* text;
        double value;
        std::size_t used;
    } rows[] = {
        {"12.5", 12.5, 4}, {"  -0.25xyz", -0.25, 7}, {"1,5", 1.0, 1}, {"abc", 0.0, 0}, {"1e3", 1000.0, 3}, {"", 0.0, 0},
    };
    for (const auto& r : rows) {
        // No row expects 99, so the count must be written even when nothing was parsed. Leading
        // blanks count as used: two blanks and -0.25 make 7.
        std::size_t used = 99;
        EXPECT_EQ(kym::catof(r.text, &used), r.value) << r.text;
        EXPECT_EQ(used, r.used) << r.text;
    }
    EXPECT_EQ(kym::catol(" -17 apples"), -17);
    EXPECT_EQ(kym::catol("x"), 0);
    EXPECT_EQ(kym::cstrtoull("FFFFFFFF", 16), 0xFFFFFFFFull);
}

TEST_F(DecimalCommaLocale, ShortestRoundTrip) {
    // The values include one third, which has no finite binary form, and the smallest subnormal.
    // The comparison below is exact, so losing even the last bit fails.
    for (double v : {0.1, 1.0 / 3.0, 1e300, -5e-324, 123456789.125, 0.0}) {
        std::string s = kym::shortestDouble(v);
        EXPECT_EQ(s.find(','), std::string::npos) << s;
        EXPECT_EQ(kym::catof(s), v) << s;
    }
    EXPECT_EQ(kym::shortestDouble(0.1), "0.1");
    // Floats need their own function: 0.1f widened to double would print as 0.10000000149011612.
    EXPECT_EQ(kym::shortestFloat(0.1f), "0.1");
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporary) {
    auto dir = std::filesystem::temp_directory_path() / ("kym-atomic-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "a.txt";
    ASSERT_TRUE(kym::atomicReplace(file.string(), "old"));
    ::chmod(file.c_str(), 0600);

    kym::AtomicFileWriter w(file.string());
    ASSERT_TRUE(w.open());
    std::string big(200000, 'x'); // larger than the writer's buffer
    EXPECT_TRUE(w.write("new:"));
    EXPECT_TRUE(w.write(big.data(), big.size()));
    EXPECT_EQ(readAll(file), "old") << "nothing changes before commit";
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(readAll(file), "new:" + big);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "rights of the replaced file are kept";

    {
        kym::AtomicFileWriter discarded(file.string());
        ASSERT_TRUE(discarded.open());
        discarded.write("never");
    } // destroyed without commit
    EXPECT_EQ(readAll(file), "new:" + big);
    // Only a.txt may remain, so the temporary files of both the committed and the discarded writer
    // must be gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    EXPECT_FALSE(kym::atomicReplace((dir / "missing-folder" / "b.txt").string(), "x"));
    std::filesystem::remove_all(dir);
}

// What a writer killed before its commit left beside the file goes with the next writer
// of that file; the temporary file of a writer still at work stays, as do other names.
TEST(AtomicFile, NextWriterRemovesAbandonedTemporariesOnly) {
    namespace fs = std::filesystem;
    auto dir = fs::temp_directory_path() / ("kym-atomic-left-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto file = dir / "a.txt";
    // The first two names end in .tmp plus six characters and count as abandoned. The others miss
    // that form by having no suffix, by going on after it, or by belonging to b.txt.
    for (const char* name : {"a.txt.tmpAb12Cd", "a.txt.tmpZZZZZZ", "a.txt.tmp", "a.txt.tmpAb12Cd.keep", "b.txt.tmpAb12Cd"})
        std::ofstream(dir / name) << "left";
    kym::AtomicFileWriter live(file.string());
    ASSERT_TRUE(live.open());
    ASSERT_TRUE(kym::atomicReplace(file.string(), "second"));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    EXPECT_EQ(names.count("a.txt.tmpAb12Cd") + names.count("a.txt.tmpZZZZZZ"), 0u);
    for (const char* kept : {"a.txt", "a.txt.tmp", "a.txt.tmpAb12Cd.keep", "b.txt.tmpAb12Cd"}) EXPECT_EQ(names.count(kept), 1u) << kept;
    // Four kept names plus the temporary file of the live writer make 5.
    EXPECT_EQ(names.size(), 5u) << "the live writer's temporary file is still there";
    ASSERT_TRUE(live.write("first"));
    ASSERT_TRUE(live.commit());
    // The writer that commits last wins, although it was opened before the other replaced the
    // file.
    EXPECT_EQ(readAll(file), "first");
    fs::remove_all(dir);
}

} // namespace

namespace {

// Names in files compare by ASCII case only, also under a user's locale.
TEST_F(DecimalCommaLocale, AsciiCaseIgnoresTheLocale)
{
    // The pairs 0xC4 and 0xE4, and @ and `, differ by 0x20 just as A and a do, so a comparison
    // that merely ignores that bit would wrongly call them equal.
    struct Row {
        const char* a;
        const char* b;
        bool same;
    } rows[] = {
        {"Settings", "SETTINGS", true}, {"trace", "Trace", true},  {"abc", "abd", false},
        {"abc", "ab", false},           {"\xC4rger", "\xE4rger", false}, // Latin-1 letters are bytes, not letters
        {"", "", true},                 {"[@]", "[`]", false},           // the neighbours of A-Z and a-z
    };
    for (const Row& r : rows)
        EXPECT_EQ(kym::equalsIgnoreAsciiCase(r.a, r.b), r.same) << r.a << " / " << r.b;
    EXPECT_EQ(kym::asciiLowered("PORT.INI\xC4"), "port.ini\xC4");
    EXPECT_EQ(kym::asciiUpper('z'), 'Z');
    // The brace is the character right after z, so it catches a range check that goes one too far.
    EXPECT_EQ(kym::asciiUpper('{'), '{');
}

} // namespace
