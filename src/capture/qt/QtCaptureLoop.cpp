/*
 * Runs a capture job on the Qt event loop, for captures that need the chart. It owns a parent
 * widget, sized but not shown here, in which the chart can create its own window.
 */
#include "capture/CaptureLoop.h"

#include "platform/qt/QtHost.h"
#include "platform/qt/QtMessageWindow.h"
#include "platform/qt/QtUiServices.h"

#include <QApplication>
#include <QWidget>

namespace kym::capture {
namespace {

class QtLoop : public CaptureLoop {
public:
    QtLoop()
    {
        // Qt requires the application object before the first QWidget is constructed, so this call
        // comes first.
        ensureQtApplication(true);
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(1000, 600);
    }
    std::unique_ptr<MessageWindow> CreateWindow(MessageHandler* handler) override
    {
        return std::make_unique<QtMessageWindow>(handler);
    }
    bool RunUntil(const std::function<bool()>& done, int timeoutMs) override
    {
        return pumpEventsUntil(done, timeoutMs);
    }
    WindowHandle ChartParent() override { return qtWindow(m_parent.get()); }

private:
    std::unique_ptr<QWidget> m_parent;
};

} // namespace

std::unique_ptr<CaptureLoop> MakeQtLoop() { return std::make_unique<QtLoop>(); }

} // namespace kym::capture
