/*
 * Runs the progress dialog by polling: each timer tick asks the memory reader for its progress and
 * passes it to the view, and the view's cancel button calls back to the reader. Window and view
 * come from the process services unless the caller hands them in, and either may be missing. The
 * reader is not owned and must outlive the dialog's ticks.
 */
#include "target/DlgAcqProgress.h"

#include "target/OscMemReader.h"

#include "platform/sys/Services.h"

#include <chrono>
namespace kym {

AcqProgressView::~AcqProgressView() = default;

void SetAcqProgressPlatform(AcqProgressPlatform platform) {
    ChangeProcessServices([&](ProcessServices& s) {
        s.progressWindow = std::move(platform.createWindow);
        s.progressView = std::move(platform.createView);
    });
}

AcqProgressPlatform GetAcqProgressPlatform() {
    ProcessServices s = InstalledProcessServices();
    return {std::move(s.progressWindow), std::move(s.progressView)};
}

CDlgAcqProgress::~CDlgAcqProgress() {
    if (m_window) m_window->killTimer(kAcqProgressTimer);
}

bool CDlgAcqProgress::Create() {
    const AcqProgressPlatform p = GetAcqProgressPlatform();
    return Create(p.createWindow ? p.createWindow(this) : nullptr, p.createView ? p.createView() : nullptr);
}

bool CDlgAcqProgress::Create(std::unique_ptr<MessageWindow> window, std::unique_ptr<AcqProgressView> view) {
    m_window = std::move(window);
    m_view = std::move(view);
    if (m_window) {
        // The handler is set before the timer starts, so the first tick has somewhere to go.
        m_window->setHandler(this);
        m_window->setTimer(kAcqProgressTimer, kAcqProgressPeriodMs);
    }
    if (m_view) m_view->Open(m_range, [this] { OnCancel(); });
    m_open = true;
    // False means no window and so no timer ticks; the view, if given, is open all the same.
    return m_window != nullptr;
}

void CDlgAcqProgress::OnCancel() {
    if (m_reader) m_reader->Cancel();
}

std::string AcqProgressRepeatNote(unsigned seconds, unsigned packet, unsigned packets) {
    if (seconds == 0) return {};
    return "No answer from the drive for " + std::to_string(seconds) + " s \u2014 asking again (packet " +
           std::to_string(packet) + " of " + std::to_string(packets) + ")";
}

void CDlgAcqProgress::onTimer(unsigned id) {
    if (id != kAcqProgressTimer || !m_reader) return;
    m_pos = m_reader->Progress();
    if (m_view) m_view->SetPos(m_pos);
    const COscMemReader::Repeating r = m_reader->RepeatingPacket();
    unsigned seconds = 0;
    // Packet 0 means none is being repeated; seconds then stays 0 and the note becomes empty.
    if (r.packet != 0)
        seconds = unsigned(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - r.since).count());
    std::string note = AcqProgressRepeatNote(seconds, r.packet, r.packets);
    // The text changes about once a second but ticks come every 200 ms, so roughly four in five
    // ticks skip the view.
    if (note != m_note) {
        m_note = std::move(note);
        if (m_view) m_view->SetNote(m_note);
    }
}

} // namespace kym
