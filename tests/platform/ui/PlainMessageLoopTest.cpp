/*
 * Checks how a plain message loop ends and in what order it delivers, with a log handler noting
 * what arrives. A command or quit comes from the test or from a second thread, and the test then
 * compares the log. Loop and handler are declared before the window that is built on them, so they
 * outlive it.
 */
#include "platform/ui/PlainMessageLoop.h"

#include "tests/platform/ui/MessageWindowCases.h"

#include <condition_variable>

namespace kym {
namespace {

struct PlainBackend {
    PlainMessageLoop loop;
    std::unique_ptr<MessageWindow> make(MessageHandler* h) { return std::make_unique<PlainMessageWindow>(loop, h); }
    bool runUntil(const std::function<bool()>& done, int ms) { return loop.runUntil(done, ms); }
};


TEST(PlainMessageLoop, RunEndsOnQuitFromAnotherThread)
{
    PlainMessageLoop loop;
    test::LogHandler handler;
    PlainMessageWindow w(loop, &handler);
    MessagePoster poster = w.poster();
    std::thread worker([&] {
        poster.postCommand(7);
        loop.quit();
    });
    loop.run();
    worker.join();
    // The worker posts before it quits, yet run() may end with the command still queued; this pass
    // delivers it in that case.
    loop.processPending();
    EXPECT_EQ(handler.whats(), (std::vector<std::string>{"cmd 7"}));
}

TEST(PlainMessageLoop, QuitBeforeRunEndsTheNextRunOnly)
{
    PlainMessageLoop loop;
    test::LogHandler handler;
    PlainMessageWindow w(loop, &handler);
    // Should the quit be lost, the watchdog ends the run so that the test fails, not hangs.
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
            rescued = true;
            loop.quit();
        }
    });
    loop.quit();
    loop.run();
    {
        // Set under the mutex that the watchdog waits with, so the notification cannot fall
        // between its check of the flag and its sleep.
        std::lock_guard lock(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_FALSE(rescued.load());
    // The quit was used up: the loop goes on delivering.
    w.postCommand(3);
    EXPECT_TRUE(loop.runUntil([&] { return handler.size() == 1; }, 5000));
}

TEST(PlainMessageLoop, TimersWaitWhileMessagesAreQueued)
{
    PlainMessageLoop loop;
    test::LogHandler handler;
    PlainMessageWindow w(loop, &handler);
    w.setTimer(1, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // let the timer fall due
    w.postCommand(10);
    loop.processPending();
    // The timer was due before the command was posted, yet must come second; this pass gives it
    // its turn if the first only emptied the queue.
    loop.processPending();
    EXPECT_EQ(handler.whats(), (std::vector<std::string>{"cmd 10", "timer 1"}));
}

} // namespace

namespace test {
INSTANTIATE_TYPED_TEST_SUITE_P(Plain, MessageWindowContract, PlainBackend);
} // namespace test
} // namespace kym
