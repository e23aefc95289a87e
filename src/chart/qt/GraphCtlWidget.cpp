#include "chart/qt/GraphCtlWidget.h"

#include "chart/ChartRender.h"

#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtInPlace.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kym {

namespace {

QRect toQRect(const ChartRect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

} // namespace

// The 3-pixel bar above the track list: dragging it changes the list's height once the
// button is released.
class SplitterBar : public QWidget {
public:
    SplitterBar(ChartModel& model, QWidget* parent) : QWidget(parent), m_model(model)
    {
        setObjectName(QStringLiteral("ZuResize"));
        setCursor(Qt::SizeVerCursor);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionFrame opt;
        opt.initFrom(this);
        opt.state |= QStyle::State_Raised;
        opt.lineWidth = 1;
        style()->drawPrimitive(QStyle::PE_Frame, &opt, &p, this);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_pressY = int(e->position().y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton || m_pressY < 0)
            return;
        int dy = int(e->position().y()) - m_pressY;
        m_pressY = -1;
        m_model.splitterMoved(dy);
    }

private:
    ChartModel& m_model;
    int m_pressY = -1;
};

GraphCtlWidget::GraphCtlWidget(ZuGraphCtl3& control, QWidget* parent)
    : QWidget(parent), m_control(control), m_model(control.model())
{
    setObjectName(QStringLiteral("GraphCtl_class"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("TrackList"));
    m_list->setAutoFillBackground(true);
    m_list->setBackgroundRole(QPalette::Base);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("TimePosBar"));
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setRange(0, m_model.sliderMax());
    m_slider->setValue(0);
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) { onSliderAction(action); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_model.scroll(ScrollCode::ThumbPosition, m_slider->sliderPosition());
        m_model.scroll(ScrollCode::EndScroll);
    });

    m_splitter = new SplitterBar(m_model, this);

    m_control.windowCreated(this);
    childWindowsChanged();
}

GraphCtlWidget::~GraphCtlWidget()
{
    m_control.windowDestroyed();
}

QWidget* GraphCtlWidget::splitterBar() const
{
    return m_splitter;
}

void GraphCtlWidget::onSliderAction(int action)
{
    ScrollCode code = ScrollCode::Other;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::LineUp; break;
    case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::LineDown; break;
    case QAbstractSlider::SliderPageStepSub: code = ScrollCode::PageUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::PageDown; break;
    case QAbstractSlider::SliderToMinimum: code = ScrollCode::Top; break;
    case QAbstractSlider::SliderToMaximum: code = ScrollCode::Bottom; break;
    case QAbstractSlider::SliderMove: code = ScrollCode::ThumbTrack; break;
    default: break;
    }
    m_model.scroll(code, m_slider->sliderPosition());
    // The slider applies its own step after this signal; it must land where the view is.
    m_slider->setSliderPosition(m_model.sliderPos());
}

void GraphCtlWidget::invalidate()
{
    update();
}

void GraphCtlWidget::sliderChanged()
{
    QSignalBlocker block(m_slider);
    m_slider->setRange(0, m_model.sliderMax());
    m_slider->setPageStep(m_model.sliderPage());
    m_slider->setValue(m_model.sliderPos());
}

void GraphCtlWidget::childWindowsChanged()
{
    m_list->setVisible(m_model.viewList() != 0);
    m_slider->setVisible(m_model.viewTimePosBar() != 0);
    placeChildren();
    update();
}

void GraphCtlWidget::placeChildren()
{
    m_list->setGeometry(toQRect(m_model.listRect()));
    m_slider->setGeometry(toQRect(m_model.sliderRect()));
    m_splitter->setGeometry(toQRect(m_model.splitterRect()));
}

void GraphCtlWidget::resizeEvent(QResizeEvent*)
{
    m_model.resize(width(), height());
    placeChildren();
}

// Everything the window shows comes from the chart's drawing, on a canvas of this window.
void GraphCtlWidget::paintEvent(QPaintEvent*)
{
    QtCanvas canvas(this);
    ChartRender::paint(canvas, m_model, ChartRender::windowPaint(m_model));
}

namespace {

class QtChartWindow final : public ChartWindow {
public:
    explicit QtChartWindow(ZuGraphCtl3& control)
        : m_window([&control](QWidget* parent) { return new GraphCtlWidget(control, parent); })
    {
    }
    HRESULT create(WindowHandle parent, const Rect& rect) override { return m_window.create(parent, rect); }
    HRESULT window(WindowHandle* out) const override { return m_window.window(out); }
    HRESULT setRect(const Rect& rect) override { return m_window.setRect(rect); }
    HRESULT destroy() override { return m_window.destroy(); }

private:
    InPlaceWindow m_window;
};

} // namespace

std::unique_ptr<ChartWindow> makeQtChartWindow(ZuGraphCtl3& control)
{
    return std::make_unique<QtChartWindow>(control);
}

} // namespace kym
