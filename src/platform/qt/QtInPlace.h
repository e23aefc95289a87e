// In-place activation on Qt: InPlaceWindow keeps a control's widget for the control's side
// of IInPlaceControl; ControlContainer is the container widget that hosts any control;
// ContainerWindow is a top-level container (offscreen when there is no display).
// GUI thread only.
#pragma once

#include "platform/ui/InPlace.h"

#include <cstdint>
#include <span>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kym {

// For controls: creates, moves and destroys the control's widget as IInPlaceControl asks.
class InPlaceWindow {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    explicit InPlaceWindow(Factory factory) : m_factory(std::move(factory)) {}
    ~InPlaceWindow() { destroy(); }
    InPlaceWindow(const InPlaceWindow&) = delete;
    InPlaceWindow& operator=(const InPlaceWindow&) = delete;

    HRESULT create(WindowHandle parent, const Rect& rect);
    HRESULT window(WindowHandle* out) const;
    HRESULT setRect(const Rect& rect);
    HRESULT destroy();
    QWidget* widget() const { return m_widget.data(); }

private:
    Factory m_factory;
    QPointer<QWidget> m_widget;
};

// A widget that hosts one control filling it: keyboard focus given to the container goes
// to the control's window, resizes reach the control, and the control is told before the
// container goes.
class ControlContainer : public QWidget {
public:
    explicit ControlContainer(QWidget* parent = nullptr);
    ~ControlContainer() override;

    // Hosts `control` (a new reference is kept). E_NOINTERFACE when it cannot be
    // activated in place; what CreateControlWindow answers when that fails.
    HRESULT host(IUnknown* control);
    // Tells the control its window goes, and lets the control go.
    void release();

    IInPlaceControl* control() const { return m_control.get(); }
    // The hosted control's state as bytes (its stream persistence, Persist.h) and back.
    // E_UNEXPECTED with no control hosted, E_NOINTERFACE when it keeps no state.
    HRESULT saveState(std::vector<std::uint8_t>* bytes, bool clearDirty = true) const;
    HRESULT loadState(std::span<const std::uint8_t> bytes) const;
    QWidget* controlWidget() const { return m_controlWidget.data(); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    ComPtr<IInPlaceControl> m_control;
    QPointer<QWidget> m_controlWidget;
};

// A top-level window holding a ControlContainer of the given client size.
class ContainerWindow : public ControlContainer {
public:
    ContainerWindow(int width, int height, const QString& title = QStringLiteral("Kymoris"));
};

} // namespace kym
