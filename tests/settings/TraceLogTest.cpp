/*
 * Checks the shared-memory trace ring as a separate reader sees it, then the command-line viewer,
 * the settings path and the control's text table. A trace test opens a block, sets the mask,
 * writes through the trace calls and decodes a copy of the raw bytes at fixed offsets. A process
 * can have one block open, so tests close it before opening another and remove the name when done.
 * Block names carry the process id, which keeps parallel runs apart.
 */
#include "settings/ControlStrings.h"
#include "settings/Settings.h"
#include "settings/TraceLog.h"
#include "platform/automation/Boundary.h"
#include "platform/sys/SysServices.h"
#include "support/Support.h"

#include <gtest/gtest.h>

#include <new>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Builds the value from its lowest byte up, so neither alignment nor the host's byte order
// matters. Each byte is widened first, which keeps the shift by 24 unsigned. The caller must make
// sure that off + 3 lies inside b.
uint32_t u32(const std::vector<unsigned char>& b, std::size_t off) {
    return uint32_t{b[off]} | uint32_t{b[off + 1]} << 8 | uint32_t{b[off + 2]} << 16 | uint32_t{b[off + 3]} << 24;
}

// Reads the block by name through a mapping of its own, byte by byte, as a viewer in
// another process does.
std::vector<unsigned char> readBlock(const std::string& name) {
    std::string obj = "/" + kym::TraceShmName(name.c_str());
    int fd = ::shm_open(obj.c_str(), O_RDONLY, 0);
    // An empty result means that there is no block of that name, and the settings test relies on
    // this.
    if (fd < 0) return {};
    struct stat st {};
    ::fstat(fd, &st);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    void* p = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return {};
    // The result is a snapshot: records written later show only in a new call.
    std::memcpy(bytes.data(), p, bytes.size());
    ::munmap(p, bytes.size());
    return bytes;
}

struct Rec {
    uint32_t stamp, level, address;
    std::string text;
};

// Record i starts at 252 + 260 * i, so record 1 starts at byte 512. Inside it the stamp is at 0,
// the level at 4, the text at 8 with room for 248 bytes, and the address at 256. strnlen keeps a
// text that fills its field from running into the address.
Rec record(const std::vector<unsigned char>& b, uint32_t i) {
    std::size_t off = 252 + 260 * std::size_t{i};
    Rec r{u32(b, off), u32(b, off + 4), u32(b, off + 256), {}};
    const char* t = reinterpret_cast<const char*>(&b[off + 8]);
    r.text.assign(t, strnlen(t, 248));
    return r;
}

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_name = "T_KYMTEST_" + std::to_string(::getpid());
        // TraceOpen refuses while a block is open, so one left by an earlier test has to go first.
        kym::TraceCloseForTests();
    }
    void TearDown() override {
        kym::TraceCloseForTests();
        // The name stays the same for every test of this process; removing it makes the next test
        // start on a new block.
        kym::SharedMemory::remove(kym::TraceShmName(m_name.c_str()));
    }
    void open(uint32_t n, uint32_t mask, bool time) {
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(kym::TraceOpen(m_name.c_str(), n));
        // The mask is kept in the block's header, so it can be set only once the block is open.
        kym::TraceSetMask(mask);
        kym::TraceSetClock(time);
        kym::TraceStart();
    }
    std::string m_name;
};

