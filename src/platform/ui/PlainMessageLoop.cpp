/*
 * Runs posted messages and timers on one thread, with the queue, the timers and the quit flag
 * behind one mutex. A post reaches wake() through the callback each window installs; wake() queues
 * the window's mailbox and rouses a waiting step(). step() collects work under the lock but calls
 * handlers without it, since they may post, set timers or destroy windows, all of which lock
 * again. run(), runUntil() and processPending() differ in the deadline they give step() and in
 * whether a quit ends the wait.
 */
#include "platform/ui/PlainMessageLoop.h"

#include <vector>

namespace kym {

PlainMessageLoop::PlainMessageLoop() = default;
PlainMessageLoop::~PlainMessageLoop() = default;

void PlainMessageLoop::run()
{
    while (true) {
        {
            // A quit asked for before the loop ran ends this run; each quit ends one run.
            std::lock_guard lock(m_mutex);
            if (m_quit) {
                m_quit = false;
                return;
            }
        }
        step(Clock::time_point::max(), true);
    }
}

void PlainMessageLoop::quit()
{
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_cv.notify_all();
}

bool PlainMessageLoop::runUntil(const std::function<bool()>& done, int timeoutMs)
{
    // `done` may turn true through another thread's work that wakes no window, so it is
    // looked at again at least this often.
    constexpr std::chrono::milliseconds kRecheck(5);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        Clock::time_point now = Clock::now();
        // At the deadline `done` gets one last look, so a timeout of 0 tests it without running a
        // round.
        if (now >= deadline)
            return done();
        // The quit flag is neither obeyed nor cleared here, so a quit() during this call is left
        // for the next run().
        step(std::min(deadline, now + kRecheck), false);
    }
    return true;
}

void PlainMessageLoop::processPending()
{
    step(Clock::now(), false);
}

void PlainMessageLoop::wake(std::shared_ptr<detail::Mailbox> box)
{
    std::lock_guard lock(m_mutex);
    m_ready.push_back(std::move(box));
    m_cv.notify_all();
}

void PlainMessageLoop::step(Clock::time_point deadline, bool endOnQuit)
{
    std::deque<std::shared_ptr<detail::Mailbox>> ready;
    {
        std::unique_lock lock(m_mutex);
        // Everything is worked out again after each wake-up, which may be spurious or come from a
        // new timer due sooner than the one waited for.
        while (m_ready.empty() && !(endOnQuit && m_quit)) {
            Clock::time_point next = deadline;
            for (const auto& [key, t] : m_timers)
                next = std::min(next, t.due);
            if (Clock::now() >= next)
                break;
            if (next == Clock::time_point::max())
                m_cv.wait(lock);
            else
                m_cv.wait_until(lock, next);
        }
        // Mailboxes queued by the handlers below go to the next round. The shared pointers keep
        // each mailbox alive until its turn, even if a handler destroys its window.
        ready.swap(m_ready);
    }
    for (const auto& box : ready)
        MessageWindow::deliverPosted(box);
    if (!ready.empty())
        return;

    // Timers, like the platform's, only when no message waits, and without catching up:
    // a late timer fires once and is due again one period later.
    std::vector<std::pair<TimerKey, unsigned>> due;
    {
        std::lock_guard lock(m_mutex);
        Clock::time_point now = Clock::now();
        for (auto& [key, t] : m_timers) {
            if (t.due <= now) {
                due.push_back({key, t.generation});
                // Counted from now, not from the missed time: a 10 ms timer due at 100 and seen at
                // 137 is next due at 147.
                t.due = now + t.period;
            }
        }
    }
    for (const auto& [key, generation] : due) {
        {
            // A handler may have killed or restarted a timer of this round.
            std::lock_guard lock(m_mutex);
            auto it = m_timers.find(key);
            // An entry still in the map also shows that the window exists, since its destructor
            // removes its timers; only then may key.first be used.
            if (it == m_timers.end() || it->second.generation != generation)
                continue;
        }
        key.first->fireTimer(key.second);
    }
}

bool PlainMessageLoop::setTimer(PlainMessageWindow* w, unsigned id, unsigned periodMs)
{
    std::lock_guard lock(m_mutex);
    // A period of 0 would be due again at once, and the loop would never get to wait.
    auto period = std::chrono::milliseconds(std::max(periodMs, 1u));
    m_timers[{w, id}] = Timer{period, Clock::now() + period, ++m_generation};
    m_cv.notify_all();
    return true;
}

bool PlainMessageLoop::killTimer(PlainMessageWindow* w, unsigned id)
{
    std::lock_guard lock(m_mutex);
    return m_timers.erase({w, id}) > 0;
}

void PlainMessageLoop::removeWindow(PlainMessageWindow* w)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end();)
        it = it->first.first == w ? m_timers.erase(it) : std::next(it);
}

PlainMessageWindow::PlainMessageWindow(PlainMessageLoop& loop, MessageHandler* handler)
    : MessageWindow(handler), m_loop(loop)
{
    // Held weakly so that the callback does not keep the mailbox alive; a wake after it is gone
    // does nothing. The loop is captured by reference and must outlive such calls.
    std::weak_ptr<detail::Mailbox> box = mailbox();
    setWake([&loop, box] {
        if (auto b = box.lock())
            loop.wake(std::move(b));
    });
}

PlainMessageWindow::~PlainMessageWindow()
{
    closeMailbox();
    // Timers are keyed by the raw window pointer, so none may stay behind.
    m_loop.removeWindow(this);
}

bool PlainMessageWindow::setTimer(unsigned id, unsigned periodMs)
{
    return isWindowThread() && m_loop.setTimer(this, id, periodMs);
}

bool PlainMessageWindow::killTimer(unsigned id)
{
    return isWindowThread() && m_loop.killTimer(this, id);
}

} // namespace kym
