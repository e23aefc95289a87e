/*
 * Simulates a drive that records signals, entirely in software. Load builds the parameter and
 * signal tables, WritePar changes settings, and a non-zero write to the start or arm command
 * freezes those settings into m_cap. No thread runs in the background: reads call advance, which
 * works out from the clock how many samples would exist by now and moves m_state on. When the
 * window is full, finish computes the samples and fills m_memory, which Packet and ChannelMemory
 * hand out. Samples depend only on signal, type and tick, so they can be computed late and
 * repeated exactly. The shared state is guarded by m_mutex; the private helpers expect the caller
 * to hold it.
 */
#include "sim/SimDrive.h"

#include "defs/OscDefFile.h"
#include "defs/OscDefRecords.h"
#include "device/DevProtocol.h"
#include "platform/sys/AsciiCase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kym::sim {

namespace {

namespace proto = devproto;
constexpr double kTwoPi = 6.283185307179586;
// The longest stretch of samples tested for a trigger per request, so a trigger that
// never comes cannot stall the drive.
constexpr int64_t kMaxScanPerStep = 4'000'000;

// Scrambles the bits so that neighbouring inputs give unrelated outputs. Unsigned arithmetic wraps
// by definition, and the same input gives the same result, so the noise is repeatable.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Types not listed count as four-byte floats. The list must agree with the cases in SimSampleWord,
// because finish uses it to decide which words get their halves swapped.
bool isFloatType(int type) {
    switch (type) {
    case 1: case 2: case 3: case 4: case 6: case 12: case 13: return false;
    default: return true;
    }
}

// The waveform of a signal number as a value in [-1, 1].
double unitWave(int signal, int64_t tick) {
    // Widened before negating, since the lowest int has no positive counterpart in int.
    const int64_t mag = signal < 0 ? -static_cast<int64_t>(signal) : signal;
    // Between 400 and 1000 ticks; signal 3 gives 400 + 40 * 3 = 520.
    const int64_t period = 400 + 40 * (mag % 16);
    // The second modulo keeps the phase in 0 to period - 1 for a negative tick: tick -1 with
    // period 400 gives 399.
    const int64_t phase = ((tick % period) + period) % period;
    // The shape follows the remainder by 5, made non-negative so that directly addressed signals
    // work too: signal -1 gives 4. SimSampleWord handles remainder 4 itself and does not call this
    // function for it.
    switch (((signal % 5) + 5) % 5) {
    case 0: return std::sin(kTwoPi * static_cast<double>(phase) / static_cast<double>(period));
    case 1: return 2.0 * static_cast<double>(phase) / static_cast<double>(period) - 1.0;
    case 2: return phase < period / 2 ? 1.0 : -1.0;
    default: {
        // Signal and tick are combined before mixing, so two noise signals differ at the same
        // tick. The top 53 bits fit a double exactly; divided by 2^52 they span [0, 2).
        const uint64_t h = mix(static_cast<uint64_t>(signal) * 0x100000001B3ULL ^ static_cast<uint64_t>(tick));
        return static_cast<double>(h >> 11) / 4503599627370496.0 - 1.0; // [-1, 1)
    }
    }
}

// A counter that steps once every 8 ticks, so bit 0 toggles every 8 ticks, bit 1 every 16, and so
// on. The signal number shifts the start, and the result wraps at 16 bits.
uint16_t bitPattern(int signal, int64_t tick) {
    const int64_t mag = signal < 0 ? -static_cast<int64_t>(signal) : signal;
    return static_cast<uint16_t>((tick >> 3) + mag * 0x1357);
}

uint32_t floatBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// A written value converted to a parameter's own type: integers keep their bits when the
// width matches (a 16-bit parameter takes -32768..65535), reals must be whole numbers for
// integer parameters. False when the value does not fit.
bool convertTo(uint16_t vt, const DevValue& in, DevValue& out) {
    // An empty value is refused for every type, before a conversion could turn it into a number.
    if (in.empty())
        return false;
    if (vt == DEV_VT_R4 || vt == DEV_VT_R8) {
        out = vt == DEV_VT_R4 ? DevValue::R4(static_cast<float>(in.toDouble())) : DevValue::R8(in.toDouble());
        return true;
    }
    if (vt == DEV_VT_BOOL) {
        out = DevValue::Bool(in.toDouble() != 0.0);
        return true;
    }
    int64_t x = 0;
    if (in.isReal()) {
        // These tests must come before the cast below, because casting a NaN or an out-of-range
        // double to an integer is undefined.
        if (!std::isfinite(in.r) || std::trunc(in.r) != in.r || std::fabs(in.r) > 4294967295.0)
            return false;
        x = static_cast<int64_t>(in.r);
    } else {
        x = in.vt == DEV_VT_BOOL ? (in.i ? 1 : 0) : in.i;
    }
    const int bits = static_cast<int>(DevVarWireSize(vt)) * 8;
    // The range spans both the signed and the unsigned reading of the width: 8 bits accept -128 to
    // 255.
    const int64_t lo = -(int64_t{1} << (bits - 1));
    const int64_t hi = (int64_t{1} << bits) - 1;
    if (x < lo || x > hi)
        return false;
    // Only the bit pattern is kept, and the cast below reads it with the target's sign: 40000
    // written to a DEV_VT_I2 becomes -25536, and -1 written to a DEV_VT_UI2 becomes 65535.
    const uint64_t pattern = static_cast<uint64_t>(x) & static_cast<uint64_t>(hi);
    out.vt = vt;
    out.r = 0.0;
    switch (vt) {
    case DEV_VT_I1: out.i = static_cast<int8_t>(pattern); break;
    case DEV_VT_UI1: out.i = static_cast<uint8_t>(pattern); break;
    case DEV_VT_I2: out.i = static_cast<int16_t>(pattern); break;
    case DEV_VT_UI2: out.i = static_cast<uint16_t>(pattern); break;
    case DEV_VT_I4: out.i = static_cast<int32_t>(pattern); break;
    default: out.i = static_cast<uint32_t>(pattern); break;
    }
    return true;
}

// Builds a value of the given type from a number computed inside the simulation. Integer targets
// are rounded first because convertTo refuses fractions. A number that does not fit becomes 0 of
// that type, with no error reported.
DevValue typed(uint16_t vt, double v) {
    DevValue out;
    DevValue in = DevValue::R8(vt == DEV_VT_R4 || vt == DEV_VT_R8 ? v : std::round(v));
    if (!convertTo(vt, in, out)) {
        out.vt = vt;
        out.i = 0;
    }
    return out;
}

} // namespace

