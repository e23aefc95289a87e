// OscRun: start or arm, the acquisition state, the memory read-out and the trigger window.
#include "target/OscMng.h"

#include "settings/Settings.h"
#include "target/DlgAcqProgress.h"
#include "target/OscMemReader.h"
#include "target/SampleDecode.h"

#include <cstdint>

namespace kym {

namespace {

// The low 16 bits of an integer value (any width), or a real rounded to an integer.
int16_t low16(const Variant& v) {
    switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_UI1: return int16_t(v.bVal);
    case VT_I2: return v.iVal;
    case VT_UI2: return int16_t(v.uiVal);
    case VT_I4: return int16_t(v.lVal);
    case VT_UI4: return int16_t(v.ulVal);
    default: return int16_t(v.toInt32());
    }
}

bool readI2(COscMng& mng, const char* command, int32_t& out) {
    Variant v;
    if (!mng.ReadPar(mng.LookupSysCommand(command), v) || FAILED(v.changeType(VT_I2))) return false;
    out = v.iVal;
    return true;
}

} // namespace

OscRun::OscRun(COscMng& mng) : m_mng(mng) {}

// The manager stops the reader before its acquisitions go; what is left goes here.
OscRun::~OscRun() = default;

void OscRun::resetTriggerWindow() {
    if (m_mng.CurrentAcquisition()) m_mng.CurrentAcquisition()->Setup().trgStartIdx = m_mng.CurrentAcquisition()->Setup().trgEndIdx = kTrgIndexUnknown;
}

// Writes 1 to the start command and reads it back; the trigger window is then unknown.
bool OscRun::startRun(const char* command, bool armed) {
    if (!m_mng.IsConnected() || !m_mng.CurrentAcquisition()) return false;
    const int ipa = m_mng.LookupSysCommand(command);
    Variant back;
    if (!m_mng.WritePar(ipa, Variant(int16_t(1))) || !m_mng.ReadPar(ipa, back)) return false;
    resetTriggerWindow();
    m_armed = armed;
    return true;
}

bool OscRun::ArmTrigger() { return startRun(syscmd::OSC_SCOPE_TRG_ARM, true); }

void OscRun::DisarmTrigger() {
    if (m_mng.IsConnected() && m_mng.WritePar(m_mng.LookupSysCommand(syscmd::OSC_SCOPE_TRG_ARM), Variant(int16_t(0)))) m_armed = false;
}

bool OscRun::ForceTrigger() { return startRun(syscmd::OSC_TRG, false); }

bool OscRun::WatchAcquisition(bool armed) {
    if (!m_mng.IsConnected() || !m_mng.CurrentAcquisition()) return false;
    resetTriggerWindow();
    m_armed = armed;
    return true;
}

int OscRun::GetAcqState() {
    if (!m_mng.IsConnected()) return kAcqStateUnknown;
    Variant state;
    if (!m_mng.ReadPar(m_mng.LookupSysCommand(syscmd::OSC_ACQSTATE), state)) return kAcqStateUnknown;
    const bool acquiring = low16(state) != 0;
    if (!m_armed) return acquiring ? kAcqStateAcquiring : kAcqStateStopped;
    Variant arm;
    if (!m_mng.ReadPar(m_mng.LookupSysCommand(syscmd::OSC_SCOPE_TRG_ARM), arm)) return kAcqStateUnknown;
    if (low16(arm) == 0) return kAcqStateStopped;
    return acquiring ? kAcqStateAcquiring : kAcqStateArmed;
}

bool OscRun::StartMemRead() {
    if (!m_mng.CurrentAcquisition()) return false;
    if (m_reader) return true;
    auto reader = std::make_unique<COscMemReader>();
    reader->SetDelay(ReadMemReadDelay());
    m_mng.CurrentAcquisition()->RebuildChannels();
    const OscSetup& s = m_mng.CurrentAcquisition()->Setup();
    reader->SetChannels(m_mng.CurrentAcquisition());
    reader->SetMemReadCommand(m_mng.MemReadCommand());
    reader->SetSamples(s.samples);
    if (m_mng.Document()) {
        reader->SetDocument(m_mng.Document());
        if (MessageWindow* window = m_mng.Document()->NotifyWindow()) reader->SetNotifyWindow(window->poster());
    }
    m_reader = std::move(reader);
    m_progress = std::make_unique<CDlgAcqProgress>(m_reader.get(), unsigned(s.numCh) * s.samples);
    m_progress->Create();
    m_reader->Start();
    return true;
}

int OscRun::StopMemRead(bool quiet) {
    if (!m_reader) return COscMemReader::kStatusCancelled;
    if (quiet) m_reader->SetNotifyWindow({});
    m_reader->Cancel();
    m_reader->Wait();
    // Taken once the thread has ended: a reader stopped half-way reports its cancel,
    // never the success it started with.
    const int status = m_reader->GetStatus();
    m_readError = status == COscMemReader::kStatusLinkLost ? m_reader->LinkError() : std::string();
    m_progress.reset();
    m_reader.reset();
    return status;
}

void OscRun::StopReaderOf(const AcquisitionRecord* acq) {
    // Not quietly: the control waits for the end message to leave its reading state.
    if (m_reader && m_reader->Channels() == acq) StopMemRead(false);
}

bool OscRun::ReadTriggerIndices(int& first, int& last) {
    if (!m_mng.CurrentAcquisition()) return false;
    OscSetup& s = m_mng.CurrentAcquisition()->Setup();
    if (StoredTriggerWindow(s, first, last)) return true;
    if (!m_mng.IsConnected()) return false;
    // All three or none: a window half read would count as read at the next call.
    int32_t start = 0, end = 0, offset = 0;
    if (!readI2(m_mng, syscmd::OSC_STARTIDX_TRG, start) || !readI2(m_mng, syscmd::OSC_ENDIDX_TRG, end) ||
        !readI2(m_mng, syscmd::OSC_SCOPE_TRG_OFFS, offset))
        return false;
    s.trgStartIdx = start;
    s.trgEndIdx = end;
    s.trgOffset = offset;
    TriggerWindowEndingAt(end, s.samples, first, last);
    return true;
}

double OscRun::GetTriggerPosition() const {
    if (!m_mng.CurrentAcquisition()) return 0.0;
    const OscSetup& s = m_mng.CurrentAcquisition()->Setup();
    return double(s.SamplePeriodUnits()) * double(s.trgOffset);
}

} // namespace kym
