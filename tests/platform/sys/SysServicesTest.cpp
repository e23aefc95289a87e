/*
 * Checks the operating system wrappers: worker threads, locks, shared memory, folder and file
 * opening, and the last-error value. The thread tests use a gate or a join to fix the order of
 * events instead of sleeping. The shared memory tests prepare objects with direct POSIX calls,
 * then see what the wrapper makes of them, and inspect the result with direct calls again. Names
 * and folders are unique to the process or freshly generated, and the tests clean them up at their
 * end.
 */
#include "platform/sys/SysServices.h"

#include <gtest/gtest.h>
#include <fstream>
#include <filesystem>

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

// A worker that waits in run until release opens the gate, so a test can look at it while it is
// surely still running. The gate never closes again, so later runs pass straight through.
class GatedWorker : public kym::WorkerThread {
public:
    void release() {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so the change cannot slip in between the worker's test of the flag
        // and its going to sleep, which would lose the wakeup.
        m_open = true;
        m_cv.notify_all();
    }
    std::atomic<int> runs{0};

protected:
    void run() override {
        std::unique_lock lock(m_mutex);
        // The condition covers spurious wakeups and also a release that came before the worker got
        // here.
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
        // With a lock that is not reentrant, this second lock by the same thread would hang or
        // fail.
        std::lock_guard inner(cs);
    }
    bool otherGotIt = true;
    // The attempt needs another thread, because the owner itself would be let in again. The flag
    // starts as true, so only a refused try_lock passes the test.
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
    // POSIX names for shared memory start with a slash, which the wrapper's names leave out.
    // Opening the object directly shows its real mode.
    int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(kym::SharedMemory::remove(name));
    kym::SharedMemory c;
    // Removing takes away the name only; a and b still hold the block, but no one can open it
    // afresh.
    EXPECT_FALSE(c.openExisting(name));
    EXPECT_FALSE(c.error().empty());
}