// Size in bytes of one sample as reported to the client. The buffers use four bytes per sample
// whatever this returns.
int SimTypeSize(int type) {
    switch (type) {
    case 1: case 3: case 6: return 2;
    case 12: case 13: return 1;
    default: return 4;
    }
}

// Encodes one sample as the raw word the drive would store. Types narrower than 32 bits leave the
// upper bits zero. Signal 2 is a square wave with amplitude 1200, so as type 1 it alternates
// between 0x04B0 and 0xFB50.
uint32_t SimSampleWord(int signal, int type, int64_t tick) {
    const int64_t mag = signal < 0 ? -static_cast<int64_t>(signal) : signal;
    const double amp = 1000.0 + 100.0 * static_cast<double>(mag % 10);
    // Type 6 and signals with remainder 4 carry the counter from bitPattern instead of a waveform,
    // which gives bit triggers something to fire on.
    const bool pattern = type == 6 || ((signal % 5) + 5) % 5 == 4;
    const uint16_t word = bitPattern(signal, tick);
    const double u = pattern ? 0.0 : unitWave(signal, tick);
    switch (type) {
    // The outer unsigned cast stops a negative sample from extending its sign into the upper half
    // of the word.
    case 1: return static_cast<uint16_t>(pattern ? word : static_cast<int16_t>(std::lround(u * amp)));
    case 2: return static_cast<uint32_t>(pattern ? word : static_cast<int32_t>(std::lround(u * amp * 1000.0)));
    case 3: return pattern ? word : static_cast<uint16_t>(std::lround((u + 1.0) * amp));
    case 4: return pattern ? word : static_cast<uint32_t>(std::lround((u + 1.0) * amp * 1000.0));
    case 6: return word;
    case 12: return static_cast<uint8_t>(pattern ? word : static_cast<int8_t>(std::lround(u * 100.0)));
    case 13: return static_cast<uint8_t>(pattern ? word : std::lround((u + 1.0) * 100.0));
    default: return floatBits(pattern ? static_cast<float>(word) : static_cast<float>(u * amp / 10.0));
    }
}

