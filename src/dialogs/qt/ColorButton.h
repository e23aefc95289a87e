// The colour picker's widgets: ColorButton, an owner-drawn push button showing the
// current colour beside a drop-down arrow, and ColorPopup, the borderless popup with the
// process's swatch table and "Other...". Drawing and choices are the logic's
// (dialogs/ColorPicker); these only adapt Qt's events. GUI thread only.
#pragma once

#include "dialogs/ColorPicker.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QEventLoop;
class QPushButton;

namespace kym {

class ColorButton : public QAbstractButton {
public:
    explicit ColorButton(QWidget* parent = nullptr);

    COLORREF Color() const { return m_color; }
    void SetColor(COLORREF c);
    // Called after the user picked a colour in the popup (not on Cancel); read Color().
    void SetOnColorPicked(std::function<void()> f) { m_onPicked = std::move(f); }

    // The popup while it is open (tests and screenshots), else null.
    class ColorPopup* OpenPopup() const { return m_popup; }

    QSize sizeHint() const override { return {60, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Pick();

    COLORREF m_color = RGB(255, 255, 255);
    std::function<void()> m_onPicked;
    ColorPopup* m_popup = nullptr;
};

class ColorPopup : public QWidget {
public:
    explicit ColorPopup(QWidget* owner);
    ~ColorPopup() override;

    // Shows the popup below (or above) the owner and waits: the chosen swatch, or none.
    std::optional<int> Exec();

    QAbstractButton* Swatch(int k) const { return m_swatches[std::size_t(k)]; }
    QPushButton* OtherButton() const { return m_other; }

protected:
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Finish(std::optional<int> result);
    void OnOther();

    QWidget* m_owner;
    ColorPopupModel m_model;
    std::vector<QAbstractButton*> m_swatches;
    QPushButton* m_other = nullptr;
    QEventLoop* m_loop = nullptr;
    std::optional<int> m_result;
    bool m_inOther = false;
};

} // namespace kym
