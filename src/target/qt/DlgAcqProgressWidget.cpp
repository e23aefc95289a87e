/*
 * Builds and drives a small modeless progress dialog. The constructor lays out the widgets and
 * fixes the window's size; Open then stores the cancel callback, resets the bar and shows the
 * window, and SetPos and SetNote update what it shows. The Cancel button and reject both end in
 * the stored callback, and neither hides the dialog.
 */
#include "target/qt/DlgAcqProgressWidget.h"

#include "platform/qt/QtMessageWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kym {

namespace {

// Dialog units of the dialog's font: a quarter of the average character width across, an
// eighth of the character height down.
QSize dialogUnits(const QFont& font, int x, int y) {
    const QFontMetrics fm(font);
    const int avg = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    // Multiplies before dividing, so the integer division drops less: with an average width of 7,
    // 186 units give 1302 / 4 = 325, not 186.
    return {x * avg / 4, y * fm.height() / 8};
}

} // namespace

DlgAcqProgressWidget::DlgAcqProgressWidget()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QString::number(kDlgAcqProgressTemplate));
    setModal(false);
    auto* text = new QLabel(QString::fromLatin1(kAcqProgressText), this);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QString::number(kIdcAcqProgressBar));
    m_bar->setRange(0, int(kAcqProgressDefaultRange));
    m_bar->setValue(0);
    m_cancelButton = new QPushButton(QString::fromLatin1(kAcqProgressCancelText), this);
    m_cancelButton->setObjectName(QString::number(kIdcAcqProgressCancel));
    m_note = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_note);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);
    // Wide enough for the note of a failing packet, which appears under the text.
    m_note->setText(QString::fromUtf8(AcqProgressRepeatNote(999, 9999, 9999)));
    const QSize noted = layout->sizeHint();
    m_note->clear();
    m_note->hide();
    // Uses the larger of the two sizes in each direction, so a note shown later does not need a
    // resize.
    setFixedSize(dialogUnits(font(), 186, 62).expandedTo(noted));
    // Reads m_cancel at the click, so the callback of the latest Open is the one called; before
    // the first Open it is empty.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_cancel) m_cancel();
    });
}

void DlgAcqProgressWidget::Open(unsigned range, std::function<void()> cancel) {
    m_cancel = std::move(cancel);
    // A range of 0 would make the bar a busy indicator; it shows empty instead.
    m_bar->setRange(0, range == 0 ? 1 : int(std::min<unsigned>(range, INT32_MAX)));
    m_bar->setValue(0);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = rect();
        // Centres within the available area, which leaves out task bars and docks.
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    show();
}

// QProgressBar ignores a value outside its range, so a position past the end is cut to the
// maximum: 250 of 200 shows 200.
void DlgAcqProgressWidget::SetPos(unsigned pos) { m_bar->setValue(int(std::min<unsigned>(pos, unsigned(m_bar->maximum())))); }

void DlgAcqProgressWidget::SetNote(const std::string& note) {
    m_note->setText(QString::fromUtf8(note));
    m_note->setVisible(!note.empty());
}

// Does not call QDialog::reject, which would hide the dialog.
void DlgAcqProgressWidget::reject() {
    if (m_cancel) m_cancel();
}

AcqProgressPlatform QtAcqProgressPlatform() {
    // Each call makes a new object, which the caller owns.
    return {[](MessageHandler* handler) { return std::unique_ptr<MessageWindow>(std::make_unique<QtMessageWindow>(handler)); },
            [] { return std::unique_ptr<AcqProgressView>(std::make_unique<DlgAcqProgressWidget>()); }};
}

void InstallQtAcqProgress() { SetAcqProgressPlatform(QtAcqProgressPlatform()); }

} // namespace kym