TEST_F(TraceLogTest, HeaderAndRecordsAsAViewerSeesThem) {
    open(3, 3, false);
    EXPECT_TRUE(TraceText(1, "first"));
    EXPECT_TRUE(TraceFormat(2, "RD PAR %d, val=%s", 17, "4.5"));
    auto b = readBlock(m_name);
    // Three records need 256 + 780 = 1036 bytes.
    ASSERT_EQ(b.size(), 256u + 260u * 3);
    EXPECT_EQ(u32(b, 0), 0u);
    EXPECT_EQ(u32(b, 4), 2u) << "next index";
    EXPECT_EQ(u32(b, 8), 1u) << "only the formatted record counts";
    EXPECT_EQ(u32(b, 12), 3u);
    EXPECT_EQ(u32(b, 16), static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(u32(b, 20), 3u);
    // Holds 1 although open() passed false for the time mode, so a reader must not take it to mean
    // that stamps are clock times.
    EXPECT_EQ(u32(b, 24), 1u) << "time mode chosen";
    for (std::size_t i = 28; i < 252; ++i) ASSERT_EQ(b[i], 0) << "header byte " << i;
    Rec r0 = record(b, 0), r1 = record(b, 1);
    // Without clock time the stamp is a running number. Both calls advance it, although the count
    // at offset 8 moved for TraceFormat alone.
    EXPECT_EQ(r0.stamp, 0u);
    EXPECT_EQ(r0.level, 1u);
    EXPECT_EQ(r0.text, "first");
    EXPECT_EQ(r1.stamp, 1u);
    EXPECT_EQ(r1.level, 2u);
    EXPECT_EQ(r1.text, "RD PAR 17, val=4.5");
    EXPECT_NE(r0.address, 0u);
    EXPECT_NE(r0.address, r1.address) << "each call site has its own address";
}

TEST_F(TraceLogTest, RingWrapsOverTheOldestRecord) {
    open(3, 1, false);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(TraceFormat(1, "line %d", i));
    auto b = readBlock(m_name);
    // The fourth line goes back to slot 0 and the next index becomes 1, which is now the slot of
    // the oldest record. Count and stamp do not wrap with the ring.
    EXPECT_EQ(u32(b, 4), 1u);
    EXPECT_EQ(u32(b, 8), 4u);
    EXPECT_EQ(record(b, 0).text, "line 3");
    EXPECT_EQ(record(b, 0).stamp, 3u);
    EXPECT_EQ(record(b, 1).text, "line 1");
    EXPECT_EQ(record(b, 2).text, "line 2");
}

TEST_F(TraceLogTest, MaskSelectsLevels) {
    // A level passes if it shares a bit with the mask. With mask 2, levels 1 and 4 give 0 and are
    // refused, while 2 and 3 pass.
    open(10, 2, false);
    EXPECT_FALSE(TraceText(1, "level one"));
    EXPECT_FALSE(TraceFormat(4, "level %d", 4));
    EXPECT_TRUE(TraceText(2, "level two"));
    EXPECT_TRUE(TraceFormat(3, "levels %d", 3));
    // Returns the mask that was in force before.
    EXPECT_EQ(kym::TraceSetMask(0), 2u);
    EXPECT_FALSE(TraceText(2, "masked off"));
    auto b = readBlock(m_name);
    EXPECT_EQ(u32(b, 4), 2u);
    EXPECT_EQ(u32(b, 20), 0u);
    EXPECT_EQ(record(b, 0).text, "level two");
    EXPECT_EQ(record(b, 0).stamp, 0u) << "suppressed calls take no sequence number";
    // The record keeps the level as it was given, 3, not just the bit that matched the mask.
    EXPECT_EQ(record(b, 1).level, 3u);
}

TEST_F(TraceLogTest, LongTextsAreCut) {
    open(4, 1, false);
    std::string longText(300, 'x');
    EXPECT_TRUE(TraceFormat(1, "%s", longText.c_str()));
    EXPECT_TRUE(TraceText(1, longText.c_str()));
    auto b = readBlock(m_name);
    // The text field has 248 bytes, so a formatted text keeps 247 characters and its terminator.
    // TraceText cuts two characters earlier.
    EXPECT_EQ(record(b, 0).text, std::string(247, 'x'));
    EXPECT_EQ(record(b, 1).text, std::string(245, 'x'));
}

TEST_F(TraceLogTest, TimeModeStampsTheProcessClock) {
    open(4, 1, true);
    uint32_t before = kym::processClockMs();
    EXPECT_TRUE(TraceText(1, "a"));
    EXPECT_TRUE(TraceText(1, "b"));
    uint32_t after = kym::processClockMs();
    auto b = readBlock(m_name);
    // Both stamps must lie between the two clock readings. Equality is allowed, because all four
    // can fall in the same millisecond.
    EXPECT_GE(record(b, 0).stamp, before);
    EXPECT_LE(record(b, 1).stamp, after);
    EXPECT_LE(record(b, 0).stamp, record(b, 1).stamp);
    EXPECT_TRUE(kym::TraceSetClock(false)) << "returns the previous mode";
}

TEST_F(TraceLogTest, OpenRefusals) {
    // At most 2064887 records of 260 bytes fit under 0x20000000 bytes together with the other 256;
    // this asks for one more.
    EXPECT_FALSE(kym::TraceOpen(m_name.c_str(), (0x20000000u - 256u) / 260u + 1u)) << "over the size limit";
    EXPECT_FALSE(TraceText(1, "no block"));
    ASSERT_TRUE(kym::TraceOpen(m_name.c_str(), 2));
    EXPECT_FALSE(kym::TraceOpen(m_name.c_str(), 2)) << "one block per process";
    kym::TraceSetMask(1);
    EXPECT_TRUE(TraceText(1, "fits"));
    // A next index out of range (written by another process) is never written through.
    kym::SharedMemory other;
    // The block exists under this name already, so this maps it a second time, and what is written
    // here reaches the header that the trace calls use.
    ASSERT_TRUE(other.create(kym::TraceShmName(m_name.c_str()), 256 + 260 * 2));
    auto* hostile = static_cast<kym::TraceHeader*>(other.data());
    // Two records have the indexes 0 and 1, so 2 is the first one outside.
    hostile->nextIndex = 2;
    EXPECT_FALSE(TraceText(1, "outside"));
    EXPECT_FALSE(TraceFormat(1, "outside %d", 2));
    EXPECT_EQ(hostile->count, 0u);
    // A header that claims more records than were mapped changes nothing: the ring is the
    // one this process mapped.
    hostile->size = 0xFFFFFFFFu;
    for (uint32_t far : {2u, 1000u, 0x7FFFFFFFu}) {
        hostile->nextIndex = far;
        EXPECT_FALSE(TraceText(1, "outside")) << far;
        EXPECT_FALSE(TraceFormat(1, "outside %u", far)) << far;
    }
    hostile->nextIndex = 1;
    EXPECT_TRUE(TraceFormat(1, "last %d", 1));
    EXPECT_EQ(hostile->nextIndex, 0u) << "wraps at the mapped size";
    EXPECT_EQ(record(readBlock(m_name), 1).text, "last 1");
}

TEST_F(TraceLogTest, ProgramErrorAndBoundaryFaultsLandInTheTrace) {
    fs::path dir = fs::temp_directory_path() / ("kym-trace-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary that closes at the end of the statement, so the settings are on
    // disk before the next line reads them.
    std::ofstream(dir / "KymorisOcx.ini") << "[Trace]\nTracemask=1\nTracesize=8\nTracetime=0\n";
    // Start-up writes two lines of its own at level 1. They take slots 0 and 1, so the program
    // error lands in slot 2 and the boundary fault in slot 3, and eight slots leave room for all
    // of them.
    kym::TraceModuleStartFrom((dir / "KymorisOcx.ini").string(), m_name.c_str());
    kym::ProgramError("KymorisDoc", 4711);
    // The exception must not leave guardBoundary, which turns it into a trace line naming both of
    // its texts.
    kym::guardBoundary("Invoke", "AddSamples", []() -> kym::HRESULT { throw std::bad_alloc(); });
    auto b = readBlock(m_name);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(record(b, 0).text, "KymorisControl startup");
    EXPECT_EQ(record(b, 0).stamp, 0u);
    EXPECT_EQ(record(b, 1).text, "Tracing base level");
    EXPECT_EQ(record(b, 1).stamp, 1u);
    EXPECT_NE(record(b, 2).text.find("KymorisDoc"), std::string::npos);
    EXPECT_NE(record(b, 2).text.find("4711"), std::string::npos);
    EXPECT_EQ(record(b, 3).text, "ERR - Invoke AddSamples: out of memory");
    fs::remove_all(dir);
}

TEST_F(TraceLogTest, ModuleStartFollowsTheSettings) {
    fs::path dir = fs::temp_directory_path() / ("kym-trace2-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A block is made only if mask and size are both given and not zero. The field next is the
    // header's next index, which shows how many start-up lines passed the mask.
    struct Row {
        const char* settings;
        bool block;
        uint32_t next;
    } rows[] = {
        {"[Trace]\nTracemask=2\nTracesize=100\n", true, 0}, // start-up lines are level 1
        {"[Trace]\nTracemask=3\nTracesize=100\n", true, 2},
        {"[Trace]\nTracemask=0\nTracesize=100\n", false, 0},
        {"[Trace]\nTracemask=3\nTracesize=0\n", false, 0},
        {"[Other]\nTracemask=3\n", false, 0},
    };
    for (const auto& r : rows) {
        std::ofstream(dir / "KymorisOcx.ini") << r.settings;
        kym::TraceModuleStartFrom((dir / "KymorisOcx.ini").string(), m_name.c_str());
        auto b = readBlock(m_name);
        EXPECT_EQ(!b.empty(), r.block) << r.settings;
        if (!b.empty()) {
            EXPECT_EQ(u32(b, 4), r.next) << r.settings;
        }
        // Each row needs a clean start: an open block would make the next open fail, and a
        // leftover one would be found by a row that expects none.
        kym::TraceCloseForTests();
        kym::SharedMemory::remove(kym::TraceShmName(m_name.c_str()));
    }
    fs::remove_all(dir);
}

TEST(TraceViewer, PrintsOldestFirstAndFailsClearlyWithoutABlock) {
    std::string name = "T_KYMVIEW_" + std::to_string(::getpid());
    kym::TraceCloseForTests();
    ASSERT_TRUE(kym::TraceOpen(name.c_str(), 3));
    kym::TraceSetMask(1);
    // Five records in a ring of three leave 3, 4 and 2 in slots 0, 1 and 2, so the viewer has to
    // begin at the next index, 2, to print them by age.
    for (int i = 0; i < 5; ++i) TraceFormat(1, "record %d", i);
    std::string cmd = std::string(KYM_TRACE_TOOL) + " --name " + name;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(::pclose(p), 0);
    auto a = out.find("record 2"), b = out.find("record 3"), c = out.find("record 4");
    EXPECT_NE(a, std::string::npos) << out;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(out.find("record 1"), std::string::npos) << out;
    kym::TraceCloseForTests();
    kym::SharedMemory::remove(kym::TraceShmName(name.c_str()));

    // popen hands over standard output only, so the error text is redirected into it.
    p = ::popen((cmd + " 2>&1").c_str(), "r");
    out.clear();
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_NE(::pclose(p), 0);
    EXPECT_NE(out.find("no trace block"), std::string::npos) << out;
}

// Starts the viewer with --follow and collects what it prints until `want` appears or
// the time limit passes.
class FollowingViewer {
public:
    explicit FollowingViewer(const std::string& name) {
        int fds[2];
        // Without a pipe both members stay at -1: the destructor then has nothing to do, and
        // waitFor times out, since poll passes over a negative descriptor.
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        // The child puts the pipe in place of its standard output and becomes the viewer. If that
        // fails, _exit ends it without running the exit handlers inherited from the test program.
        if (m_pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(KYM_TRACE_TOOL, KYM_TRACE_TOOL, "--follow", "--name", name.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent has closed its write end, so a read returns 0 as soon as the viewer is gone
        // instead of waiting for ever.
        m_fd = fds[0];
    }
    ~FollowingViewer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    // Looks through everything received so far, so text that came in during an earlier call counts
    // too. Appending before searching finds a text that was split between two reads.
    bool waitFor(const std::string& want, int timeoutMs) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_out.find(want) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            // A timeout and an interrupted call both return to the check of the deadline, which
            // decides whether to go on.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) return false;
            m_out.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    const std::string& output() const { return m_out; }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_out;
};

TEST(TraceViewer, FollowPrintsNewRecordsAcrossTheWrap) {
    std::string name = "T_KYMFOLLOW_" + std::to_string(::getpid());
    kym::TraceCloseForTests();
    ASSERT_TRUE(kym::TraceOpen(name.c_str(), 4));
    kym::TraceSetMask(1);
    TraceText(1, "before start");
    {
        FollowingViewer viewer(name);
        // Seeing the old record first proves that the viewer is attached, so the later ones reach
        // it by following.
        ASSERT_TRUE(viewer.waitFor("before start", 5000)) << viewer.output();
        for (int i = 0; i < 3; ++i) TraceFormat(1, "later %d", i); // wraps the ring of 4
        EXPECT_TRUE(viewer.waitFor("later 2", 5000)) << viewer.output();
        // A missing "later 0" gives npos, the largest value, and fails here as well.
        EXPECT_LT(viewer.output().find("later 0"), viewer.output().find("later 2"));
    }
    kym::TraceCloseForTests();
    kym::SharedMemory::remove(kym::TraceShmName(name.c_str()));
}

TEST(Settings, IniPathFollowsTheEnvironment) {
    struct Row {
        const char* appData;
        const char* drive;
        const char* path;
        const char* expected;
    } rows[] = {
        {"/home/u/appdata", "C:", "\\Users\\u", "/home/u/appdata\\KymorisOcx.ini"},
        {nullptr, "C:", "\\Users\\u", "C:\\Users\\u\\KymorisOcx.ini"},
        {nullptr, nullptr, "\\Users\\u", "KymorisOcx.ini"},
        {nullptr, nullptr, nullptr, "KymorisOcx.ini"},
    };
    // Null removes the variable instead of setting it to an empty text.
    auto set = [](const char* n, const char* v) { v ? ::setenv(n, v, 1) : ::unsetenv(n); };
    for (const auto& r : rows) {
        set("APPDATA", r.appData);
        set("HOMEDRIVE", r.drive);
        set("HOMEPATH", r.path);
        EXPECT_EQ(kym::ComputeIniPath(), r.expected);
    }
    std::string longAppData(300, 'a');
    set("APPDATA", longAppData.c_str());
    // The folder is cut to 259 characters before the file name is added, so the name itself
    // survives whole.
    EXPECT_EQ(kym::ComputeIniPath(), std::string(259, 'a') + "\\KymorisOcx.ini");
    set("APPDATA", nullptr);
    set("HOMEDRIVE", nullptr);
    set("HOMEPATH", nullptr);
}

TEST(ControlStrings, QuotedTextsByNumber) {
    // The texts have to be registered before they are looked up. They come back unformatted, with
    // %d left for the caller to fill in.
    kym::RegisterControlStrings();
    EXPECT_STREQ(kym::GetResourceString(10009), "Acquisition%d");
    EXPECT_STREQ(kym::GetResourceString(10005), "Communication server failure\nopening COM%d port");
    EXPECT_STREQ(kym::GetResourceString(59394), "Updating target configuration");
    EXPECT_STREQ(kym::GetResourceString(1), "KymorisOCX Control");
    EXPECT_STREQ(kym::GetResourceString(424242), "");
}

} // namespace
