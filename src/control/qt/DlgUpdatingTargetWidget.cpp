#include "control/qt/DlgUpdatingTargetWidget.h"

#include "platform/qt/QtUiServices.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace kym {
namespace {

// Qt maps and paints a window only from its event loop, which the update that follows the
// notice keeps busy until it ends: let the window system show the notice and draw it now.
// User input waits; the wait for the window to appear is bounded.
void drawBeforeReturning(QWidget* widget)
{
    QPointer<QWidget> shown(widget);
    QWindow* window = widget->windowHandle();
    if (window && !window->isExposed()) {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(500);
        while (shown && !window->isExposed() && deadline.isActive())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    if (!shown)
        return;
    shown->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

DlgUpdatingTargetWidget::DlgUpdatingTargetWidget(const QString& text, QWidget* owner)
    : QDialog(owner ? owner->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("DlgUpdatingTarget"));
    setModal(false);
    // No title bar: a raised panel says it is a window of its own.
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    outer->addWidget(panel);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(24, 16, 24, 16);
    m_label = new QLabel(text, panel);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    adjustSize();
    // Centred on the control, or on the screen without one.
    const QRect area = owner ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size())
                             : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    move(area.center() - rect().center());
}

void QtUpdatingTargetView::Open(WindowHandle owner, const std::string& text)
{
    Close();
    m_dialog = new DlgUpdatingTargetWidget(QString::fromUtf8(text.data(), qsizetype(text.size())), toWidget(owner));
    m_dialog->show();
    drawBeforeReturning(m_dialog);
}

void QtUpdatingTargetView::Close()
{
    delete m_dialog.data();
}

UpdatingTargetViewFactory QtUpdatingTargetViewFactory()
{
    return [] { return std::make_unique<QtUpdatingTargetView>(); };
}

void RegisterUpdatingTargetWidget()
{
    SetUpdatingTargetViewFactory(QtUpdatingTargetViewFactory());
}

} // namespace kym
