// QtMessageWindow: MessageWindow on the Qt event loop of the thread that creates it
// (posted messages are Qt events, timers are QObject timers). Contract as MessageWindow.
#pragma once

#include "platform/ui/MessageWindow.h"

#include <map>
#include <memory>

namespace kym {

class QtMessageWindow : public MessageWindow {
public:
    explicit QtMessageWindow(MessageHandler* handler);
    ~QtMessageWindow() override;

    bool setTimer(unsigned id, unsigned periodMs) override;
    bool killTimer(unsigned id) override;

private:
    class Receiver;
    std::unique_ptr<Receiver> m_receiver;
};

} // namespace kym
