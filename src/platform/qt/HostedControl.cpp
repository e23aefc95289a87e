#include "platform/qt/HostedControl.h"

#include "platform/qt/QtHost.h"
#include "platform/qt/QtInPlace.h"

#include <QApplication>
#include <QWindow>

namespace kym {

std::unique_ptr<HostedControl> HostedControl::host(IUnknown* control, int width, int height, std::string* error,
                                                   HRESULT* hrOut)
{
    ensureQtApplication(false);
    auto hosted = std::unique_ptr<HostedControl>(new HostedControl);
    hosted->m_window = std::make_unique<ContainerWindow>(std::max(width, 1), std::max(height, 1));
    HRESULT hr = control ? hosted->m_window->host(control) : E_POINTER;
    if (hrOut)
        *hrOut = hr;
    if (FAILED(hr)) {
        if (error)
            *error = hr == E_NOINTERFACE ? "the object is not a control that can be hosted" : hresultText(hr);
        return nullptr;
    }
    hosted->m_window->show();
    hosted->m_window->activateWindow();
    hosted->pumpUntil([w = hosted->m_window.get()] { return w->windowHandle() && w->windowHandle()->isExposed(); },
                      2000);
    return hosted;
}

HostedControl::~HostedControl() = default;

void HostedControl::resize(int width, int height)
{
    m_window->resize(std::max(width, 1), std::max(height, 1));
}

Size HostedControl::size() const
{
    return {m_window->width(), m_window->height()};
}

void HostedControl::setTitle(const std::string& title)
{
    m_window->setWindowTitle(QString::fromStdString(title));
}

void HostedControl::pump(int ms)
{
    pumpEventsUntil([] { return false; }, ms);
}

bool HostedControl::pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return pumpEventsUntil(done, timeoutMs);
}

bool HostedControl::screenshot(const std::string& path, std::string* error)
{
    return saveWindowPng(*m_window, path, error);
}

QWidget* HostedControl::window() const
{
    return m_window.get();
}

QWidget* HostedControl::controlWidget() const
{
    return m_window->controlWidget();
}

} // namespace kym
