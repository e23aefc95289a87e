// The simulated drive: its parameters and its oscilloscope, built from a definitions
// file. Every signal yields a deterministic waveform of its number (SimSampleWord), so a
// test can predict each captured sample. Time runs in real time scaled by a factor, or on
// a clock the caller supplies. Thread-safe (one internal mutex).
#pragma once

#include "device/DevValue.h"
#include "platform/sys/Status.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kym {
class COscDefFile;
}

namespace kym::sim {

// The Status code of a definitions file the drive cannot load.
inline constexpr int kSimDefsNotLoaded = 2;

// The 4-byte slot of `signal` (a signal number, negative for an address-defined one) of
// data type `type` at `tick` (units of the minimum sample time, counted from the start
// or the arming of the capture), before any float half swap.
uint32_t SimSampleWord(int signal, int type, int64_t tick);
// The slot decoded as the control decodes it (bit `bitPos` for type 6).
double SimSampleValue(int signal, int type, int64_t tick, int bitPos = 0);
// Size in bytes of a value of a target data type (1, 2 or 4).
int SimTypeSize(int type);

inline constexpr uint32_t kSimBufferBase = 0x20000000;
inline constexpr uint16_t kSimDefaultBufferMax = 32768;
inline constexpr uint32_t kSimDefaultMinSampleTime = 2500; // 0.1 µs units: 0.25 ms

class SimDrive {
public:
    using Clock = std::function<int64_t()>; // microseconds, monotonic

    SimDrive();

    // Loads parameters, identity and command numbers from a definitions file.
    // kSimDefsNotLoaded with the reason when the file cannot be opened.
    Status Load(const std::string& defsPath);
    void Load(const COscDefFile& defs);

    // Time runs `factor` times faster than real time (default 1).
    void SetSpeed(double factor);
    // The waveforms run on from capture to capture, as a real drive's signals do; by default
    // (for tests that know the values) every capture starts at the waveforms' time 0.
    void SetFreeRunning(bool on);
    void SetClock(Clock clock);

    // Protocol handlers; each answers a devproto error code (0 when done).
    uint8_t ReadPar(int16_t ipa, DevValue& out);
    uint8_t WritePar(int16_t ipa, const DevValue& value);
    uint8_t Packet(uint16_t cmd, const uint8_t* req, std::size_t reqLen, std::size_t replyLen,
                   std::vector<uint8_t>& reply);

    // For tests and tools.
    int Ipa(const std::string& command) const;      // the number serving a command, -1 none
    std::string FirmwareName() const;
    bool SwappedFloats() const;
    uint32_t ChannelAddress(int channel) const;     // channel 0..3
    std::vector<uint8_t> ChannelMemory(int channel); // samples × 4 bytes, time brought up to date
    bool CaptureComplete();

private:
    enum class Cmd {
        None, Scope, Rate, Trg, NumCh, AcqState, DimD, TypeD, AddrM, AddrD, TrgSrc, TrgLev, TrgSlope,
        TrgOffs, TrgArm, DimBufferMax, Sample, MinSampleTime, DataParam, TrgParam, TrgBit, TypeParam,
        TypeTrg, StartIdx, EndIdx, Session, FwName, FwVer1, FwVer2, MemId, AppId,
    };
    struct Param {
        Cmd cmd = Cmd::None;
        int channel = 0; // for the per-channel commands, 0..3
        DevValue value;
        bool readOnly = false;
    };
    struct Signal {
        int type = 5;
        int bitPos = 0;
    };
    enum class State { Idle, Running, Armed, Triggered, Done };
    struct Capture {
        std::array<int, 4> signal{};
        std::array<int, 4> type{};
        std::array<bool, 4> used{};
        int trgSignal = 0;
        int trgType = 5;
        int trgBit = 0;
        double trgLevel = 0.0;
        int trgSlope = 1;
        int trgOffset = 0;
        uint32_t period = 1; // ticks per sample
        uint32_t samples = 0;
        int64_t t0 = 0;      // µs at start or arming
        int64_t window = 0;  // sample index of the first slot of the captured window
        int64_t scanned = 0; // next sample index to test for the trigger
        int64_t base = 0;    // the waveforms' tick at sample index 0
    };

    void addCommand(const std::string& name, int ipa, Cmd cmd, int channel, uint16_t vt, bool readOnly,
                    const DevValue& initial);
    Param* find(int16_t ipa);
    Param* findCmd(Cmd cmd, int channel = 0);
    int64_t getInt(Cmd cmd, int channel = 0);
    void setInt(Cmd cmd, int channel, int64_t v);
    void startCapture(bool armed);
    void advance();
    void finish();
    uint32_t sampleLimit();
    int64_t nowUs() const;
    Signal signalInfo(int idx, int negativeSlot);
    DevValue readValue(const Param& p);
    bool SwappedFloatsLocked() const;

    mutable std::mutex m_mutex;
    std::map<int16_t, Param> m_params;
    std::map<std::string, int> m_commandIpa;
    std::map<int, Signal> m_signals;    // samplable records by number
    std::map<int, Signal> m_trgSignals; // records that can trigger, by number
    std::string m_fwName = "SIMD";
    double m_speed = 1.0;
    bool m_freeRunning = false;
    Clock m_clock;
    State m_state = State::Idle;
    Capture m_cap;
    std::array<std::vector<uint8_t>, 4> m_memory;
    uint32_t m_regionSize = 0;
};

} // namespace kym::sim
