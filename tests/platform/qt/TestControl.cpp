/*
 * Draws a fixed chart picture off screen and shows it through a small control whose window reports
 * back to its owner. The constructor hands m_window a callback that makes the widget, so widget()
 * can be null and callers test it. put_State stores the state and asks for a repaint; paintEvent
 * then reads it from the owner. The counters live in the control rather than in the window, so
 * they stay readable once the window is gone.
 */
#include "tests/platform/qt/TestControl.h"

#include "platform/qt/QtCanvas.h"

#include <QKeyEvent>

#include <cmath>

namespace kym::test {

void drawTestPicture(Canvas& c, Size size, int state)
{
    // Everything is drawn on the off-screen canvas and reaches c in the single copy at the end, so
    // anything added must come before that copy.
    std::unique_ptr<Canvas> off = c.createOffscreen(size.cx, size.cy);
    Canvas& d = *off;
    d.fillRect({0, 0, size.cx, size.cy}, RGB(255, 255, 255));
    // For a 400 by 300 window this gives {40, 30, 380, 270}: 340 wide, 240 high, with its middle
    // at y = 150.
    Rect graph{40, 30, size.cx - 20, size.cy - 30};
    d.selectPen(Pen::solid(RGB(0, 0, 0)));
    d.selectBrush(Brush::solid(RGB(255, 255, 255)));
    d.rectangle(graph);

    d.selectPen(Pen::dotted(RGB(192, 192, 192)));
    d.setBkColor(RGB(255, 255, 255));
    for (int k = 1; k < 10; ++k) {
        // Multiplying before dividing keeps the rounding from adding up: a height of 245 gives 73
        // for k = 3, where three steps of 24 would give 72.
        int y = graph.top + graph.height() * k / 10;
        d.moveTo(graph.left + 1, y);
        d.lineTo(graph.right - 1, y);
        int x = graph.left + graph.width() * k / 10;
        d.moveTo(x, graph.top + 1);
        d.lineTo(x, graph.bottom - 1);
    }

    int mid = (graph.top + graph.bottom) / 2;
    Point marker[] = {{graph.left - 5, mid}, {graph.left - 10, mid - 5}, {graph.left - 25, mid - 5},
                      {graph.left - 25, mid + 5}, {graph.left - 10, mid + 5}, {graph.left - 5, mid}};
    d.selectPen(Pen::solid(RGB(0, 0, 0)));
    d.selectBrush(Brush::solid(RGB(0, 0, 255)));
    d.polygon(marker);

    d.save();
    // The first circle starts two pixels left of the curve's first point and would paint over the
    // frame without this clip.
    d.setClipRect(graph.deflated(1, 1));
    d.selectPen(Pen::solid(RGB(0, 0, 255)));
    for (int x = graph.left + 1; x < graph.right - 1; x += 3) {
        // y grows downwards, so the sine is subtracted. With a height of 240 and mid at 150,
        // offset 40 gives sin(1.6) * 84, rounded to 84, and y = 66.
        int y = mid - static_cast<int>(std::lround(std::sin((x - graph.left) / 25.0) * graph.height() * 0.35));
        if (x == graph.left + 1)
            d.moveTo(x, y);
        else
            d.lineTo(x, y);
        // The offsets run 1, 4, 7 and so on, so a remainder of 1 picks each tenth point: 1, 31,
        // 61.
        if ((x - graph.left) % 30 == 1)
            d.ellipse({x - 2, y - 2, x + 3, y + 3});
    }
    // Drops the clip; the indicator and the texts below lie outside the graph and would not show
    // with it.
    d.restore();

    static const struct {
        const char* label;
        COLORREF back;
        COLORREF text;
    } states[] = {
        {"Ready", RGB(0, 0xC0, 0), RGB(255, 255, 255)},     {"Triggered", RGB(0, 0, 0xC0), RGB(255, 255, 255)},
        {"Stop", RGB(0xC0, 0, 0), RGB(255, 255, 255)},      {"Error", RGB(0xC0, 0, 0), RGB(255, 255, 0)},
        {"Disable", RGB(0xC0, 0xC0, 0xC0), RGB(0, 0, 0)},
    };
    // put_State stores any number it is given, so the range is checked here; a state outside 0-4
    // is drawn as "Ready".
    const auto& s = states[state >= 0 && state <= 4 ? state : 0];
    Rect indicator{size.cx - 75, 4, size.cx - 5, 24};
    d.fillRect({indicator.left - 5, indicator.top, indicator.left, indicator.bottom}, sysColor(SysColor::BtnFace));
    d.fillRect(indicator, s.back);
    d.draw3dRect(indicator, sysColor(SysColor::BtnShadow), sysColor(SysColor::BtnHighlight));
    d.selectFont(Font::stockVariable().bold());
    d.setBkMode(BkMode::Transparent);
    d.setTextColor(s.text);
    d.drawText(indicator.deflated(2, 0), s.label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    d.selectFont(Font::stockVariable());
    d.setTextColor(RGB(0, 0, 0));
    d.setTextAlign(TA_TOP | TA_LEFT);
    d.textOut(graph.left, 8, "Time/div : 1.00 ms");
    d.setTextAlign(TA_TOP | TA_CENTER);
    d.textOut((graph.left + graph.right) / 2, graph.bottom + 5, "0");
    c.copyFrom(d, 0, 0);
}

class TestControl::Window : public QWidget {
public:
    Window(QWidget* parent, TestControl& owner) : QWidget(parent), m_owner(owner)
    {
        setFocusPolicy(Qt::StrongFocus);
        // Qt does not clear the background for such a widget, so the picture has to cover it all;
        // its first fill does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QtCanvas c(this);
        drawTestPicture(c, {width(), height()}, m_owner.m_state);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        ++m_owner.m_focusIns;
        QWidget::focusInEvent(e);
    }
    // The base class is not called, so the key event stays accepted and does not travel on to the
    // parent widget.
    void keyPressEvent(QKeyEvent*) override { ++m_owner.m_keys; }

private:
    TestControl& m_owner;
};

// The callback keeps this, so it is valid only as long as the control stays at its address.
TestControl::TestControl()
    : m_window([this](QWidget* parent) -> QWidget* { return new Window(parent, *this); })
{
    ++liveCount();
}

TestControl::~TestControl()
{
    --liveCount();
}

std::atomic<int>& TestControl::liveCount()
{
    static std::atomic<int> count{0};
    return count;
}

void* TestControl::queryInterfaceExtra(const Guid& iid)
{
    // The cast moves the pointer to the second base before it becomes a void*, which no longer
    // knows its type.
    return iid == IInPlaceControl::iid ? static_cast<IInPlaceControl*>(this) : nullptr;
}

HRESULT TestControl::get_State(std::int32_t* v)
{
    *v = m_state;
    return S_OK;
}

// Without a window the value is just kept for the first paint. update() only queues a repaint, so
// the picture changes later, from the event loop.
HRESULT TestControl::put_State(std::int32_t v)
{
    m_state = v;
    if (widget())
        widget()->update();
    return S_OK;
}

HRESULT TestControl::get_Resizes(std::int32_t* v)
{
    *v = m_resizes;
    return S_OK;
}

HRESULT TestControl::get_HasWindow(std::int32_t* v)
{
    *v = widget() ? 1 : 0;
    return S_OK;
}

HRESULT TestControl::CreateControlWindow(WindowHandle parent, const Rect& rect)
{
    HRESULT hr = m_window.create(parent, rect);
    // A failed creation leaves the last rectangle as it was.
    if (SUCCEEDED(hr))
        m_lastRect = rect;
    return hr;
}

HRESULT TestControl::GetControlWindow(WindowHandle* window)
{
    return m_window.window(window);
}

HRESULT TestControl::SetObjectRects(const Rect& rect)
{
    // Counter and rectangle are set before the window is asked, so they record the call even when
    // setRect fails.
    ++m_resizes;
    m_lastRect = rect;
    return m_window.setRect(rect);
}

HRESULT TestControl::DestroyControlWindow()
{
    // Counts calls, not windows destroyed: a second call is counted too.
    ++m_destroyNotices;
    return m_window.destroy();
}

} // namespace kym::test
