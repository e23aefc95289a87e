/*
 * Carries messages from any thread to a handler on the window's thread. Posts go into a mailbox
 * that the window shares with its posters, so a poster can outlive the window and then gets false.
 * The backend's wake function leads to deliverPosted, which empties the queue through dispatch. A
 * send from the window's own thread skips the queue; one from another thread queues a pointer to a
 * promise and blocks until delivery or closing answers it.
 */
#include "platform/ui/MessageWindow.h"

#include <deque>
#include <future>
#include <mutex>

namespace kym {

namespace detail {

struct Posted {
    uint32_t msg = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::promise<intptr_t>* reply = nullptr; // a send from another thread
};

struct Mailbox {
    std::mutex mutex;
    std::deque<Posted> queue;
    std::function<void()> wake;
    MessageWindow* window = nullptr; // null once closed

    bool post(Posted p)
    {
        std::lock_guard lock(mutex);
        if (!window)
            return false;
        // Only the step from empty to one entry wakes the backend, so a delivery must drain the
        // queue: with two entries left behind, a third post makes the size 3 and wakes nobody.
        queue.push_back(p);
        // Woken under the lock, so a window being destroyed cannot lose its wake target
        // in between; wake functions only queue an event and return.
        if (queue.size() == 1 && wake)
            wake();
        return true;
    }
};

} // namespace detail

MessageHandler::~MessageHandler() = default;
void MessageHandler::onCommand(unsigned) {}
intptr_t MessageHandler::onMessage(uint32_t, uintptr_t, intptr_t)
{
    return 0;
}
void MessageHandler::onTimer(unsigned) {}

bool MessagePoster::postMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) const
{
    return m_box && m_box->post({msg, wParam, lParam, nullptr});
}

MessageWindow::MessageWindow(MessageHandler* handler)
    : m_box(std::make_shared<detail::Mailbox>()), m_handler(handler), m_thread(std::this_thread::get_id())
{
    m_box->window = this;
}

MessageWindow::~MessageWindow()
{
    closeMailbox();
}

void MessageWindow::setWake(std::function<void()> wake)
{
    std::lock_guard lock(m_box->mutex);
    m_box->wake = std::move(wake);
}

void MessageWindow::closeMailbox()
{
    // The queue is swapped out so that waiting senders are answered after the lock is released. A
    // second call finds the window null and returns, so no promise is set twice.
    std::deque<detail::Posted> dropped;
    {
        std::lock_guard lock(m_box->mutex);
        if (!m_box->window)
            return;
        m_box->window = nullptr;
        m_box->wake = nullptr;
        dropped.swap(m_box->queue);
    }
    for (detail::Posted& p : dropped) {
        if (p.reply)
            p.reply->set_value(0);
    }
}

bool MessageWindow::postMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    return m_box->post({msg, wParam, lParam, nullptr});
}

intptr_t MessageWindow::sendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // Queueing here would block the very thread that has to deliver the message. The direct call
    // therefore overtakes messages already queued.
    if (isWindowThread())
        return dispatch(msg, wParam, lParam);
    // The promise lives on this stack; the queue's pointer to it stays valid because get() waits
    // for the answer.
    std::promise<intptr_t> reply;
    std::future<intptr_t> answer = reply.get_future();
    if (!m_box->post({msg, wParam, lParam, &reply}))
        return 0;
    return answer.get();
}

void MessageWindow::deliverPosted(const std::shared_ptr<detail::Mailbox>& box)
{
    while (true) {
        detail::Posted p;
        MessageWindow* w;
        {
            std::lock_guard lock(box->mutex);
            if (!box->window || box->queue.empty())
                return;
            p = box->queue.front();
            box->queue.pop_front();
            w = box->window;
        }
        // Runs unlocked, so the handler can post again. The handler may also destroy the window,
        // so w is not used after this call and the window is read afresh from the box on the next
        // pass.
        intptr_t r = w->dispatch(p.msg, p.wParam, p.lParam);
        if (p.reply)
            p.reply->set_value(r);
    }
}

void MessageWindow::deliverTimer(unsigned id)
{
    dispatch(WM_TIMER, id, 0);
}

intptr_t MessageWindow::dispatch(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (!m_handler)
        return 0;
    switch (msg) {
    case WM_COMMAND:
        // The id is the low 16 bits: 0x10005 gives 5.
        m_handler->onCommand(static_cast<unsigned>(wParam & 0xFFFF));
        return 0;
    case WM_TIMER:
        m_handler->onTimer(static_cast<unsigned>(wParam));
        return 0;
    default:
        return m_handler->onMessage(msg, wParam, lParam);
    }
}

} // namespace kym
