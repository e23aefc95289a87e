// The "SIM:" transport: a simulated drive running in-process behind a ByteLink, the
// built-in demo target. Configuration "SIM:[FILE.osc][,speed=F][,node=N][,drop=S]
// [,corrupt=S][,delay=MS][,disconnect=N][,error-ipa=N]". Thread-safe registration; each
// link is used by one thread at a time.
#pragma once

#include "device/ByteLink.h"
#include "sim/SimServer.h"
#include "platform/sys/Status.h"

#include <chrono>
#include <deque>
#include <memory>
#include <string>

namespace kym::sim {

// The Status code of an unknown or bad simulator option.
inline constexpr int kSimBadOption = 1;

struct SimOptions {
    std::string defsPath; // empty: the drive with the built-in command numbers only
    double speed = 1.0;
    uint8_t node = 0;
    SimFaults faults;

    // Reads "FILE,speed=F,..."; kSimBadOption with the reason on an unknown or bad option
    // (`out` then stays as it was).
    static Status Parse(const std::string& text, SimOptions& out);
};

class SimLink : public ByteLink {
public:
    SimLink(std::shared_ptr<SimDrive> drive, uint8_t node, SimFaults faults);

    bool write(const uint8_t* data, std::size_t size, int timeoutMs) override;
    long read(uint8_t* data, std::size_t size, int timeoutMs) override;
    void discardInput() override;
    bool isOpen() const override { return !m_closed; }
    std::string lastError() const override { return m_closed ? "the simulated drive disconnected" : ""; }


private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point release;
        std::vector<uint8_t> bytes;
        std::size_t pos = 0;
    };

    std::shared_ptr<SimDrive> m_drive;
    SimServer m_server;
    std::deque<Pending> m_pending;
    bool m_closed = false;
};

// Registers the "SIM" scheme with the device library; `defaultDefsPath` is the drive used
// when the configuration names no file ("Vexo:0,1000#SIM:").
void RegisterSimTransport(const std::string& defaultDefsPath);

} // namespace kym::sim
