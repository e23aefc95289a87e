/*
 * A click on the button runs Pick, which builds a popup on the stack and waits in its Exec on a
 * nested event loop. Swatch clicks, Escape, an outside press and the colour dialog all end in
 * Finish, which stores the result and quits that loop; Pick then updates the colour and calls the
 * callback. m_inOther separates a hide made by the popup's own code from one that means Cancel, so
 * it must be set before such a hide.
 */
#include "dialogs/qt/ColorButton.h"

#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtUiServices.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>

namespace kym {
namespace {

// A swatch: its table colour over the whole item, nothing else.
class SwatchButton : public QAbstractButton {
public:
    // Keeps the index, not the colour: the shared table is read at each paint, so a changed table
    // entry shows at the next repaint.
    SwatchButton(int k, QWidget* parent) : QAbstractButton(parent), m_k(k) { setFocusPolicy(Qt::NoFocus); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), toQColor(ColorTable::Shared().Color(m_k)));
    }

private:
    int m_k;
};

// Passes width and height because QRect's own right and bottom edges are inclusive.
QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

} // namespace

ColorButton::ColorButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { Pick(); });
}

void ColorButton::SetColor(COLORREF c)
{
    // Drops the top byte: 0x02112233 is kept as 0x112233.
    m_color = c & 0xFFFFFFu;
    update();
}

void ColorButton::paintEvent(QPaintEvent*)
{
    QtCanvas canvas(this);
    ColorButtonState state;
    state.pressed = isDown();
    state.disabled = !isEnabled();
    state.focused = hasFocus();
    DrawColorButton(canvas, {0, 0, width(), height()}, m_color, state);
}

void ColorButton::Pick()
{
    ColorPopup popup(this);
    m_popup = &popup;
    const std::optional<int> chosen = popup.Exec();
    // Cleared before the callback runs, so OpenPopup() already returns null there and Color()
    // gives the new colour.
    m_popup = nullptr;
    if (!chosen)
        return;
    SetColor(ColorTable::Shared().Color(*chosen));
    if (m_onPicked)
        m_onPicked();
}

ColorPopup::ColorPopup(QWidget* owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), m_owner(owner)
{
    // The popup lives on Pick's stack, so Qt must not delete it on close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Dialog units of the dialog font, as the platform measures them.
    const QFontMetrics fm(font());
    // Average width of the 52 letters, rounded to the nearest pixel: an advance of 350 gives 13,
    // then 14 / 2 = 7.
    const int charWidth = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int charHeight = fm.height();
    for (int k = 0; k < kSwatchCount; ++k) {
        auto* swatch = new SwatchButton(k, this);
        swatch->setGeometry(ToQRect(DluToPixels(SwatchRectDlu(k), charWidth, charHeight)));
        connect(swatch, &QAbstractButton::clicked, this, [this, k] {
            m_model.ChooseSwatch(k);
            Finish(k);
        });
        m_swatches.push_back(swatch);
    }
    m_other = new QPushButton("Other...", this);
    m_other->setGeometry(ToQRect(DluToPixels(kOtherRectDlu, charWidth, charHeight)));
    connect(m_other, &QPushButton::clicked, this, [this] { OnOther(); });
    const Rect size = DluToPixels({0, 0, kPopupSizeDlu.cx, kPopupSizeDlu.cy}, charWidth, charHeight);
    setFixedSize(size.width(), size.height());
}

ColorPopup::~ColorPopup() = default;

std::optional<int> ColorPopup::Exec()
{
    // On a screen starting at x = 1920, a button at 2000 is placed as if at 80, and 1920 is added
    // again before the move.
    const QPoint topLeft = m_owner->mapToGlobal(QPoint(0, 0));
    QScreen* screen = m_owner->screen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
    // The placement works in the screen's own coordinates.
    const Rect button{topLeft.x() - area.x(), topLeft.y() - area.y(), topLeft.x() - area.x() + m_owner->width(),
                      topLeft.y() - area.y() + m_owner->height()};
    const Point p = PlaceColorPopup(button, {width(), height()}, {area.width(), area.height()});
    move(p.x + area.x(), p.y + area.y());

    QEventLoop loop;
    // Set before show(), because hideEvent ignores a hide while there is no loop to end.
    m_loop = &loop;
    m_result.reset();
    show();
    loop.exec();
    m_loop = nullptr;
    return m_result;
}

// If OnOther has already hidden the popup, this just stores the result and quits the loop.
void ColorPopup::Finish(std::optional<int> result)
{
    m_result = result;
    if (isVisible()) {
        m_inOther = true; // hiding here ends the popup with this result, not with Cancel
        hide();
        m_inOther = false;
    }
    if (m_loop)
        m_loop->quit();
}

void ColorPopup::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // A press outside the popup closes it: Cancel.
    if (!m_inOther && m_loop)
        Finish(std::nullopt);
}

void ColorPopup::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        Finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(e);
}

void ColorPopup::mouseReleaseEvent(QMouseEvent* e)
{
    // A press that began on the owner button and ends over a swatch chooses it.
    QWidget* child = childAt(e->position().toPoint());
    if (auto* button = qobject_cast<QAbstractButton*>(child)) {
        // click() emits clicked, so the swatch's or the "Other..." button's normal handler runs.
        button->click();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void ColorPopup::OnOther()
{
    // The colour dialog takes the mouse; the popup waits hidden and comes back on Cancel.
    m_inOther = true;
    hide();
    // Exec's loop keeps waiting during this call. The owner's window is the dialog's parent, since
    // the popup is hidden.
    const bool chosen = m_model.ChooseOther(uiServices(), qtWindow(m_owner));
    m_inOther = false;
    if (chosen) {
        Finish(m_model.ChosenIndex());
        return;
    }
    show();
}

} // namespace kym
