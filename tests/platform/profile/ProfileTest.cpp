/*
 * Exercises INI reading, writing and batching against real files on disk, with the file's exact
 * bytes as the measure. Each test gets its own folder from the fixture; put() lays down the
 * starting bytes, calls go through the profile functions, and get() or content() look at the
 * result. get() asks the profile code, so it also sees what an open batch has collected, while
 * content() reads the disk directly and shows only what has been written. The batch tests depend
 * on that difference, and on the end of a block as the moment a batch writes.
 */
#include "platform/profile/Profile.h"
#include "tests/harness/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The struct starts zeroed, so a path that cannot be examined gives 0 instead of an indeterminate
// number.
ino_t kym_test_inode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests apart when they run in parallel processes,
        // or one after another in the same process.
        m_dir = fs::temp_directory_path() / ("kym-profile-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown can leave a folder behind, and process ids come round
        // again, so leftovers go first; otherwise a test expecting no file could find an old one.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = (m_dir / "test.ini").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Replaces the whole file. Binary mode keeps CR LF and LF as given, and the stream closes on
    // return, so the profile code called next finds all the bytes.
    void put(const std::string& content) {
        std::ofstream out(m_file, std::ios::binary);
        out << content;
    }
    // Returns an empty string for a missing file as well as for an empty one; a test that must
    // tell them apart also asks fs::exists.
    std::string content() const {
        std::ifstream in(m_file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string get(const char* section, const char* key, const char* def = "dflt", uint32_t size = 256) {
        // The buffer is one byte longer than the size passed on and is filled with '#'. So buf[n]
        // can be read even if n came back equal to size, and a terminator that was never written
        // shows up as '#'.
        std::vector<char> buf(size + 1, '#');
        uint32_t n = kym::GetPrivateProfileString(section, key, def, buf.data(), size, m_file.c_str());
        EXPECT_EQ(buf[n], '\0');
        return std::string(buf.data(), n);
    }

    fs::path m_dir;
    std::string m_file;
};

// Windows-written file: CR LF, a comment, odd case and blanks, a quoted value, a second
// section of the same name (ignored, as the platform does), a Windows-1252 byte.
const char* kWindowsFile =
    "; written by hand\r\n"
    "[Data]\r\n"
    "  File =  run1.osd  \r\n"
    "Samples=1024\r\n"
    "Quoted=\" spaced \"\r\n"
    "Neg=-7\r\n"
    "Junk=12abc\r\n"
    "Empty=\r\n"
    "noequals line\r\n"
    "\r\n"
    "[Trace]\r\n"
    "Unit=\xB5s\r\n"
    "[data]\r\n"
    "File=second.osd\r\n";

TEST_F(ProfileTest, ReadsAsThePlatformDoes) {
    put(kWindowsFile);
    struct Row {
        const char* section;
        const char* key;
        const char* expected;
    } rows[] = {
        {"Data", "File", "run1.osd"},        // blanks trimmed, first section wins
        {"DATA", "file", "run1.osd"},        // case-insensitive
        {"Data", "Samples", "1024"},
        {"Data", "Quoted", " spaced "},      // one pair of quotes removed
        {"Data", "Empty", ""},               // present but empty: not the default
        {"Data", "Missing", "dflt"},
        {"Nowhere", "File", "dflt"},
        {"Data", "noequals line", "dflt"},
        {"Trace", "Unit", "\xB5s"},          // bytes kept as they are
    };
    for (const auto& r : rows) EXPECT_EQ(get(r.section, r.key), r.expected) << r.section << "/" << r.key;

    // A size of 5 holds four characters and the terminator, so "run1.osd" comes back as "run1"
    // with a count of 4.
    EXPECT_EQ(get("Data", "File", "", 5), "run1") << "cut to size - 1";
    EXPECT_EQ(get("Data", "Missing", "  padded  "), "  padded") << "default loses trailing blanks";
    EXPECT_EQ(kym::GetPrivateProfileInt("Data", "Samples", 5, m_file.c_str()), 1024);
    EXPECT_EQ(kym::GetPrivateProfileInt("Data", "Neg", 5, m_file.c_str()), -7);
    // Digits are taken up to the first other character: "12abc" gives 12. In the next check
    // "run1.osd" starts with none and gives 0, not the default 5, because the key exists.
    EXPECT_EQ(kym::GetPrivateProfileInt("Data", "Junk", 5, m_file.c_str()), 12);
    EXPECT_EQ(kym::GetPrivateProfileInt("Data", "File", 5, m_file.c_str()), 0);
    EXPECT_EQ(kym::GetPrivateProfileInt("Data", "Missing", -1, m_file.c_str()), -1);
    // A file that does not exist behaves like a missing key: the default comes back.
    EXPECT_EQ(kym::GetPrivateProfileInt("Data", "Missing", 3, (m_dir / "absent.ini").c_str()), 3);
}

TEST_F(ProfileTest, EnumeratesSectionsAndKeys) {
    put(kWindowsFile);
    // The list names both "Data" and "data", although a lookup reaches only the first of them.
    // Keys asked for under "data" therefore come from [Data], and neither the comment nor the line
    // without '=' counts as a key.
    EXPECT_EQ(kym::ProfileSections(m_file), (std::vector<std::string>{"Data", "Trace", "data"}));
    EXPECT_EQ(kym::ProfileKeys(m_file, "data"),
              (std::vector<std::string>{"File", "Samples", "Quoted", "Neg", "Junk", "Empty"}));
    char buf[64];
    uint32_t n = kym::GetPrivateProfileString("Trace", nullptr, "", buf, sizeof buf, m_file.c_str());
    EXPECT_EQ(std::string(buf, n), std::string("Unit\0", 5)) << "names end with a zero, not counted: the list's";
    EXPECT_EQ(buf[n + 1], '\0');
    char small[8];
    // The names do not fit into 8 bytes. Two are kept for the zeros that close a list, one for the
    // name and one for the list, which leaves 6 and explains the count.
    n = kym::GetPrivateProfileString(nullptr, nullptr, "", small, sizeof small, m_file.c_str());
    EXPECT_EQ(n, 6u) << "a cut list reports size - 2";
    EXPECT_EQ(small[6], '\0');
    EXPECT_EQ(small[7], '\0');
}

TEST_F(ProfileTest, WritesKeepEveryOtherLineAndTheLineEnds) {
    put(kWindowsFile);
    // A replaced key stays on its line but takes the caller's spelling, so "Samples=1024" becomes
    // "SAMPLES=2048".
    ASSERT_TRUE(kym::WritePrivateProfileString("data", "SAMPLES", "2048", m_file.c_str()));
    // A new key goes after the last line with text in its section, ahead of the blank line that
    // separates it from the next one.
    ASSERT_TRUE(kym::WritePrivateProfileString("Data", "NewKey", "v", m_file.c_str()));
    ASSERT_TRUE(kym::WritePrivateProfileString("Extra", "A", "1", m_file.c_str()));
    // A null value deletes the key's line; a null key, as in the next call, deletes the section
    // with its header and keys. The later [data] section stays.
    ASSERT_TRUE(kym::WritePrivateProfileString("Data", "Neg", nullptr, m_file.c_str()));
    ASSERT_TRUE(kym::WritePrivateProfileString("Trace", nullptr, nullptr, m_file.c_str()));
    EXPECT_EQ(content(),
              "; written by hand\r\n"
              "[Data]\r\n"
              "  File =  run1.osd  \r\n"
              "SAMPLES=2048\r\n"
              "Quoted=\" spaced \"\r\n"
              "Junk=12abc\r\n"
              "Empty=\r\n"
              "noequals line\r\n"
              "NewKey=v\r\n"
              "\r\n"
              "[data]\r\n"
              "File=second.osd\r\n"
              "[Extra]\r\n"
              "A=1\r\n");
    EXPECT_EQ(get("Data", "Samples"), "2048");
}

TEST_F(ProfileTest, CreatesFileAndFoldersAndResolvesBareNames) {
    std::string nested = (m_dir / "a" / "b" / "new.ini").string();
    ASSERT_TRUE(kym::WritePrivateProfileString("S", "K", "v", nested.c_str()));
    std::ifstream in(nested);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file made from nothing gets plain LF line ends; CR LF appears only where the existing file
    // already used it.
    EXPECT_EQ(all, "[S]\nK=v\n");

    // Backslashes work as folder separators here, so this path reaches the file just created
    // through forward slashes.
    std::string backslashed = m_dir.string() + "\\a\\b\\new.ini";
    EXPECT_EQ(kym::ProfileReadString(backslashed, "s", "k"), "v");

    // Stays in scope to the end of the test, because the write and the read below must both
    // resolve the bare name to the same folder.
    const kym::test::ScopedEnv config("XDG_CONFIG_HOME", (m_dir / "cfg").string());
    EXPECT_EQ(kym::ResolveProfilePath("Bare.ini"), (m_dir / "cfg" / "kymoris" / "Bare.ini").string());
    ASSERT_TRUE(kym::WritePrivateProfileString("Settings", "LastDoc", "/x/y.osc", "Bare.ini"));
    EXPECT_TRUE(fs::exists(m_dir / "cfg" / "kymoris" / "Bare.ini"));
    EXPECT_EQ(kym::ProfileReadString("Bare.ini", "SETTINGS", "lastdoc"), "/x/y.osc");
}

TEST_F(ProfileTest, LineBreaksCannotInjectKeys) {
    ASSERT_TRUE(kym::WritePrivateProfileString("Signals", "Signal0", "Speed\r\n[Data]\nFile=/etc/passwd", m_file.c_str()));
    EXPECT_EQ(kym::ProfileSections(m_file), (std::vector<std::string>{"Signals"}));
    // Each line break character turns into one blank: CR LF gives two, the lone LF before "File"
    // gives one. The value stays on a single line and no [Data] section comes into being.
    EXPECT_EQ(get("Signals", "Signal0"), "Speed  [Data] File=/etc/passwd");
    EXPECT_EQ(get("Data", "File"), "dflt");
}

// A batch leaves the bytes that the same writes leave one by one, whatever the file held:
// CR LF or LF, no final line end, a key or section twice, stray carriage returns, nothing.
TEST_F(ProfileTest, BatchLeavesTheBytesOfTheSingleWrites) {
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    };
    // The order matters: Fresh is created with A=1 and later gets "a=one", which must replace the
    // collected line, spelling included. The Absent entries delete what no start contains, and the
    // empty value for C must still create a key.
    const std::vector<Write> writes = {
        {"Data", "SAMPLES", "2048"},   {"data", "File", "new.osd"},  {"Data", "Dup", "first only"},
        {"Fresh", "A", "1"},           {"Fresh", "B", "2"},          {"Data", "NewKey", "v"},
        {"Data", "Neg", nullptr},      {"Absent", "X", nullptr},     {"Absent", nullptr, nullptr},
        {"Trace", nullptr, nullptr},   {"fresh", "a", "one"},        {"Last", "Key", "line\r\nbreak"},
        {"Data", "Gone", nullptr},     {"Fresh", "C", ""},
    };
    struct Start {
        const char* name;
        std::optional<std::string> content; // nullopt: no file
    };
    const std::vector<Start> starts = {
        {"CR LF, written on Windows", std::string(kWindowsFile)},
        {"LF with duplicate keys and sections",
         std::string("[Data]\nDup=1\nDup=2\nGone=x\n\n[Data]\nDup=3\n[Trace]\nUnit=ms\n")},
        {"no final line end", std::string("[Data]\r\nSamples=1\r\n[Trace]\r\nUnit=s")},
        {"stray carriage returns", std::string("[Data]\r\r\nA=1\r\n\rB=2\n")},
        {"empty", std::string()},
        {"no file", std::nullopt},
    };
    const std::string single = (m_dir / "single.ini").string();
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        // Both files go before each start, since the "no file" case writes neither and would
        // otherwise inherit the result of the case before it.
        fs::remove(single);
        fs::remove(m_file);
        if (start.content) {
            std::ofstream(single, std::ios::binary) << *start.content;
            put(*start.content);
        }
        for (const Write& w : writes) ASSERT_TRUE(kym::WritePrivateProfileString(w.section, w.key, w.value, single.c_str()));

        {
            kym::ProfileBatch batch(m_file);
            for (const Write& w : writes) ASSERT_TRUE(kym::WritePrivateProfileString(w.section, w.key, w.value, m_file.c_str()));
            // The direct read of the disk below still shows the old bytes, so this value can only
            // come from the batch's own copy.
            EXPECT_EQ(get("Fresh", "A"), "one") << "reads see what the batch collected";
            EXPECT_EQ(kym::ProfileKeys(m_file, "Fresh"), (std::vector<std::string>{"a", "B", "C"}));
            if (start.content) {
                EXPECT_EQ(content(), *start.content) << "the file is untouched until the batch ends";
            } else {
                EXPECT_FALSE(fs::exists(m_file));
            }
            // Committed by hand rather than left to the end of the block, so that a failure is
            // reported here and not as a difference in bytes.
            ASSERT_TRUE(batch.commit());
        }
        std::ifstream in(single, std::ios::binary);
        EXPECT_EQ(content(), std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
}

TEST_F(ProfileTest, BatchWritesOnceOrNotAtAll) {
    put("[S]\nK=1\n");
    // Tells whether the file was replaced, even by identical bytes: a new file moved to the same
    // path has another inode number, an untouched one keeps its own. A missing file counts as 0.
    const auto inode = [this] { return fs::exists(m_file) ? kym_test_inode(m_file) : 0; };
    const auto before = inode();
    {
        kym::ProfileBatch batch(m_file);
        ASSERT_TRUE(kym::WritePrivateProfileString("S", "Missing", nullptr, m_file.c_str()));
        ASSERT_TRUE(kym::WritePrivateProfileString("Gone", nullptr, nullptr, m_file.c_str()));
    }
    EXPECT_EQ(inode(), before) << "deleting what is not there writes nothing, as single writes do";
    {
        // No commit() is called here; the end of the block does the writing, which the changed
        // inode proves.
        kym::ProfileBatch batch(m_file);
        ASSERT_TRUE(kym::WritePrivateProfileString("S", "K", "1", m_file.c_str()));
    }
    EXPECT_NE(inode(), before) << "a write of the same value replaces the file, as a single write does";
    {
        kym::ProfileBatch batch(m_file);
        ASSERT_TRUE(kym::WritePrivateProfileString("S", "K", "2", m_file.c_str()));
        {
            kym::ProfileBatch inner(m_file); // joins the outer one
            ASSERT_TRUE(kym::WritePrivateProfileString("S", "L", "3", m_file.c_str()));
            // The inner commit reports success although nothing reaches the disk yet; K=2 and L=3
            // arrive together when the outer batch ends.
            EXPECT_TRUE(inner.commit());
        }
        EXPECT_EQ(content(), "[S]\nK=1\n") << "the outermost batch writes";
    }
    EXPECT_EQ(content(), "[S]\nK=2\nL=3\n");
    {
        kym::ProfileBatch batch(m_file);
        ASSERT_TRUE(kym::WritePrivateProfileString("S", "K", "dropped", m_file.c_str()));
        // Drops the collected writes for good: the end of the block must not bring them back, as
        // the check after it confirms.
        batch.discard();
        EXPECT_EQ(get("S", "K"), "2") << "after a discard reads see the file again";
    }
    EXPECT_EQ(content(), "[S]\nK=2\nL=3\n");

    // The file cannot be replaced: the writes succeeded, the commit says it failed.
    const std::string blocked = (m_dir / "blocked" / "x.ini").string();
    fs::create_directories(m_dir / "blocked");
    fs::permissions(m_dir / "blocked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write into a folder without write permission, so the expected failure would not
    // happen and the check is left out.
    if (::geteuid() != 0) {
        kym::ProfileBatch batch(blocked);
        EXPECT_TRUE(kym::WritePrivateProfileString("S", "K", "v", blocked.c_str()));
        EXPECT_FALSE(batch.commit());
    }
    // Gives the permissions back so that TearDown can clear the folder.
    fs::permissions(m_dir / "blocked", fs::perms::owner_all);
}

TEST_F(ProfileTest, ConcurrentWritersLoseNoKey) {
    std::vector<std::thread> threads;
    // Four threads write 25 different keys each into one section, with no lock in the test. Were
    // two writers to read the same old file and each write it back, one key would vanish and the
    // count would fall below 100.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "K" + std::to_string(t) + "_" + std::to_string(i);
                kym::WritePrivateProfileString("S", key.c_str(), "1", m_file.c_str());
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(kym::ProfileKeys(m_file, "S").size(), 100u);
}

} // namespace
