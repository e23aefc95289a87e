// The behaviour every MessageWindow backend owes, as typed tests. A backend fixture type
// provides make(handler) -> std::unique_ptr<MessageWindow> and runUntil(done, ms).
#pragma once

#include "platform/ui/MessageWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kym::test {

// Records what reaches the window, with the thread it came on.
class LogHandler : public MessageHandler {
public:
    // What is the callback and its arguments as text, so a test can compare a whole sequence at
    // once.
    struct Entry {
        std::string what;
        std::thread::id thread;
    };
    void onCommand(unsigned id) override { add("cmd " + std::to_string(id)); }
    intptr_t onMessage(uint32_t msg, uintptr_t w, intptr_t l) override
    {
        add("msg " + std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
        // Called after the entry is logged, because the hook may destroy the window and the
        // message must still show in the log.
        if (onMsg)
            onMsg(msg);
        // Doubling the first argument gives senders an answer they can predict, 21 to 42, and
        // shows that the handler's own result came back. It uses no window state, so it still
        // works after the hook has destroyed the window.
        return static_cast<intptr_t>(w) * 2;
    }
    void onTimer(unsigned id) override
    {
        add("timer " + std::to_string(id));
        // The remainder keeps any id inside the array; ids that differ by 8 share a counter.
        ++timerCount[id % 8];
    }
    std::vector<std::string> whats() const
    {
        std::vector<std::string> out;
        for (const Entry& e : log)
            out.push_back(e.what);
        return out;
    }
    std::size_t size() const { return log.size(); }
    // True for an empty log as well, so wait for the expected callbacks before relying on it.
    bool allOn(std::thread::id t) const
    {
        for (const Entry& e : log) {
            if (e.thread != t)
                return false;
        }
        return true;
    }

    // No lock guards this. The tests read it on the thread that runs the loop, which is also where
    // the contract wants the callbacks.
    std::vector<Entry> log;
    int timerCount[8] = {};
    std::function<void(uint32_t)> onMsg;

private:
    void add(std::string s) { log.push_back({std::move(s), std::this_thread::get_id()}); }
};

// GoogleTest builds a new fixture for each test, so the log and counters start empty. Windows are
// locals of the test body and go away before the handler and backend they use.
template <class Backend>
class MessageWindowContract : public ::testing::Test {
protected:
    Backend backend;
    LogHandler handler;
    std::thread::id mainThread = std::this_thread::get_id();
};

TYPED_TEST_SUITE_P(MessageWindowContract);

TYPED_TEST_P(MessageWindowContract, PostsRunInOrderAfterTheCallerReturns)
{
    // The this-> is required, since names from a base class that depends on a template parameter
    // are not found without it.
    auto w = this->backend.make(&this->handler);
    EXPECT_TRUE(w->postCommand(33005));
    EXPECT_TRUE(w->postMessage(WM_USER + 1, 5, -3));
    EXPECT_TRUE(w->postCommand(33021));
    // Nothing may be delivered from inside the post calls; delivery starts once the loop runs.
    EXPECT_EQ(this->handler.size(), 0u);
    ASSERT_TRUE(this->backend.runUntil([&] { return this->handler.size() == 3; }, 5000));
    // WM_USER is 1024, hence 1025. The -3 shows that the signed argument keeps its sign.
    EXPECT_EQ(this->handler.whats(), (std::vector<std::string>{"cmd 33005", "msg 1025 5 -3", "cmd 33021"}));
    EXPECT_TRUE(this->handler.allOn(this->mainThread));
}

TYPED_TEST_P(MessageWindowContract, SendRunsAtOnceAheadOfQueuedPosts)
{
    auto w = this->backend.make(&this->handler);
    w->postCommand(1);
    // Comes back with 21 x 2 = 42 while command 1 is still waiting, as the loop has not run yet.
    EXPECT_EQ(w->sendMessage(0x0A00, 21, 0), 42);
    w->sendCommand(2);
    EXPECT_EQ(this->handler.whats(), (std::vector<std::string>{"msg 2560 21 0", "cmd 2"}));
    ASSERT_TRUE(this->backend.runUntil([&] { return this->handler.size() == 3; }, 5000));
    EXPECT_EQ(this->handler.whats().back(), "cmd 1");
}

TYPED_TEST_P(MessageWindowContract, TimersFireByIdUntilStopped)
{
    auto w = this->backend.make(&this->handler);
    int* count = this->handler.timerCount;
    ASSERT_TRUE(w->setTimer(2, 10));
    ASSERT_TRUE(w->setTimer(3, 15));
    ASSERT_TRUE(this->backend.runUntil([&] { return count[2] >= 3 && count[3] >= 2; }, 5000));
    EXPECT_TRUE(w->killTimer(2));
    // The timer is already gone, so a second stop reports false.
    EXPECT_FALSE(w->killTimer(2));
    int stopped = count[2];
    int three = count[3];
    // Three more ticks of the 15 ms timer take about 45 ms, long enough for the 10 ms one to show
    // itself if it were still running.
    ASSERT_TRUE(this->backend.runUntil([&] { return count[3] >= three + 3; }, 5000));
    EXPECT_EQ(count[2], stopped);
    // Setting a running timer again restarts it with the new period.
    ASSERT_TRUE(w->setTimer(3, 5));
    EXPECT_TRUE(w->killTimer(3));
    EXPECT_TRUE(this->handler.allOn(this->mainThread));
}

TYPED_TEST_P(MessageWindowContract, WorkerPostsArriveInOrderOnTheWindowsThread)
{
    auto w = this->backend.make(&this->handler);
    // Taken on the window's thread and then used from the worker, which never touches the window
    // itself.
    MessagePoster poster = w->poster();
    std::atomic<int> accepted{0};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            accepted += poster.postMessage(0x0401, static_cast<uintptr_t>(i), 0) ? 1 : 0;
    });
    ASSERT_TRUE(this->backend.runUntil([&] { return this->handler.size() == 200; }, 10000));
    // Joined only after the loop has delivered everything; the accepted count is final from here
    // on.
    worker.join();
    EXPECT_EQ(accepted.load(), 200);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(this->handler.log[i].what, "msg 1025 " + std::to_string(i) + " 0");
    EXPECT_TRUE(this->handler.allOn(this->mainThread));
}

