// The memory reader of a run: a worker thread that reads every channel's sample buffer out
// of target memory, packet by packet, into the current acquisition's channel buffers, and
// then posts its end message to the control's window without waiting.
// Threading: the control's thread creates, starts, cancels and deletes the reader; Run works
// on its own thread and touches only the channel buffers, its own counters and the link
// (through the document, under its lock). Progress, status and cancel are atomic.
#pragma once

#include "platform/sys/SysServices.h"
#include "platform/ui/MessageWindow.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace kym {

class AcquisitionRecord;
class COscDocIntf;

// Base of the control's worker threads: the thread exists from construction and runs from
// Start; when Run returns, the notify message goes to the notify window (if any) without
// waiting, then the thread counts as no longer running.
class CWorkerThread : protected WorkerThread {
public:
    enum Priority : int { kNormalPriority = 0, kAboveNormalPriority = 1 };

    explicit CWorkerThread(uint32_t notifyMessage, int priority = kNormalPriority)
        : m_notifyMessage(notifyMessage), m_priority(priority) {}
    ~CWorkerThread() override;

    virtual bool Start();
    bool IsRunning() const { return isRunning(); }
    // Waits for the thread procedure to end (no-op when it never started).
    void Wait() { join(); }

    // The window told of the end; an empty poster tells no one. Any thread.
    void SetNotifyWindow(MessagePoster window);
    uint32_t NotifyMessage() const { return m_notifyMessage; }
    int Priority() const { return m_priority; }

protected:
    // The work; empty in the base.
    virtual void Run() {}

private:
    void run() final;

    const uint32_t m_notifyMessage;
    const int m_priority;
    std::mutex m_notifyMutex;
    MessagePoster m_notifyWindow;
};

inline constexpr uint32_t kMemReadDoneMessage = WM_USER + 1; // 0x0401
inline constexpr uint32_t kMemPacketBytes = 200;
inline constexpr uint8_t kMemReadRequestTag = 2;
inline constexpr uint32_t kDefaultMemReadDelayMs = 50;

// The 7-byte memory-read request: tag 2, address and byte count, little-endian.
struct MemReadRequest {
    uint8_t bytes[7];
    MemReadRequest(uint32_t address, uint16_t count);
};

class COscMemReader : public CWorkerThread {
public:
    enum Status : int32_t {
        kStatusDone = 0,
        kStatusCancelled = 2,        // cancelled before a packet
        kStatusCancelledRepeat = 3,  // cancelled while a failing packet was being repeated
        kStatusNoData = 4,           // no channel list or no document
        kStatusNoAddress = 5,        // a channel had no memory address
        kStatusLinkLost = 6,         // the link reported itself gone (LinkError says why)
    };

    COscMemReader();
    ~COscMemReader() override;

    // Set before Start.
    void SetChannels(AcquisitionRecord* acquisition) { m_acquisition = acquisition; }
    AcquisitionRecord* Channels() const { return m_acquisition; }
    void SetDocument(COscDocIntf* document) { m_document = document; }
    void SetSamples(uint16_t samples) { m_samples = samples; }
    void SetMemReadCommand(uint16_t command) { m_memReadCommand = command; }
    void SetDelay(uint32_t ms) { m_delayMs = ms; }

    // Ends the run at the next pause or after the packet on the wire. Any thread.
    void Cancel();
    bool IsCancelled() const { return m_cancel.load(std::memory_order_acquire); }

    uint32_t Progress() const { return m_progress.load(std::memory_order_relaxed); }
    int32_t GetStatus() const { return m_status.load(std::memory_order_acquire); }
    uint32_t Delay() const { return m_delayMs; }
    uint16_t Samples() const { return m_samples; }
    uint16_t MemReadCommand() const { return m_memReadCommand; }
    // Packets sent again after a failure, and packets that came back, so far.
    uint32_t Repeats() const { return m_repeats.load(std::memory_order_relaxed); }
    uint32_t Packets() const { return m_packets.load(std::memory_order_relaxed); }
    // While the packet on the wire keeps failing: since when (steady clock), and which one
    // it is (1-based) of how many the run takes. Zero time while packets come. Any thread.
    struct Repeating {
        std::chrono::steady_clock::time_point since{};
        uint32_t packet = 0;
        uint32_t packets = 0;
    };
    Repeating RepeatingPacket() const;
    // The link's reason when the status is kStatusLinkLost; read once the thread has ended.
    const std::string& LinkError() const { return m_linkError; }

protected:
    void Run() override;

private:
    // Waits the delay; false when cancelled meanwhile (or before).
    bool pause();
    // True when the link says it has gone (nothing more will pass); keeps its reason.
    bool linkGone();

    AcquisitionRecord* m_acquisition = nullptr;
    COscDocIntf* m_document = nullptr;
    uint16_t m_samples = 0;
    uint16_t m_memReadCommand = 512;
    uint32_t m_delayMs = kDefaultMemReadDelayMs;
    std::atomic<uint32_t> m_progress{0};
    std::atomic<int32_t> m_status{kStatusDone};
    std::atomic<bool> m_cancel{false};
    std::atomic<uint32_t> m_repeats{0};
    std::atomic<uint32_t> m_packets{0};
    std::atomic<int64_t> m_failingSinceNs{0}; // steady clock; 0 while packets come
    std::atomic<uint32_t> m_packetNo{0};
    std::atomic<uint32_t> m_packetCount{0};
    std::string m_linkError;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseCv;
    uint8_t m_reply[kMemPacketBytes + 8] = {};
};

} // namespace kym