// Another user's part: an object placed under the name before the owner creates it. It is
// shared only when it is the owner's own, owner-only and of the right size; otherwise the
// owner writes into a fresh object that the squatter's mapping never sees.
TEST(SharedMemory, ViewersRefuseABlockOthersPlacedOrMayWrite) {
    struct Row {
        const char* name;
        mode_t mode;
        bool otherOwner;
        const char* error;
    };
    for (const Row& r : {Row{"world-writable", 0666, false, "others may write the block"},
                         Row{"group-writable", 0620, false, "others may write the block"},
                         Row{"another user's", 0600, true, "the block belongs to another user"}}) {
        // Giving a file to another user takes root rights, so this row is skipped for ordinary
        // users.
        if (r.otherOwner && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can make an object of another user\n", r.name);
            continue;
        }
        const std::string name = "kymtest-view-" + std::to_string(::getpid());
        const std::string obj = "/" + name;
        ::shm_unlink(obj.c_str());
        const int fd = ::shm_open(obj.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << r.name;
        // The mode given to shm_open is cut by the umask, so 0666 could end up as 0644. Setting it
        // afterwards gives the row exactly the rights it names.
        ASSERT_EQ(::fchmod(fd, r.mode), 0) << r.name;
        ASSERT_EQ(::ftruncate(fd, 4096), 0) << r.name;
        if (r.otherOwner) {
            ASSERT_EQ(::fchown(fd, 65534, 65534), 0) << r.name;
        }
        ::close(fd);
        kym::SharedMemory view;
        EXPECT_FALSE(view.openExisting(name)) << r.name;
        // The message shows which check refused. The row with another owner has mode 0600, so its
        // rights cannot be the reason.
        EXPECT_EQ(view.error(), r.error) << r.name;
        ::shm_unlink(obj.c_str());
    }
}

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
        if (r.otherOwner && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can make an object of another user\n", r.name);
            continue;
        }
        const std::string name = "kymtest-squat-" + std::to_string(::getpid());
        const std::string obj = "/" + name;
        ::shm_unlink(obj.c_str());
        int fd = ::shm_open(obj.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << r.name;
        ASSERT_EQ(::fchmod(fd, r.mode), 0) << r.name;
        ASSERT_EQ(::ftruncate(fd, off_t(r.size)), 0) << r.name;
        if (r.otherOwner) {
            ASSERT_EQ(::fchown(fd, 65534, 65534), 0) << r.name;
        }
        // The mapping outlives the descriptor closed below and stays bound to this object even if
        // the name later leads to another. It is volatile so that each read goes to memory the
        // other mapping may have changed.
        auto* squatter = static_cast<volatile char*>(::mmap(nullptr, r.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ::close(fd);
        ASSERT_NE(squatter, MAP_FAILED) << r.name;

        kym::SharedMemory block;
        // Creating must succeed in every row. Only the first object fits in owner, rights and
        // size, so the others have to be replaced, not reported as an error.
        ASSERT_TRUE(block.create(name, size)) << r.name << ": " << block.error();
        ASSERT_EQ(block.size(), size) << r.name;
        static_cast<char*>(block.data())[size - 1] = 7;
        static_cast<char*>(block.data())[0] = 9;
        // An untouched object reads as zero, so the squatter sees the 9 only if both mappings
        // share one object.
        EXPECT_EQ(squatter[0] == 9, r.shared) << r.name;
        {
            // A viewer opening the name sees the owner's block, never the squatter's.
            kym::SharedMemory view;
            ASSERT_TRUE(view.openExisting(name)) << r.name << ": " << view.error();
            EXPECT_EQ(static_cast<const char*>(view.data())[0], 9) << r.name;
        }

        // Opened by name once more to see which object the name now leads to: it must be the
        // owner's, with the size asked for, not the 2048 or 16384 bytes of the misfit rows.
        fd = ::shm_open(obj.c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0) << r.name;
        struct stat st {};
        ::fstat(fd, &st);
        ::close(fd);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << r.name;
        EXPECT_EQ(st.st_uid, ::geteuid()) << r.name;
        EXPECT_EQ(std::size_t(st.st_size), size) << r.name;
        ::munmap(const_cast<char*>(squatter), r.size);
        kym::SharedMemory::remove(name);
    }
}

// Folders are made owner-only whatever the umask; folders already there keep their rights.
TEST(OwnerFolders, AreMade0700WhateverTheUmask) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/kym-folders-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    fs::create_directory(root / "kept");
    fs::permissions(root / "kept", fs::perms(0755));
    // A umask of 0 removes nothing, so the code must ask for 0700 itself. 0277 would turn 0700
    // into 0500, leaving the owner unable to create the next folder inside.
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        const fs::path made = root / "kept" / std::to_string(mask) / "a" / "b";
        // The umask belongs to the whole process, so it is put back before the assertion, which
        // may leave the test early.
        const mode_t before = ::umask(mask);
        const bool ok = kym::makeOwnerFolders(made.string());
        ::umask(before);
        ASSERT_TRUE(ok) << std::oct << mask;
        // Walks up from the deepest folder and stops before kept, so each newly made level is
        // checked, not just the last.
        for (fs::path p = made; p != root / "kept"; p = p.parent_path())
            EXPECT_EQ(unsigned(fs::status(p).permissions()), 0700u) << p << " under umask " << std::oct << mask;
    }
    EXPECT_EQ(unsigned(fs::status(root / "kept").permissions()), 0755u);
    EXPECT_TRUE(kym::makeOwnerFolders((root / "kept").string()));
    std::ofstream(root / "file") << "x";
    EXPECT_FALSE(kym::makeOwnerFolders((root / "file" / "below").string()));
    fs::remove_all(root);
}

// A FIFO or a device under a file's name is refused at once, never waited on.
TEST(RegularFiles, OthersAreRefusedWithoutBlocking) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/kym-regular-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    std::ofstream(root / "plain") << "data";
    // A plain open of a FIFO for reading waits until a writer comes, and none does here, so a
    // missing guard would show as a hang.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root / "zero");
    std::string why;
    const int fd = kym::openRegularFile((root / "plain").string(), &why);
    ASSERT_GE(fd, 0) << why;
    char buf[8] = {};
    EXPECT_EQ(::read(fd, buf, sizeof buf), 4);
    ::close(fd);
    for (const char* name : {"fifo", "zero", "missing"}) {
        EXPECT_LT(kym::openRegularFile((root / name).string(), &why), 0) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    fs::remove_all(root);
}

TEST(LastError, IsPerThread) {
    kym::setLastError(0xE0000001u);
    // Starts at 1 so that the 0 expected below can only have come from the new thread, which
    // begins without an error of its own.
    uint32_t seenByOther = 1;
    std::thread t([&] { seenByOther = kym::getLastError(); });
    t.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(kym::getLastError(), 0xE0000001u);
}

} // namespace