TYPED_TEST_P(MessageWindowContract, SendFromAWorkerWaitsForTheAnswer)
{
    auto w = this->backend.make(&this->handler);
    // The handler answers 7 x 2 = 14, so -1 can only mean that no answer has come yet.
    std::atomic<intptr_t> answer{-1};
    std::thread worker([&] { answer = w->sendMessage(WM_USER + 0x100, 7, 0); });
    // The loop must run before the join: the worker is held in sendMessage until this thread
    // handles the message, and joining first would leave each waiting for the other.
    ASSERT_TRUE(this->backend.runUntil([&] { return answer.load() != -1; }, 5000));
    worker.join();
    EXPECT_EQ(answer.load(), 14);
    EXPECT_TRUE(this->handler.allOn(this->mainThread));
}

TYPED_TEST_P(MessageWindowContract, PostsAfterTheWindowIsGoneAreDropped)
{
    auto w = this->backend.make(&this->handler);
    MessagePoster poster = w->poster();
    // Queued before the window goes, so a waiting post has to be dropped along with the refused
    // one below.
    w->postCommand(1);
    w.reset();
    EXPECT_FALSE(poster.postCommand(2));
    // The condition is never met, so the loop runs its full 30 ms and gives a stray delivery time
    // to appear.
    this->backend.runUntil([] { return false; }, 30);
    EXPECT_EQ(this->handler.size(), 0u);
}

TYPED_TEST_P(MessageWindowContract, HandlerMayDestroyItsWindow)
{
    auto w = this->backend.make(&this->handler);
    // Destroys the window from inside its own callback. The backend still gets the handler's
    // result afterwards, so it must not touch the window on the way out.
    this->handler.onMsg = [&](uint32_t) { w.reset(); };
    w->postMessage(WM_USER, 1, 0);
    w->postMessage(WM_USER, 2, 0);
    ASSERT_TRUE(this->backend.runUntil([&] { return !w; }, 5000));
    this->backend.runUntil([] { return false; }, 30);
    // The second message was already queued when the window went, and it must not arrive.
    EXPECT_EQ(this->handler.whats(), (std::vector<std::string>{"msg 1024 1 0"}));
}

// A test defined above must also be listed here, or backends that instantiate the suite will not
// run it.
REGISTER_TYPED_TEST_SUITE_P(MessageWindowContract, PostsRunInOrderAfterTheCallerReturns,
                            SendRunsAtOnceAheadOfQueuedPosts, TimersFireByIdUntilStopped,
                            WorkerPostsArriveInOrderOnTheWindowsThread, SendFromAWorkerWaitsForTheAnswer,
                            PostsAfterTheWindowIsGoneAreDropped, HandlerMayDestroyItsWindow);

} // namespace kym::test
