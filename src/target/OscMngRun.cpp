// The manager's run: start or arm, the acquisition state, the memory read-out and the
// trigger window.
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

void COscMng::resetTriggerWindow() {
    if (m_current) m_current->Setup().trgStartIdx = m_current->Setup().trgEndIdx = kTrgIndexUnknown;
}

// Writes 1 to the start command and reads it back; the trigger window is then unknown.
bool COscMng::startRun(const char* command, bool armed) {
    if (!IsConnected() || !m_current) return false;
    const int ipa = LookupSysCommand(command);
    Variant back;
    if (!WritePar(ipa, Variant(int16_t(1))) || !ReadPar(ipa, back)) return false;
    resetTriggerWindow();
    m_armed = armed;
    return true;
}

bool COscMng::ArmTrigger() { return startRun(syscmd::OSC_SCOPE_TRG_ARM, true); }

void COscMng::DisarmTrigger() {
    if (IsConnected() && WritePar(LookupSysCommand(syscmd::OSC_SCOPE_TRG_ARM), Variant(int16_t(0)))) m_armed = false;
}

bool COscMng::ForceTrigger() { return startRun(syscmd::OSC_TRG, false); }

bool COscMng::WatchAcquisition(bool armed) {
    if (!IsConnected() || !m_current) return false;
    resetTriggerWindow();
    m_armed = armed;
    return true;
}

int COscMng::GetAcqState() {
    if (!IsConnected()) return kAcqStateUnknown;
    Variant state;
    if (!ReadPar(LookupSysCommand(syscmd::OSC_ACQSTATE), state)) return kAcqStateUnknown;
    const bool acquiring = low16(state) != 0;
    if (!m_armed) return acquiring ? kAcqStateAcquiring : kAcqStateStopped;
    Variant arm;
    if (!ReadPar(LookupSysCommand(syscmd::OSC_SCOPE_TRG_ARM), arm)) return kAcqStateUnknown;
    if (low16(arm) == 0) return kAcqStateStopped;
    return acquiring ? kAcqStateAcquiring : kAcqStateArmed;
}

bool COscMng::StartMemRead() {
    if (!m_current) return false;
    if (m_reader) return true;
    auto reader = std::make_unique<COscMemReader>();
    reader->SetDelay(ReadMemReadDelay());
    m_current->RebuildChannels();
    const OscSetup& s = m_current->Setup();
    reader->SetChannels(m_current);
    reader->SetMemReadCommand(m_memReadCommand);
    reader->SetSamples(s.samples);
    if (m_document) {
        reader->SetDocument(m_document);
        if (MessageWindow* window = m_document->NotifyWindow()) reader->SetNotifyWindow(window->poster());
    }
    m_reader = std::move(reader);
    m_progress = std::make_unique<CDlgAcqProgress>(m_reader.get(), unsigned(s.numCh) * s.samples);
    m_progress->Create();
    m_reader->Start();
    return true;
}

int COscMng::StopMemRead(bool quiet) {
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

void COscMng::stopReaderOf(const AcquisitionRecord* acq) {
    // Not quietly: the control waits for the end message to leave its reading state.
    if (m_reader && m_reader->Channels() == acq) StopMemRead(false);
}

bool COscMng::ReadTriggerIndices(int& first, int& last) {
    if (!m_current) return false;
    OscSetup& s = m_current->Setup();
    if (StoredTriggerWindow(s, first, last)) return true;
    if (!IsConnected()) return false;
    // All three or none: a window half read would count as read at the next call.
    int32_t start = 0, end = 0, offset = 0;
    if (!readI2(*this, syscmd::OSC_STARTIDX_TRG, start) || !readI2(*this, syscmd::OSC_ENDIDX_TRG, end) ||
        !readI2(*this, syscmd::OSC_SCOPE_TRG_OFFS, offset))
        return false;
    s.trgStartIdx = start;
    s.trgEndIdx = end;
    s.trgOffset = offset;
    TriggerWindowEndingAt(end, s.samples, first, last);
    return true;
}

double COscMng::GetTriggerPosition() const {
    if (!m_current) return 0.0;
    const OscSetup& s = m_current->Setup();
    return double(s.SamplePeriodUnits()) * double(s.trgOffset);
}

} // namespace kym
