// The read-out's progress dialog as a Qt widget: modeless, without parent or title, the
// text "Data acquisition in progress", a progress bar and a "Cancel" button, centred on
// the screen; 186 × 62 dialog units. It only shows what CDlgAcqProgress tells it.
// GUI thread only.
#pragma once

#include "target/DlgAcqProgress.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kym {

class DlgAcqProgressWidget : public QDialog, public AcqProgressView {
public:
    DlgAcqProgressWidget();

    void Open(unsigned range, std::function<void()> cancel) override;
    void SetPos(unsigned pos) override;
    void SetNote(const std::string& note) override;

    QProgressBar* bar() const { return m_bar; }
    QLabel* note() const { return m_note; }
    QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    // Escape and closing the window do what "Cancel" does; the dialog stays until the
    // read-out has stopped.
    void reject() override;

private:
    QProgressBar* m_bar = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::function<void()> m_cancel;
};

// Makes the Qt widget and a Qt message window the progress dialog's platform.
void InstallQtAcqProgress();
// The Qt window and view of the progress dialog (what InstallQtAcqProgress installs).
AcqProgressPlatform QtAcqProgressPlatform();

} // namespace kym
