#include "platform/ui/PlainMessageLoop.h"

#include "tests/platform/ui/MessageWindowCases.h"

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
    loop.processPending();
    EXPECT_EQ(handler.whats(), (std::vector<std::string>{"cmd 7"}));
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
    loop.processPending();
    EXPECT_EQ(handler.whats(), (std::vector<std::string>{"cmd 10", "timer 1"}));
}

} // namespace

namespace test {
INSTANTIATE_TYPED_TEST_SUITE_P(Plain, MessageWindowContract, PlainBackend);
} // namespace test
} // namespace kym
