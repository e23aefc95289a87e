/*
 * Tests the thread, lock, shared memory and last-error helpers against the behaviour of the
 * operating system. The worker test holds its thread at a gate, so the running state can be
 * checked without a race. The shared memory tests also open the objects with plain POSIX calls, to
 * see their real size, owner and rights. Names carry the process id, so parallel runs do not meet.
 */
#include "platform/sys/SysServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A worker whose run waits until release is called. The gate stays open afterwards, so a second
// start passes straight through and adds one more run.
class GatedWorker : public kym::WorkerThread {
public:
    void release() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    std::atomic<int> runs{0};

protected:
    void run() override {
        std::unique_lock lock(m_mutex);
        // The condition is checked before waiting, so a release that comes before the thread gets
        // here is not lost.
        m_cv.wait(lock, [this] { return m_open; });
        ++runs;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

TEST(WorkerThread, RunsOnceAtATimeAndJoins) {
    GatedWorker w;
    ASSERT_TRUE(w.start(true));
    EXPECT_TRUE(w.isRunning());
    // The first run is still held at the gate, so this refusal does not depend on timing.
    EXPECT_FALSE(w.start()) << "already running";
    w.release();
    w.join();
    EXPECT_FALSE(w.isRunning());
    EXPECT_EQ(w.runs.load(), 1);
    ASSERT_TRUE(w.start()) << "a finished worker can run again";
    w.join();
    EXPECT_EQ(w.runs.load(), 2);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
    kym::CriticalSection cs;
    std::lock_guard outer(cs);
    {
        // When the inner guard ends, the outer one must still hold the lock; the other thread's
        // attempt below checks that.
        std::lock_guard inner(cs);
    }
    bool otherGotIt = true;
    // A plain lock would wait for ever, since this thread holds the section while it joins. The
    // flag starts as true, so only a refused attempt lets the test pass.
    std::thread t([&] { otherGotIt = cs.try_lock(); });
    t.join();
    EXPECT_FALSE(otherGotIt);
}

TEST(SharedMemory, OwnerOnlyAndSharedByName) {
    std::string name = "kymtest-shm-" + std::to_string(::getpid());
    kym::SharedMemory a, b;
    ASSERT_TRUE(a.create(name, 4096));
    static_cast<char*>(a.data())[100] = 42;
    ASSERT_TRUE(b.openExisting(name));
    EXPECT_EQ(b.size(), 4096u);
    EXPECT_EQ(static_cast<const char*>(b.data())[100], 42);
    // POSIX names start with a slash, which the class adds to the plain name it is given.
    int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(kym::SharedMemory::remove(name));
    kym::SharedMemory c;
    // Removal takes away only the name. The mappings of a and b still exist, but nobody can open
    // the object by name any more.
    EXPECT_FALSE(c.openExisting(name));
    EXPECT_FALSE(c.error().empty());
}

// Another user's part: an object placed under the name before the owner creates it. It is
// shared only when it is the owner's own, owner-only and of the right size; otherwise the
// owner writes into a fresh object that the squatter's mapping never sees.
TEST(SharedMemory, ForeignObjectUnderTheNameIsNeverShared) {
    struct Row {
        const char* name;
        mode_t mode;
        std::size_t size;
        bool otherOwner;
        bool shared;
    };
    const std::size_t size = 4096;
    for (const Row& r : {Row{"the owner's own", 0600, size, false, true},
                         Row{"world-readable and writable", 0666, size, false, false},
                         Row{"group-readable", 0640, size, false, false},
                         Row{"smaller", 0600, size / 2, false, false},
                         Row{"larger", 0600, size * 4, false, false},
                         Row{"another user's", 0600, size, true, false}}) {
        // Changing an owner needs root, so for other users this row is reported and passed over
        // while the rest still run.
        if (r.otherOwner && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can make an object of another user\n", r.name);
            continue;
        }
        const std::string name = "kymtest-squat-" + std::to_string(::getpid());
        const std::string obj = "/" + name;
        ::shm_unlink(obj.c_str());
        int fd = ::shm_open(obj.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << r.name;
        // The mode given to shm_open is cut by the umask: with 022, 0666 would become 0644.
        // Setting it afterwards gives the exact rights of the row.
        ASSERT_EQ(::fchmod(fd, r.mode), 0) << r.name;
        ASSERT_EQ(::ftruncate(fd, off_t(r.size)), 0) << r.name;
        if (r.otherOwner) {
            // Root is the only user who gets here, so any other id makes the object foreign.
            ASSERT_EQ(::fchown(fd, 65534, 65534), 0) << r.name;
        }
        // Mapped before the owner's create, and still valid after the descriptor is closed. It is
        // volatile so that the later read really goes to memory.
        auto* squatter = static_cast<volatile char*>(::mmap(nullptr, r.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ::close(fd);
        ASSERT_NE(squatter, MAP_FAILED) << r.name;

        kym::SharedMemory block;
        ASSERT_TRUE(block.create(name, size)) << r.name << ": " << block.error();
        ASSERT_EQ(block.size(), size) << r.name;
        static_cast<char*>(block.data())[size - 1] = 7;
        static_cast<char*>(block.data())[0] = 9;
        // The 9 written through the owner's block shows up here only if both map the same object,
        // which is right for the first row alone.
        EXPECT_EQ(squatter[0] == 9, r.shared) << r.name;

        fd = ::shm_open(obj.c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0) << r.name;
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        // The mask 07777 also catches the set-id and sticky bits, which the usual 0777 would hide.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << r.name;
        EXPECT_EQ(st.st_uid, ::geteuid()) << r.name;
        EXPECT_EQ(std::size_t(st.st_size), size) << r.name;
        ::munmap(const_cast<char*>(squatter), r.size);
        kym::SharedMemory::remove(name);
    }
}

TEST(LastError, IsPerThread) {
    kym::setLastError(0xE0000001u);
    // Starts at 1 so that the 0 expected below must come from the other thread's own, unset error.
    uint32_t seenByOther = 1;
    std::thread t([&] { seenByOther = kym::getLastError(); });
    t.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(kym::getLastError(), 0xE0000001u);
}

} // namespace
