/*
 * Feeds the chart window's Qt events into the control's model and interaction, and turns the view
 * callbacks coming back into repaints, slider values and child visibility. Geometry makes a round
 * trip: a resize hands the window's size to the model, and placeChildren() reads the children's
 * rectangles back from it. The slider works alike, since the model settles the position and the
 * widget follows. The constructor builds the children before it registers with the control,
 * because the callbacks use them unchecked. A small adapter at the end offers the widget as a
 * ChartWindow for in-place hosting.
 */
#include "chart/qt/GraphCtlWidget.h"
#include "chart/qt/TrackListWidget.h"

#include "chart/ChartRender.h"

#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtInPlace.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kym {

namespace {

QRect toQRect(const ChartRect& r)
{
    // Built from a corner and a size, because QRect's two-corner constructor counts the right and
    // bottom pixels as inside and would come out one pixel larger.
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
        // A press position of -1 means no drag is under way, so a release without a recorded left
        // press moves nothing.
        if (e->button() != Qt::LeftButton || m_pressY < 0)
            return;
        // Qt keeps sending the mouse here while the button is held, so the release may lie outside
        // the bar: pressed at 1 and released at -20 gives -21, an upward drag.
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
    // Qt does not erase the background before paintEvent(), so the chart's drawing has to cover
    // the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    m_list = new TrackListWidget(control, this);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("TimePosBar"));
    m_slider->setTickPosition(QSlider::NoTicks);
    // The chart's drawing keeps out of the slider, which paints its own background.
    m_slider->setAutoFillBackground(true);
    m_slider->setRange(0, m_model.sliderMax());
    m_slider->setValue(0);
    // Qt emits actionTriggered once sliderPosition() holds the proposed position but before
    // value() changes, which gives the model the chance to overrule it.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) { onSliderAction(action); });
    // While the handle is dragged the model gets ThumbTrack through onSliderAction(); the release
    // adds the final ThumbPosition and then EndScroll, which closes the gesture.
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_model.scroll(ScrollCode::ThumbPosition, m_slider->sliderPosition());
        m_model.scroll(ScrollCode::EndScroll);
    });

    m_splitter = new SplitterBar(m_model, this);

    // Registered after the children are made, as the view callbacks use m_list and m_slider
    // without a null check. The call below then applies the model's initial visibility and layout.
    m_control.windowCreated(this);
    childWindowsChanged();
}

GraphCtlWidget::~GraphCtlWidget()
{
    // The control is told while the child widgets still exist; QWidget's destructor deletes them
    // after this body.
    m_control.windowDestroyed();
}

QWidget* GraphCtlWidget::splitterBar() const
{
    return m_splitter;
}

// Translates the slider's action into a scroll code, lets the model scroll, and takes the model's
// position back. With the slider at 10 and a single step of 1, SliderSingleStepAdd sends LineDown
// with 11; if the model then stays at 10, the slider is set back to 10.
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
    // The model's state is being copied in, so the slider's signals are held back and listeners do
    // not take it for user input.
    QSignalBlocker block(m_slider);
    // The range goes first because setValue() clamps to the current one: with an old maximum of
    // 100, a new position of 250 would end up as 100.
    m_slider->setRange(0, m_model.sliderMax());
    m_slider->setPageStep(m_model.sliderPage());
    m_slider->setValue(m_model.sliderPos());
}

void GraphCtlWidget::childWindowsChanged()
{
    // The list and the slider have their own view flags; the splitter has none here and just
    // follows the rectangle the model gives it.
    m_list->setVisible(m_model.viewList() != 0);
    m_slider->setVisible(m_model.viewTimePosBar() != 0);
    placeChildren();
    update();
}

void GraphCtlWidget::trackRowsChanged()
{
    m_list->rowsChanged();
}

void GraphCtlWidget::trackCellsChanged()
{
    m_list->cellsChanged();
}

void GraphCtlWidget::dropTargetChanged(bool enabled)
{
    setAcceptDrops(enabled);
}

void GraphCtlWidget::focusChart()
{
    // With the focus on the chart, Escape reaches keyPressEvent() below.
    setFocus(Qt::MouseFocusReason);
}

// ---- Mouse, keyboard and drops ----

void GraphCtlWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        QPoint p = e->position().toPoint();
        m_control.interaction().leftButtonDown(p.x(), p.y());
    }
    // Accepted for the other buttons too, since an ignored press would travel on to the parent
    // widget.
    e->accept();
}

void GraphCtlWidget::mouseMoveEvent(QMouseEvent* e)
{
    // This class leaves mouse tracking off, so Qt sends moves just while a button is held down.
    QPoint p = e->position().toPoint();
    m_control.interaction().mouseMove(p.x(), p.y());
    e->accept();
}

