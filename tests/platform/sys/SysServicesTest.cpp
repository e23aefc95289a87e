#include "platform/sys/SysServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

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
        std::lock_guard inner(cs);
    }
    bool otherGotIt = true;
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
    int fd = ::shm_open(("/" + name).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(kym::SharedMemory::remove(name));
    kym::SharedMemory c;
    EXPECT_FALSE(c.openExisting(name));
    EXPECT_FALSE(c.error().empty());
}

TEST(LastError, IsPerThread) {
    kym::setLastError(0xE0000001u);
    uint32_t seenByOther = 1;
    std::thread t([&] { seenByOther = kym::getLastError(); });
    t.join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(kym::getLastError(), 0xE0000001u);
}

} // namespace
