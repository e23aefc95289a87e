/*
 * Draws one centred, underlined text and tracks whether the pointer is over it; painting and hit
 * test share linkFont, so both work with the same text width.
 */
#include "host/LinkStatic.h"

#include <QMouseEvent>
#include <QPainter>

namespace kym {

CLinkStatic::CLinkStatic(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unseen.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CLinkStatic::setText(const QString& text)
{
    m_text = text;
    update();
}

QFont CLinkStatic::linkFont() const
{
    QFont f = parentWidget() ? parentWidget()->font() : font();
    f.setUnderline(true);
    return f;
}

QRect CLinkStatic::textBand() const
{
    const int w = QFontMetrics(linkFont()).horizontalAdvance(m_text);
    // A text 60 pixels wide in a 200-pixel control gives x = 70 and a band from 70 to 129.
    return QRect((width() - w) / 2, 0, w, height());
}

void CLinkStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(linkFont());
    p.setPen(m_hover ? QColor(255, 0, 0) : QColor(0, 0, 255));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

void CLinkStatic::mouseMoveEvent(QMouseEvent* e)
{
    const bool over = textBand().contains(e->position().toPoint());
    if (over != m_hover) {
        m_hover = over;
        update();
    }
}

void CLinkStatic::leaveEvent(QEvent*)
{
    if (m_hover) {
        m_hover = false;
        update();
    }
}

} // namespace kym