void GraphCtlWidget::mouseReleaseEvent(QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        m_control.interaction().leftButtonUp(p.x(), p.y());
    } else if (e->button() == Qt::RightButton) {
        // The context menu request follows the button's release, as the platform sends it.
        m_control.interaction().rightButtonUp(int16_t(p.x()), int16_t(p.y()));
        // The menu position is in screen coordinates, unlike the button calls, which use the
        // window's own.
        QPoint g = e->globalPosition().toPoint();
        m_control.interaction().graphContextMenu(g.x(), g.y());
    }
    e->accept();
}

void GraphCtlWidget::contextMenuEvent(QContextMenuEvent* e)
{
    // A mouse request is reported when the right button is released (above).
    if (e->reason() != QContextMenuEvent::Mouse)
        m_control.interaction().graphContextMenu(e->globalPos().x(), e->globalPos().y());
    // The mouse request is accepted as well, although nothing was reported for it, so that it does
    // not climb to the parent widget.
    e->accept();
}

void GraphCtlWidget::keyPressEvent(QKeyEvent* e)
{
    // 27 is the key code for Escape that the interaction expects. When keyDown() returns false the
    // key goes to QWidget, so that a surrounding window can still use it.
    if (e->key() == Qt::Key_Escape && m_control.interaction().keyDown(27)) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

namespace {

Qt::DropAction toDropAction(DropEffect effect)
{
    switch (effect) {
    case DropEffect::Copy: return Qt::CopyAction;
    case DropEffect::Move: return Qt::MoveAction;
    case DropEffect::Link: return Qt::LinkAction;
    case DropEffect::None: break;
    }
    return Qt::IgnoreAction;
}

void answer(QDropEvent* e, DropEffect effect)
{
    if (effect == DropEffect::None) {
        e->ignore();
        return;
    }
    // The chart's own choice of action is set and then accepted; acceptProposedAction() would
    // replace it with the one the drag source proposed.
    e->setDropAction(toDropAction(effect));
    e->accept();
}

} // namespace

void GraphCtlWidget::dragEnterEvent(QDragEnterEvent* e)
{
    // Ctrl and Shift are read on entry; the later dragOver() and drop() calls pass no modifiers.
    Qt::KeyboardModifiers mods = e->modifiers();
    DropEffect effect = m_control.interaction().dragEnter(e->mimeData()->hasText(), mods & Qt::ControlModifier,
                                                           mods & Qt::ShiftModifier);
    // The effect on entering only shapes the cursor; moving over the chart decides.
    if (effect == DropEffect::None)
        e->ignore();
    else
        answer(e, effect);
}

void GraphCtlWidget::dragMoveEvent(QDragMoveEvent* e)
{
    answer(e, m_control.interaction().dragOver());
}

void GraphCtlWidget::dropEvent(QDropEvent* e)
{
    bool hasText = e->mimeData()->hasText();
    QString t = hasText ? e->mimeData()->text() : QString();
    // size() counts UTF-16 units, so a letter followed by one emoji copies 3 units, and embedded
    // null characters are kept.
    std::u16string text(reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size()));
    answer(e, m_control.interaction().drop(hasText, text));
}

void GraphCtlWidget::placeChildren()
{
    m_list->setGeometry(toQRect(m_model.listRect()));
    m_slider->setGeometry(toQRect(m_model.sliderRect()));
    m_splitter->setGeometry(toQRect(m_model.splitterRect()));
}

void GraphCtlWidget::resizeEvent(QResizeEvent*)
{
    // The model must know the new size before placeChildren() reads the rectangles.
    m_model.resize(width(), height());
    placeChildren();
}

// Everything the window shows comes from the chart's drawing, on a canvas of this window.
void GraphCtlWidget::paintEvent(QPaintEvent*)
{
    QtCanvas canvas(this);
    ChartPaint paint = ChartRender::windowPaint(m_model);
    const ChartInteraction& mouse = m_control.interaction();
    // The selection rectangle is added to this paint's own settings while a selection is being
    // dragged, so nothing has to be undone in the model afterwards.
    if (mouse.selecting()) {
        ChartRect r = mouse.selectionRect();
        paint.selection = Rect{r.left, r.top, r.right, r.bottom};
    }
    ChartRender::paint(canvas, m_model, paint, m_frames);
}

// Fonts, palette or screen can change what the same drawing calls put on the window.
void GraphCtlWidget::changeEvent(QEvent* e)
{
    // Cleared for any kind of change event without sorting them out; the cost of a needless clear
    // is one full redraw.
    m_frames.clear();
    QWidget::changeEvent(e);
}

namespace {

class QtChartWindow final : public ChartWindow {
public:
    // The widget is made by this callback, with the parent that InPlaceWindow supplies. The
    // control is captured by reference, so it must outlive this object.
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
