// PlainMessageLoop: a small message loop with no Qt, and PlainMessageWindow, the
// MessageWindow that lives on it. The device link and the memory reader are tested with
// it under ThreadSanitizer. The loop belongs to the thread that created it: run it, and
// create, use and destroy its windows, on that thread; quit() and posting to a window
// are safe from any thread.
#pragma once

#include "platform/ui/MessageWindow.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace kym {

class PlainMessageWindow;

class PlainMessageLoop {
public:
    PlainMessageLoop();
    ~PlainMessageLoop();
    PlainMessageLoop(const PlainMessageLoop&) = delete;
    PlainMessageLoop& operator=(const PlainMessageLoop&) = delete;

    // Runs until quit() is called; a quit() that comes before run() ends the next run.
    void run();
    void quit();
    // Runs until `done` returns true or `timeoutMs` passes; returns `done()`. `done` is
    // looked at after every round and every few milliseconds. A quit() does not end it.
    bool runUntil(const std::function<bool()>& done, int timeoutMs);
    // Handles what is queued and due now, then returns.
    void processPending();

private:
    friend class PlainMessageWindow;
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::chrono::milliseconds period;
        Clock::time_point due;
        unsigned generation;
    };
    using TimerKey = std::pair<PlainMessageWindow*, unsigned>;

    // One round: waits for work until `deadline` (or a quit, with `endOnQuit`), then runs
    // queued messages and, when no message is left, the timers that are due (timers come
    // after posted messages).
    void step(Clock::time_point deadline, bool endOnQuit);
    void wake(std::shared_ptr<detail::Mailbox> box);
    bool setTimer(PlainMessageWindow* w, unsigned id, unsigned periodMs);
    bool killTimer(PlainMessageWindow* w, unsigned id);
    void removeWindow(PlainMessageWindow* w);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::shared_ptr<detail::Mailbox>> m_ready;
    std::map<TimerKey, Timer> m_timers;
    unsigned m_generation = 0;
    bool m_quit = false;
};

class PlainMessageWindow : public MessageWindow {
public:
    PlainMessageWindow(PlainMessageLoop& loop, MessageHandler* handler);
    ~PlainMessageWindow() override;

    bool setTimer(unsigned id, unsigned periodMs) override;
    bool killTimer(unsigned id) override;

private:
    friend class PlainMessageLoop;
    void fireTimer(unsigned id) { deliverTimer(id); }

    PlainMessageLoop& m_loop;
};

} // namespace kym
