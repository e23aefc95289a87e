// CLinkStatic: a text drawn like a hyperlink: underlined, blue, red while the pointer is
// over the text itself (the band of the text's width centred in the control). A click
// does nothing. GUI thread only.
#pragma once

#include <QWidget>

namespace kym {

class CLinkStatic : public QWidget {
public:
    explicit CLinkStatic(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    bool hovered() const { return m_hover; }
    // The band of the control's width in which the pointer counts as over the text.
    QRect textBand() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    QFont linkFont() const;

    QString m_text;
    bool m_hover = false;
};

} // namespace kym
