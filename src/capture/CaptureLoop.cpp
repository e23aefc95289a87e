/*
 * Runs a capture job's windows and timers on a plain message loop, without Qt. The windows it
 * creates are bound to the same loop object that RunUntil pumps, and it offers no chart parent.
 */
#include "capture/CaptureLoop.h"

#include "platform/ui/PlainMessageLoop.h"

namespace kym::capture {
namespace {

class PlainLoop : public CaptureLoop {
public:
    std::unique_ptr<MessageWindow> CreateWindow(MessageHandler* handler) override
    {
        return std::make_unique<PlainMessageWindow>(m_loop, handler);
    }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs) override
    {
        return m_loop.runUntil(done, timeoutMs);
    }

private:
    PlainMessageLoop m_loop;
};

} // namespace

std::unique_ptr<CaptureLoop> MakePlainLoop() { return std::make_unique<PlainLoop>(); }

} // namespace kym::capture