// Decodes the word from SimSampleWord back into a number, restoring the sign. The trigger search
// compares these values with the level, so it sees the same samples that finish stores.
double SimSampleValue(int signal, int type, int64_t tick, int bitPos) {
    const uint32_t w = SimSampleWord(signal, type, tick);
    switch (type) {
    case 1: return static_cast<int16_t>(w);
    case 2: return static_cast<int32_t>(w);
    case 3: return static_cast<uint16_t>(w);
    case 4: return w;
    // For type 6 the value is a single bit, 0 or 1; a bit position outside 0 to 15 reads as 0.
    case 6: return bitPos >= 0 && bitPos < 16 ? ((w >> bitPos) & 1) : 0;
    case 12: return static_cast<int8_t>(w);
    case 13: return static_cast<uint8_t>(w);
    default: {
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    }
}

SimDrive::SimDrive() {
    // A steady clock, because elapsed time is measured from the capture's start and must not jump
    // when the system time is changed.
    m_clock = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // Gives a new drive its command table and buffers before any definitions are loaded. Packet
    // divides by the region size, which this load makes non-zero.
    COscDefFile none;
    Load(none);
}

Status SimDrive::Load(const std::string& defsPath) {
    COscDefFile defs;
    // On failure the tables already in use stay as they were.
    if (defs.Open(defsPath, false) != COscDefFile::kOpened)
        return Status::Fail(kSimDefsNotLoaded, defs.LastError().empty() ? "cannot load " + defsPath : defs.LastError());
    Load(defs);
    return Status::Ok();
}

void SimDrive::addCommand(const std::string& name, int ipa, Cmd cmd, int channel, uint16_t vt, bool readOnly,
                          const DevValue& initial) {
    // Numbers outside 16 bits cannot be addressed, and -1 stands for no number. Such a command is
    // left out, so Ipa returns -1 for it.
    if (ipa < -32768 || ipa > 32767 || ipa == -1)
        return;
    Param p;
    p.cmd = cmd;
    p.channel = channel;
    p.readOnly = readOnly;
    // Only a plain parameter passes its value on. If another command already holds the number, the
    // later one replaces it and starts from its own initial value.
    auto existing = m_params.find(static_cast<int16_t>(ipa));
    // A parameter record of the same number gives the command its value.
    p.value = existing != m_params.end() && existing->second.cmd == Cmd::None
                  ? typed(vt, existing->second.value.toDouble())
                  : typed(vt, initial.toDouble());
    m_params[static_cast<int16_t>(ipa)] = p;
    m_commandIpa[name] = ipa;
}

// The order matters: parameters come first so that addCommand can take over their values, then the
// commands, and last the buffers, whose size is read from a command. A capture in progress is
// dropped.
void SimDrive::Load(const COscDefFile& defs) {
    std::lock_guard lock(m_mutex);
    m_params.clear();
    m_commandIpa.clear();
    m_signals.clear();
    m_trgSignals.clear();
    m_state = State::Idle;
    m_cap = Capture{};

    for (const PAR_REC& p : defs.Params()) {
        Param par;
        par.value = typed(DevVarTypeOfTargetType(p.typeTarg), p.val);
        m_params[static_cast<int16_t>(p.ipa)] = par;
    }
    for (const SIGN_REC& s : defs.Signals()) {
        // A number may be listed twice, say as a whole word to sample and as one of its bits
        // to trigger on: channels take the first samplable record, the trigger the first
        // that can trigger.
        if (s.trg != 2)
            m_signals.try_emplace(s.idx, Signal{s.type, s.bitPos});
        // Value 1 puts the record in both tables, 2 in the trigger table only, and other values in
        // the sampling table only.
        if (s.trg == 1 || s.trg == 2)
            m_trgSignals.try_emplace(s.idx, Signal{s.type, s.bitPos});
    }

    const VER_REC* ver = defs.GetVerRec();
    // The name may fill its array without a terminator, so the length is bounded.
    m_fwName = ver ? std::string(ver->name, strnlen(ver->name, sizeof ver->name)) : "SIMD";
    // A number from the definitions wins over the built-in default.
    const auto ipaOf = [&](const char* name) {
        const int fromFile = defs.GetSysIpa(name);
        return fromFile != -1 ? fromFile : SysCommandDefault(name);
    };
    const auto sysVt = [&](const char* name, uint16_t fallback) {
        const SYS_REC* r = defs.GetSysRec(name);
        return r ? DevVarTypeOfTargetType(r->type) : fallback;
    };
    // The initial value counts only when no parameter record has the same number.
    const auto add = [&](const char* name, Cmd cmd, int ch, uint16_t vt, bool ro, double initial = 0.0) {
        addCommand(name, ipaOf(name), cmd, ch, vt, ro, DevValue::R8(initial));
    };

    namespace sc = syscmd;
    add(sc::OSC_DIMBUFFERMAX, Cmd::DimBufferMax, 0, DEV_VT_UI2, true, kSimDefaultBufferMax);
    add(sc::OSC_MINSAMPLESTIME, Cmd::MinSampleTime, 0, DEV_VT_UI4, true, kSimDefaultMinSampleTime);
    for (int c = 0; c < 4; ++c) {
        add(sc::OSC_SCOPE[c], Cmd::Scope, c, DEV_VT_UI2, false);
        add(sc::OSC_DIMD_CH[c], Cmd::DimD, c, DEV_VT_UI2, true);
        add(sc::OSC_TYPED_CH[c], Cmd::TypeD, c, DEV_VT_I2, true);
        add(sc::OSC_ADDRM_CH[c], Cmd::AddrM, c, DEV_VT_UI4, true);
        add(sc::OSC_ADDRD_CH[c], Cmd::AddrD, c, DEV_VT_UI4, true);
        add(sc::OSC_DATAPARAM[c], Cmd::DataParam, c, DEV_VT_UI4, false);
        add(sc::OSC_TYPEPARAM[c], Cmd::TypeParam, c, DEV_VT_I2, false, 5);
    }
    add(sc::OSC_RATE, Cmd::Rate, 0, DEV_VT_UI2, false);
    add(sc::OSC_TRG, Cmd::Trg, 0, DEV_VT_I2, false);
    add(sc::OSC_NUMCH, Cmd::NumCh, 0, DEV_VT_UI2, true);
    add(sc::OSC_ACQSTATE, Cmd::AcqState, 0, DEV_VT_UI2, true);
    add(sc::OSC_SCOPE_TRG_SRC, Cmd::TrgSrc, 0, DEV_VT_UI2, false);
    add(sc::OSC_SCOPE_TRG_LEV, Cmd::TrgLev, 0, DEV_VT_R4, false);
    add(sc::OSC_SCOPE_TRG_SLOPE, Cmd::TrgSlope, 0, DEV_VT_UI2, false, 1);
    add(sc::OSC_SCOPE_TRG_OFFS, Cmd::TrgOffs, 0, DEV_VT_I2, false);
    add(sc::OSC_SCOPE_TRG_ARM, Cmd::TrgArm, 0, DEV_VT_I2, false);
    add(sc::OSC_SAMPLE, Cmd::Sample, 0, DEV_VT_UI2, false, 8192);
    add(sc::OSC_TRGPARAM, Cmd::TrgParam, 0, DEV_VT_UI4, false);
    add(sc::OSC_TRGBIT, Cmd::TrgBit, 0, DEV_VT_I2, false);
    add(sc::OSC_TYPETRG, Cmd::TypeTrg, 0, DEV_VT_I2, false, 5);
    add(sc::OSC_STARTIDX_TRG, Cmd::StartIdx, 0, DEV_VT_I2, true);
    add(sc::OSC_ENDIDX_TRG, Cmd::EndIdx, 0, DEV_VT_I2, true);
    add(sc::OSC_SESSION, Cmd::Session, 0, sysVt(sc::OSC_SESSION, DEV_VT_I4), false);
    if (ver) {
        uint32_t word = 0;
        // The first character goes into the lowest byte: "SIMD" becomes 0x444D4953. The cast to
        // uint8_t keeps characters above 0x7F from spreading their sign.
        for (int k = 0; k < 4; ++k)
            word |= static_cast<uint32_t>(static_cast<uint8_t>(ver->name[k])) << (8 * k);
        add(sc::FWNAME, Cmd::FwName, 0, DEV_VT_UI4, true, word);
        add(sc::FWVER1, Cmd::FwVer1, 0, DEV_VT_I2, true, ver->vers1);
        add(sc::FWVER2, Cmd::FwVer2, 0, DEV_VT_I2, true, ver->vers2);
    }
    // These two exist only when the definitions list them.
    for (const char* id : {sc::MEMID, sc::APPID})
        if (const SYS_REC* r = defs.GetSysRec(id))
            add(id, id == sc::MEMID ? Cmd::MemId : Cmd::AppId, 0, sysVt(id, DEV_VT_I4), true, r->val);

    // At least one sample, so the region size is never zero. Each sample takes four bytes,
    // whatever its type.
    const int64_t bufMax = std::max<int64_t>(1, getInt(Cmd::DimBufferMax));
    m_regionSize = static_cast<uint32_t>(bufMax * 4);
    for (auto& m : m_memory)
        m.assign(m_regionSize, 0);
    m_cap.samples = static_cast<uint32_t>(std::min<int64_t>(getInt(Cmd::Sample), bufMax));
}

// Zero, negative and NaN factors fall back to 1. The factor applies to the whole time since the
// capture's start, so changing it during a capture also rescales the time already elapsed.
void SimDrive::SetSpeed(double factor) {
    std::lock_guard lock(m_mutex);
    m_speed = factor > 0 ? factor : 1.0;
}

// Takes effect at the next capture, where startCapture sets the tick origin.
void SimDrive::SetFreeRunning(bool on) {
    std::lock_guard lock(m_mutex);
    m_freeRunning = on;
}

// The clock must count microseconds and is called with m_mutex held. Replacing it during a capture
// makes the stored start time incomparable with the new readings.
void SimDrive::SetClock(Clock clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

int64_t SimDrive::nowUs() const { return m_clock(); }

SimDrive::Param* SimDrive::find(int16_t ipa) {
    auto it = m_params.find(ipa);
    return it == m_params.end() ? nullptr : &it->second;
}

// Searches the whole table by role, because the parameter number of a command depends on the
// definitions. Commands that exist once are registered under channel 0.
SimDrive::Param* SimDrive::findCmd(Cmd cmd, int channel) {
    for (auto& [ipa, p] : m_params)
        if (p.cmd == cmd && p.channel == channel)
            return &p;
    return nullptr;
}

int64_t SimDrive::getInt(Cmd cmd, int channel) {
    const Param* p = findCmd(cmd, channel);
    return p ? p->value.toInt() : 0;
}

// Bypasses the read-only check and the side effects of WritePar, so it can correct a setting
// without starting anything. A missing command is ignored.
void SimDrive::setInt(Cmd cmd, int channel, int64_t v) {
    if (Param* p = findCmd(cmd, channel))
        p->value = typed(p->value.vt, static_cast<double>(v));
}

// A negative selection means a directly addressed variable: its type comes from the TypeParam
// entry of the given slot, not from the signal table.
SimDrive::Signal SimDrive::signalInfo(int idx, int negativeSlot) {
    if (idx < 0)
        return Signal{static_cast<int>(static_cast<int16_t>(getInt(Cmd::TypeParam, negativeSlot))), 0};
    auto it = m_signals.find(idx);
    return it == m_signals.end() ? Signal{} : it->second;
}

// The used channels share the buffer maximum: 8000 samples with three channels leave 2666 each.
// The result never exceeds the size of one region, which finish relies on when it writes.
uint32_t SimDrive::sampleLimit() {
    int used = 0;
    for (int c = 0; c < 4; ++c)
        used += getInt(Cmd::Scope, c) != 0 ? 1 : 0;
    const int64_t bufMax = std::max<int64_t>(1, getInt(Cmd::DimBufferMax));
    return static_cast<uint32_t>(std::max<int64_t>(1, bufMax / std::max(1, used)));
}

// Copies the settings into a fresh Capture, so later parameter writes do not disturb the run in
// progress.
void SimDrive::startCapture(bool armed) {
    Capture c;
    int negative = 0;
    for (int ch = 0; ch < 4; ++ch) {
        const int sel = static_cast<int16_t>(getInt(Cmd::Scope, ch));
        c.signal[ch] = sel;
        c.used[ch] = sel != 0;
        // Slots are handed out to negative selections in channel order: with selections 5, -1, 0,
        // -1, channel 1 uses slot 0 and channel 3 uses slot 1. readValue counts the same way and
        // must stay in step.
        c.type[ch] = signalInfo(sel, sel < 0 ? std::min(negative, 3) : 0).type;
        if (sel < 0)
            ++negative;
    }
    const int src = static_cast<int16_t>(getInt(Cmd::TrgSrc));
    c.trgSignal = src;
    if (src < 0) {
        c.trgType = static_cast<int16_t>(getInt(Cmd::TypeTrg));
        c.trgBit = static_cast<int16_t>(getInt(Cmd::TrgBit));
    } else {
        // The trigger table is asked first, since it may name a single bit of a signal that is
        // sampled as a whole word. Otherwise the sampling entry is used.
        const auto it = m_trgSignals.find(src);
        const Signal s = it != m_trgSignals.end() ? it->second : signalInfo(src, 0);
        c.trgType = s.type;
        c.trgBit = s.bitPos;
    }
    const Param* lev = findCmd(Cmd::TrgLev);
    c.trgLevel = lev ? lev->value.toDouble() : 0.0;
    c.trgSlope = static_cast<int>(getInt(Cmd::TrgSlope));
    c.trgOffset = static_cast<int16_t>(getInt(Cmd::TrgOffs));
    // The rate counts skipped ticks: 0 samples every tick, 3 every fourth.
    c.period = static_cast<uint32_t>(getInt(Cmd::Rate) + 1);
    c.samples = std::min<uint32_t>(std::max<int64_t>(1, getInt(Cmd::Sample)), sampleLimit());
    // The shortened count is written back so that the client reads the length really captured.
    setInt(Cmd::Sample, 0, c.samples);
    c.t0 = nowUs();
    // Ties the tick origin to the clock, so successive captures show different stretches of the
    // waveforms. Without it each capture starts at the same tick and repeats.
    if (m_freeRunning) {
        const Param* mst = findCmd(Cmd::MinSampleTime);
        // The parameter is in tenths of a microsecond: 625 means 62.5 microseconds per tick. The
        // floor of 1 prevents a division by zero.
        const double tickUs = std::max<double>(1.0, mst ? mst->value.toDouble() : kSimDefaultMinSampleTime) / 10.0;
        c.base = static_cast<int64_t>(static_cast<double>(c.t0) * m_speed / tickUs);
    }
    // At most all but one sample before the trigger; the offset read back after the run
    // (it places the trigger mark) is the one the capture used.
    c.trgOffset = std::min<int>(c.trgOffset, static_cast<int>(c.samples) - 1);
    setInt(Cmd::TrgOffs, 0, c.trgOffset);
    // The search starts late enough to leave room for the pre-trigger samples and one predecessor
    // to compare with. With offset 100 the first sample tested is 101, and the window then starts
    // no earlier than 1.
    c.scanned = std::max(c.trgOffset, 0) + 1;
    m_cap = c;
    // Cleared so that data from the previous capture cannot be read as part of this one.
    for (auto& m : m_memory)
        std::fill(m.begin(), m.end(), 0);
    m_state = armed ? State::Armed : State::Running;
}

// Brings the capture up to the present and does nothing when idle or done. Anything that reports
// state or data must call it first, as the state changes nowhere else with time.
void SimDrive::advance() {
    if (m_state != State::Running && m_state != State::Armed && m_state != State::Triggered)
        return;
    const Param* mst = findCmd(Cmd::MinSampleTime);
    const double tickUs = std::max<double>(1.0, mst ? mst->value.toDouble() : kSimDefaultMinSampleTime) / 10.0;
    const double ticks = static_cast<double>(nowUs() - m_cap.t0) * m_speed / tickUs;
    // The first sample is taken at time zero, hence the + 1. With 62.5 microseconds per tick,
    // period 4 and speed 1, 1000 microseconds are 16 ticks and give 5 samples.
    const int64_t available = static_cast<int64_t>(ticks / m_cap.period) + 1; // samples taken so far
    if (m_state == State::Armed) {
        const int64_t last = std::min(available - 1, m_cap.scanned + kMaxScanPerStep);
        const int64_t period = m_cap.period;
        // The last sample already tested is recomputed, so an edge that falls between two calls is
        // still found.
        double prev = m_cap.scanned > 0
                          ? SimSampleValue(m_cap.trgSignal, m_cap.trgType, m_cap.base + (m_cap.scanned - 1) * period,
                                           m_cap.trgBit)
                          : 0.0;
        for (int64_t j = m_cap.scanned; j <= last; ++j) {
            const double cur = SimSampleValue(m_cap.trgSignal, m_cap.trgType, m_cap.base + j * period, m_cap.trgBit);
            // Slope 2 looks for a falling edge, other values for a rising one. The level must be
            // crossed: a signal already above it has to drop below before a rising trigger fires.
            const bool hit = m_cap.trgSlope == 2 ? (prev > m_cap.trgLevel && cur <= m_cap.trgLevel)
                                                 : (prev < m_cap.trgLevel && cur >= m_cap.trgLevel);
            prev = cur;
            m_cap.scanned = j + 1;
            if (hit) {
                // Index of the first sample to keep. A hit at 250 with offset 100 gives 150, while
                // offset -100 gives 350, so recording starts after the trigger.
                m_cap.window = j - m_cap.trgOffset;
                m_state = State::Triggered;
                break;
            }
        }
    }
    // Tested separately from the search above, so a trigger found in this call can also complete
    // in it if enough time has passed.
    if (m_state == State::Running || m_state == State::Triggered) {
        if (available >= m_cap.window + static_cast<int64_t>(m_cap.samples))
            finish();
    }
}

// Writes the window as a ring, with sample j in slot j % n. With n = 100 and a window starting at
// 150, the oldest sample lands in slot 50 and the newest, 249, in slot 49. StartIdx and EndIdx
// report these two slots.
void SimDrive::finish() {
    const bool swap = SwappedFloatsLocked();
    const int64_t n = m_cap.samples;
    for (int ch = 0; ch < 4; ++ch) {
        auto& mem = m_memory[ch];
        for (int64_t j = m_cap.window; j < m_cap.window + n; ++j) {
            uint32_t w =
                m_cap.used[ch] ? SimSampleWord(m_cap.signal[ch], m_cap.type[ch], m_cap.base + j * m_cap.period) : 0;
            // Some firmware stores the 16-bit halves of a float in reverse order: 1.0, which is
            // 0x3F800000, is stored as 0x00003F80.
            if (swap && isFloatType(m_cap.type[ch]))
                w = (w << 16) | (w >> 16);
            uint8_t* slot = mem.data() + (j % n) * 4;
            // Written byte by byte, lowest first, so the layout does not depend on the host's byte
            // order.
            for (int k = 0; k < 4; ++k)
                slot[k] = static_cast<uint8_t>(w >> (8 * k));
        }
    }
    m_state = State::Done;
}

// Status and layout commands are computed from the current state at each read; their stored value
// supplies only the type. Other parameters return what was stored.
DevValue SimDrive::readValue(const Param& p) {
    const auto sel = [&](int ch) { return static_cast<int>(static_cast<int16_t>(getInt(Cmd::Scope, ch))); };
    const auto negativeSlot = [&](int ch) {
        int k = 0;
        for (int c = 0; c < ch; ++c)
            k += sel(c) < 0 ? 1 : 0;
        return std::min(k, 3);
    };
    switch (p.cmd) {
    case Cmd::NumCh: {
        int n = 0;
        for (int c = 0; c < 4; ++c)
            n += sel(c) != 0 ? 1 : 0;
        return typed(p.value.vt, n);
    }
    case Cmd::AcqState:
        advance();
        // An armed drive still waiting for its trigger reads 0 here and 1 from TrgArm. After the
        // trigger both read 1, and once done both read 0, so a client needs both to tell waiting
        // from finished.
        return typed(p.value.vt, m_state == State::Running || m_state == State::Triggered ? 1 : 0);
    case Cmd::TrgArm:
        advance();
        return typed(p.value.vt, m_state == State::Armed || m_state == State::Triggered ? 1 : 0);
    case Cmd::DimD:
        return typed(p.value.vt, sel(p.channel) ? SimTypeSize(signalInfo(sel(p.channel), negativeSlot(p.channel)).type) : 0);
    case Cmd::TypeD:
        return typed(p.value.vt, sel(p.channel) ? signalInfo(sel(p.channel), negativeSlot(p.channel)).type : 0);
    case Cmd::AddrM:
        // Must match ChannelAddress and the address decoding in Packet.
        return typed(p.value.vt, kSimBufferBase + static_cast<double>(p.channel) * m_regionSize);
    case Cmd::AddrD: {
        const int s = sel(p.channel);
        if (s == 0)
            return typed(p.value.vt, 0);
        if (s < 0)
            return typed(p.value.vt, static_cast<double>(getInt(Cmd::DataParam, negativeSlot(p.channel))));
        // Table signals have no real address, so one is made up, four bytes apart: signal 5 gives
        // 0x10000014.
        return typed(p.value.vt, 0x10000000 + 4.0 * s);
    }
    case Cmd::StartIdx:
    case Cmd::EndIdx: {
        advance();
        const int64_t n = std::max<uint32_t>(1, m_cap.samples);
        // Until the capture is done the ring is reported as starting at slot 0.
        const int64_t first = m_state == State::Done ? ((m_cap.window % n) + n) % n : 0;
        return typed(p.value.vt, p.cmd == Cmd::StartIdx ? first : (first + n - 1) % n);
    }
    default:
        return p.value;
    }
}

uint8_t SimDrive::ReadPar(int16_t ipa, DevValue& out) {
    std::lock_guard lock(m_mutex);
    Param* p = find(ipa);
    if (!p)
        return proto::kErrUnknownParameter;
    out = readValue(*p);
    return proto::kErrNone;
}

uint8_t SimDrive::WritePar(int16_t ipa, const DevValue& value) {
    std::lock_guard lock(m_mutex);
    Param* p = find(ipa);
    if (!p)
        return proto::kErrUnknownParameter;
    if (p->readOnly)
        return proto::kErrReadOnly;
    DevValue v;
    if (!convertTo(p->value.vt, value, v))
        return proto::kErrWrongType;
    // Stored before the switch, because startCapture and sampleLimit read their settings from the
    // table.
    p->value = v;
    switch (p->cmd) {
    case Cmd::Trg:
        if (v.toInt() != 0)
            startCapture(false);
        break;
    case Cmd::TrgArm:
        // Writing 0 cancels a triggered capture but leaves an untriggered run alone.
        if (v.toInt() != 0)
            startCapture(true);
        else if (m_state == State::Armed || m_state == State::Triggered)
            m_state = State::Idle;
        break;
    case Cmd::Sample:
        // Limited to what the current channel selection allows. startCapture limits it again,
        // since channels may be added after this write.
        p->value = typed(p->value.vt, std::clamp<int64_t>(v.toInt(), 1, sampleLimit()));
        break;
    default:
        break;
    }
    return proto::kErrNone;
}

uint8_t SimDrive::Packet(uint16_t cmd, const uint8_t* req, std::size_t reqLen, std::size_t replyLen,
                         std::vector<uint8_t>& reply) {
    std::lock_guard lock(m_mutex);
    if (cmd != kMemReadCmdDefault && cmd != kMemReadCmdAlt)
        return proto::kErrUnknownCommand;
    // The length is tested first, so the bytes read below exist. The layout is a 2, four address
    // bytes and two length bytes, lowest first: 02 34 12 00 00 10 00 asks for 16 bytes at 0x1234
    // and needs a reply length of 17.
    if (reqLen != 7 || req[0] != 2)
        return proto::kErrBadRequest;
    const uint32_t addr = static_cast<uint32_t>(req[1]) | (static_cast<uint32_t>(req[2]) << 8) |
                          (static_cast<uint32_t>(req[3]) << 16) | (static_cast<uint32_t>(req[4]) << 24);
    const std::size_t n = static_cast<std::size_t>(req[5]) | (static_cast<std::size_t>(req[6]) << 8);
    if (n < 1 || replyLen != n + 1)
        return proto::kErrBadRequest;
    // A capture whose time is up gets written to the buffers before they are read.
    advance();
    if (addr < kSimBufferBase)
        return proto::kErrBadAddress;
    const uint64_t rel = addr - kSimBufferBase;
    const uint64_t ch = rel / m_regionSize;
    const uint64_t off = rel % m_regionSize;
    // A read must stay within one channel's region, even though the regions follow each other
    // without a gap.
    if (ch >= 4 || off + n > m_regionSize)
        return proto::kErrBadAddress;
    reply.assign(m_memory[ch].begin() + static_cast<std::ptrdiff_t>(off),
                 m_memory[ch].begin() + static_cast<std::ptrdiff_t>(off + n));
    reply.push_back(0); // status byte: the read came from a stable buffer
    return proto::kErrNone;
}

int SimDrive::Ipa(const std::string& command) const {
    std::lock_guard lock(m_mutex);
    auto it = m_commandIpa.find(command);
    return it == m_commandIpa.end() ? -1 : it->second;
}

std::string SimDrive::FirmwareName() const {
    std::lock_guard lock(m_mutex);
    return m_fwName;
}

// The caller must hold m_mutex. Only the first three characters count, in either case.
bool SimDrive::SwappedFloatsLocked() const {
    std::string up = m_fwName.substr(0, 3);
    for (char& c : up)
        c = asciiUpper(c);
    return up == "DRN";
}

bool SimDrive::SwappedFloats() const {
    std::lock_guard lock(m_mutex);
    return SwappedFloatsLocked();
}

// Holds until the next Load, which may change the region size.
uint32_t SimDrive::ChannelAddress(int channel) const {
    std::lock_guard lock(m_mutex);
    return kSimBufferBase + static_cast<uint32_t>(channel) * m_regionSize;
}

// Returns a copy in ring order, so the oldest sample is at the slot StartIdx reports, not
// necessarily at the front.
std::vector<uint8_t> SimDrive::ChannelMemory(int channel) {
    std::lock_guard lock(m_mutex);
    advance();
    const auto& m = m_memory[static_cast<std::size_t>(channel)];
    return {m.begin(), m.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(m.size(), m_cap.samples * 4u))};
}

// Polling this alone is enough to carry a capture to its end, since it calls advance itself.
bool SimDrive::CaptureComplete() {
    std::lock_guard lock(m_mutex);
    advance();
    return m_state == State::Done;
}

} // namespace kym::sim
