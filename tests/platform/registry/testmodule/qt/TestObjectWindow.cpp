/*
 * Supplies the Qt side of the test object: an in-place window that shows a label, and a message
 * window that reports to the given handler. Both factories return abstract types, so their callers
 * need no Qt header.
 */
#include "qt/TestObjectWindow.h"

#include <QLabel>

#include "platform/qt/QtInPlace.h"
#include "platform/qt/QtMessageWindow.h"

namespace testmodule {

namespace {

class QtTestObjectWindow final : public TestObjectWindow {
public:
    kym::HRESULT create(kym::WindowHandle parent, const kym::Rect& rect) override { return m_window.create(parent, rect); }
    kym::HRESULT window(kym::WindowHandle* out) const override { return m_window.window(out); }
    kym::HRESULT setRect(const kym::Rect& rect) override { return m_window.setRect(rect); }
    kym::HRESULT destroy() override { return m_window.destroy(); }

private:
    // The label is made with its parent, so Qt deletes it together with that parent.
    kym::InPlaceWindow m_window{[](QWidget* parent) { return new QLabel(QStringLiteral("test object"), parent); }};
};

} // namespace

std::unique_ptr<TestObjectWindow> makeTestObjectWindow() { return std::make_unique<QtTestObjectWindow>(); }

std::unique_ptr<kym::MessageWindow> makeMessageWindow(kym::MessageHandler* handler)
{
    return std::make_unique<kym::QtMessageWindow>(handler);
}

} // namespace testmodule
