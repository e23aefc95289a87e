/*
 * Links a memory reader to a progress display through a periodic timer. Create takes a window and
 * a view, either of which may be absent; each tick copies the reader's progress to the view, and
 * the view's cancel callback goes back to the reader. The platform factories are shared state
 * behind a mutex.
 */
#include "target/DlgAcqProgress.h"

#include "target/OscMemReader.h"

#include <mutex>

namespace kym {

namespace {

std::mutex g_platformMutex;
AcqProgressPlatform g_platform;

} // namespace

AcqProgressView::~AcqProgressView() = default;

void SetAcqProgressPlatform(AcqProgressPlatform platform) {
    std::lock_guard lock(g_platformMutex);
    g_platform = std::move(platform);
}

AcqProgressPlatform GetAcqProgressPlatform() {
    std::lock_guard lock(g_platformMutex);
    // Returns a copy, so the factories run after the lock is released.
    return g_platform;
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
        m_window->setHandler(this);
        m_window->setTimer(kAcqProgressTimer, kAcqProgressPeriodMs);
    }
    if (m_view) m_view->Open(m_range, [this] { OnCancel(); });
    m_open = true;
    // False means no timer runs; a view, if given, is open all the same.
    return m_window != nullptr;
}

void CDlgAcqProgress::OnCancel() {
    if (m_reader) m_reader->Cancel();
}

void CDlgAcqProgress::onTimer(unsigned id) {
    if (id != kAcqProgressTimer || !m_reader) return;
    m_pos = m_reader->Progress();
    if (m_view) m_view->SetPos(m_pos);
}

} // namespace kym
