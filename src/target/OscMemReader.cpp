/*
 * Reads one channel after another out of target memory into the acquisition's buffers, on a worker
 * thread and in requests of at most 200 bytes. Start leads to run(), which calls Run and then
 * posts the end message. Run waits in pause() before each request and repeats a failed one until
 * it succeeds, the run is cancelled or linkGone() reports a lost link. Its counters and status are
 * atomics, so another thread can read them meanwhile.
 */
#include "target/OscMemReader.h"

#include "acq/AcqData.h"
#include "device/DevComm.h"
#include "target/OscMng.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

namespace kym {

CWorkerThread::~CWorkerThread() { join(); }

bool CWorkerThread::Start() { return start(m_priority >= kAboveNormalPriority); }

void CWorkerThread::SetNotifyWindow(MessagePoster window) {
    std::lock_guard lock(m_notifyMutex);
    m_notifyWindow = std::move(window);
}

void CWorkerThread::run() {
    Run();
    // The poster is fetched after Run, so a window set during the run is still told. It is copied
    // under the lock and used outside it, so SetNotifyWindow never waits for the post.
    MessagePoster window;
    {
        std::lock_guard lock(m_notifyMutex);
        window = m_notifyWindow;
    }
    if (window) window.postMessage(m_notifyMessage, 0, 0);
}

// Address 0x20001234 with count 200 gives the bytes 02 34 12 00 20 C8 00.
MemReadRequest::MemReadRequest(uint32_t address, uint16_t count) {
    bytes[0] = kMemReadRequestTag;
    for (int k = 0; k < 4; ++k) bytes[1 + k] = uint8_t(address >> (8 * k));
    bytes[5] = uint8_t(count);
    bytes[6] = uint8_t(count >> 8);
}

COscMemReader::COscMemReader() : CWorkerThread(kMemReadDoneMessage, kAboveNormalPriority) {}

// The thread reads members of this class until it ends.
COscMemReader::~COscMemReader() { Wait(); }

void COscMemReader::Cancel() {
    {
        // Setting the flag under the mutex keeps pause() from testing it, missing the notification
        // and then sleeping its full delay.
        std::lock_guard lock(m_pauseMutex);
        m_cancel.store(true, std::memory_order_release);
    }
    m_pauseCv.notify_all();
}

bool COscMemReader::pause() {
    std::unique_lock lock(m_pauseMutex);
    // The predicate absorbs spurious wake-ups and returns at once when the cancel came before the
    // wait.
    m_pauseCv.wait_for(lock, std::chrono::milliseconds(m_delayMs), [this] { return IsCancelled(); });
    return !IsCancelled();
}

bool COscMemReader::linkGone() {
    std::lock_guard lock(m_document->LinkLock());
    // Without a link there is no error to read: the answer is false and Run goes on repeating.
    const CDevComm* link = m_document->DevComm();
    if (!link || link->GetError() != DevError::LinkLost)
        return false;
    m_linkError = link->GetErrorText();
    return true;
}

COscMemReader::Repeating COscMemReader::RepeatingPacket() const {
    Repeating r;
    // The acquire load pairs with the release store in Run, which follows the increment of
    // m_packetNo, so a non-zero time comes with the number of the failing packet or a later one.
    const int64_t ns = m_failingSinceNs.load(std::memory_order_acquire);
    if (ns == 0)
        return r;
    r.since = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ns));
    r.packet = m_packetNo.load(std::memory_order_relaxed);
    r.packets = m_packetCount.load(std::memory_order_relaxed);
    return r;
}

namespace {

bool badAddress(uint32_t address) { return address == 0 || address == 0xFFFFFFFFu; }

// Target memory is little-endian; a slot keeps its bytes' value on any host.
void storeBytes(std::vector<uint32_t>& slots, std::size_t offset, const uint8_t* data, std::size_t n) {
    std::memcpy(reinterpret_cast<uint8_t*>(slots.data()) + offset, data, n);
    // Swapping works on whole slots, so offset and n must be multiples of 4, as Run's are: offset
    // 200 with n 200 covers slots 50 to 99.
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = offset / 4; i < (offset + n) / 4; ++i) slots[i] = __builtin_bswap32(slots[i]);
    }
}

} // namespace

void COscMemReader::Run() {
    m_status.store(kStatusDone, std::memory_order_release);
    if (!m_acquisition || !m_document) {
        m_status.store(kStatusNoData, std::memory_order_release);
        return;
    }
    m_progress.store(0, std::memory_order_relaxed);
    const std::size_t total = std::size_t(m_samples) * 4;
    // Rounded up: 1024 samples are 4096 bytes, which take 21 packets, the last with 96 bytes.
    const auto perChannel = uint32_t((total + kMemPacketBytes - 1) / kMemPacketBytes);
    m_packetCount.store(perChannel * uint32_t(m_acquisition->ChannelCount()), std::memory_order_relaxed);
    for (int c = 0; c < m_acquisition->ChannelCount(); ++c) {
        ChannelBuffer& ch = *m_acquisition->Channel(c);
        if (badAddress(ch.memAddress)) {
            pause();
            // A skipped channel counts as read in full, so progress can still reach samples times
            // channels. The status stays at kStatusNoAddress even when later channels succeed,
            // unless a cancel or lost link replaces it.
            m_progress.fetch_add(m_samples, std::memory_order_relaxed);
            m_status.store(kStatusNoAddress, std::memory_order_release);
            continue;
        }
        // The buffers were sized from the same set-up; never write past what one holds.
        const std::size_t limit = std::min(total, ch.samples.size() * 4);
        for (std::size_t offset = 0; offset < limit;) {
            if (!pause()) {
                m_status.store(kStatusCancelled, std::memory_order_release);
                return;
            }
            const auto n = uint16_t(std::min<std::size_t>(limit - offset, kMemPacketBytes));
            const MemReadRequest req(ch.memAddress + uint32_t(offset), n);
            m_packetNo.fetch_add(1, std::memory_order_relaxed);
            // A packet failing on a working link is sent again, after the same pause as a
            // new one, until it comes or the run is cancelled. A link that has gone would
            // fail every repeat at once: the run ends with its reason.
            while (!m_document->SendPacket(short(m_memReadCommand), req.bytes, sizeof req.bytes, m_reply, n + 1)) {
                if (linkGone()) {
                    m_failingSinceNs.store(0, std::memory_order_release);
                    m_status.store(kStatusLinkLost, std::memory_order_release);
                    return;
                }
                // Only the first failure sets the time, so it spans all repeats of this packet.
                if (m_failingSinceNs.load(std::memory_order_relaxed) == 0)
                    m_failingSinceNs.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                           std::memory_order_release);
                if (IsCancelled() || !pause()) {
                    m_status.store(kStatusCancelledRepeat, std::memory_order_release);
                    return;
                }
                m_repeats.fetch_add(1, std::memory_order_relaxed);
            }
            m_failingSinceNs.store(0, std::memory_order_release);
            m_packets.fetch_add(1, std::memory_order_relaxed);
            storeBytes(ch.samples, offset, m_reply, n);
            offset += n;
            // Progress counts samples, not bytes: a full packet adds 50.
            m_progress.fetch_add(n / 4, std::memory_order_relaxed);
        }
    }
}

} // namespace kym
