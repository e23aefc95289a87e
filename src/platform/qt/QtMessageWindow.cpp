/*
 * Carries posted messages and timers to a MessageWindow through a hidden QObject. A post from any
 * thread wakes the Receiver with a Qt event, which then delivers the mailbox on the Receiver's own
 * thread. Timers stay on that thread, and the `timers` map translates between the caller's ids and
 * Qt's.
 */
#include "platform/qt/QtMessageWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimerEvent>

namespace kym {

namespace {

const QEvent::Type kDeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

class QtMessageWindow::Receiver : public QObject {
public:
    explicit Receiver(QtMessageWindow& w) : m_window(w) {}

    std::map<unsigned, int> timers; // our id -> Qt's timer id

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kDeliverEvent) {
            // The window may be destroyed by a handler: keep the mailbox, not `this`.
            auto box = m_window.mailbox();
            MessageWindow::deliverPosted(box);
            return true;
        }
        return QObject::event(e);
    }

    void timerEvent(QTimerEvent* e) override
    {
        for (const auto& [id, qtId] : timers) {
            if (qtId == e->timerId()) {
                m_window.deliverTimer(id);
                // Leaves at once: the handler may have changed `timers` or destroyed the window,
                // so the loop must not go on.
                return;
            }
        }
    }

private:
    friend class QtMessageWindow;
    QtMessageWindow& m_window;
};

QtMessageWindow::QtMessageWindow(MessageHandler* handler)
    : MessageWindow(handler), m_receiver(std::make_unique<Receiver>(*this))
{
    Receiver* r = m_receiver.get();
    // postEvent is thread-safe; the mailbox stops calling this before the receiver goes.
    setWake([r] { QCoreApplication::postEvent(r, new QEvent(kDeliverEvent)); });
}

QtMessageWindow::~QtMessageWindow()
{
    // The wake function holds a plain pointer to the receiver, so the mailbox is closed before
    // m_receiver is destroyed.
    closeMailbox();
}

bool QtMessageWindow::setTimer(unsigned id, unsigned periodMs)
{
    if (!isWindowThread())
        return false;
    // An id has one timer at a time. Without this the old Qt timer would keep firing with no entry
    // in the map; if the new one fails to start, the id has none.
    killTimer(id);
    int qtId = m_receiver->startTimer(static_cast<int>(std::max(periodMs, 1u)));
    if (qtId == 0)
        return false;
    m_receiver->timers[id] = qtId;
    return true;
}

bool QtMessageWindow::killTimer(unsigned id)
{
    if (!isWindowThread())
        return false;
    auto it = m_receiver->timers.find(id);
    if (it == m_receiver->timers.end())
        return false;
    m_receiver->killTimer(it->second);
    m_receiver->timers.erase(it);
    return true;
}

} // namespace kym
