// The updating notice on Qt: a small modeless dialog with one line of text, centred on the
// control's window. RegisterUpdatingTargetWidget makes CDlgUpdatingTarget show it.
// GUI thread only.
#pragma once

#include "control/DlgUpdatingTarget.h"

#include <QDialog>
#include <QPointer>

class QLabel;

namespace kym {

class DlgUpdatingTargetWidget : public QDialog {
public:
    DlgUpdatingTargetWidget(const QString& text, QWidget* owner);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label = nullptr;
};

// The view CDlgUpdatingTarget drives: Open returns with the notice on screen and drawn (the
// update after it blocks the event loop); the dialog is deleted when the notice closes.
class QtUpdatingTargetView : public UpdatingTargetView {
public:
    ~QtUpdatingTargetView() override { Close(); }
    void Open(WindowHandle owner, const std::string& text) override;
    void Close() override;
    DlgUpdatingTargetWidget* dialog() const { return m_dialog.data(); }

private:
    QPointer<DlgUpdatingTargetWidget> m_dialog;
};

void RegisterUpdatingTargetWidget();
// The notice's Qt view (what RegisterUpdatingTargetWidget installs).
UpdatingTargetViewFactory QtUpdatingTargetViewFactory();

} // namespace kym
