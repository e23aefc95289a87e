// MessageWindow: the window behaviour the logic relies on. Commands and private messages
// are posted (queued, run in order on the window's thread after the caller has returned)
// or sent (run at once); timers fire by id with a period. The window's thread is the one
// that created it. Posting is safe from any thread and never waits for the window; use a
// MessagePoster in worker threads, which stays safe to use after the window has gone.
// Everything else is for the window's thread only. Backends: QtMessageWindow
// (platform/qt) and PlainMessageWindow on PlainMessageLoop (no Qt, for ThreadSanitizer).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace kym {

enum : uint32_t {
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
};

// What a window does with what reaches it; all calls come on the window's thread.
class MessageHandler {
public:
    virtual ~MessageHandler();
    virtual void onCommand(unsigned id);
    virtual intptr_t onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    virtual void onTimer(unsigned id);
};

namespace detail {
struct Mailbox;
}

// A thread-safe way to post to one window. Posts after the window is destroyed are
// dropped and answer false.
class MessagePoster {
public:
    MessagePoster() = default;
    bool postMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) const;
    bool postCommand(unsigned id) const { return postMessage(WM_COMMAND, id, 0); }
    explicit operator bool() const { return m_box != nullptr; }

private:
    friend class MessageWindow;
    explicit MessagePoster(std::shared_ptr<detail::Mailbox> box) : m_box(std::move(box)) {}
    std::shared_ptr<detail::Mailbox> m_box;
};

class MessageWindow {
public:
    explicit MessageWindow(MessageHandler* handler);
    virtual ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    void setHandler(MessageHandler* handler) { m_handler = handler; }

    // Queued; true when accepted. Any thread.
    bool postMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    bool postCommand(unsigned id) { return postMessage(WM_COMMAND, id, 0); }
    // Runs the handler now on the window's thread. From another thread the message is
    // queued and the caller waits for its answer (0 when the window goes first); never
    // send from a thread the window's thread is waiting for.
    intptr_t sendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    void sendCommand(unsigned id) { sendMessage(WM_COMMAND, id, 0); }

    // Starts timer `id` or restarts it with the new period; window's thread only.
    virtual bool setTimer(unsigned id, unsigned periodMs) = 0;
    // False when no such timer runs.
    virtual bool killTimer(unsigned id) = 0;

    MessagePoster poster() const { return MessagePoster(m_box); }
    bool isWindowThread() const { return std::this_thread::get_id() == m_thread; }

protected:
    // The plain backend's loop delivers the mailboxes of its windows.
    friend class PlainMessageLoop;

    // How a backend is woken on the window's thread when the queue gets its first entry;
    // the function is called from any thread and must not block. Set it in the
    // backend's constructor.
    void setWake(std::function<void()> wake);
    // Runs every queued message in order (backends call it on the window's thread). Safe
    // when a handler destroys the window.
    static void deliverPosted(const std::shared_ptr<detail::Mailbox>& box);
    const std::shared_ptr<detail::Mailbox>& mailbox() const { return m_box; }
    void deliverTimer(unsigned id);
    // Refuses further posts and answers waiting senders; first thing in backend destructors.
    void closeMailbox();

private:
    intptr_t dispatch(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    std::shared_ptr<detail::Mailbox> m_box;
    MessageHandler* m_handler = nullptr;
    std::thread::id m_thread;
};

} // namespace kym
