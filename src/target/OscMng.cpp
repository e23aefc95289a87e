/*
 * Keeps the list of acquisitions and the definitions their signals come from, and passes the
 * control's property values to the current acquisition's set-up. The list owns the records;
 * m_current is a plain pointer to one of them, or null when there is none. Signals that a record
 * does not own point into m_defs, and the memory reader writes into a record's buffers. Teardown
 * therefore runs in a fixed order: stop the reader, delete the acquisitions, close the
 * definitions.
 */
#include "target/OscMng.h"

#include "settings/ControlStrings.h"
#include "settings/TraceLog.h"
#include "support/Support.h"
#include "target/DlgAcqProgress.h"
#include "target/OscMemReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace kym {

// The bases receive this reference before the manager's own members are constructed, so their
// constructors may only store it, as OscChartExchange does.
COscMng::COscMng() : OscTargetAccess(*this), OscRun(*this), OscChartExchange(*this) {}

COscMng::~COscMng() {
    StopReaderQuietly();
    DeleteAllAcquisitions();
    m_defs.Close();
}

bool COscMng::OpenDefinitions(const std::string& path) {
    TraceFormat(1, "Opening definition file %s", path.c_str());
    // Acquisitions point into the loaded records, which the new file replaces.
    if (HasDefinitions()) CloseDefinitions();
    // By now the former definitions and acquisitions are gone, so a failed open does not bring
    // them back. The three values copied below then keep what they held before.
    if (m_defs.Open(path) != COscDefFile::kOpened) {
        TraceFormat(1, "Failed to open file %s", path.c_str());
        return false;
    }
    m_swappedFloat = m_defs.IsSwappedFloat();
    m_memReadCommand = uint16_t(m_defs.MemReadCommand());
    m_reverseLinear = m_defs.IsReverseLinear();
    TraceFormat(1, "CFG memory command: %d", int(m_memReadCommand));
    TraceFormat(1, "CFG reverse linear: %d", m_reverseLinear ? 1 : 0);
    return true;
}

void COscMng::CloseDefinitions() {
    StopReaderQuietly();
    DeleteAllAcquisitions();
    m_defs.Close();
}

// Returns the first match among signals that can be sampled; a trigger-only signal gives null. The
// pointer leads into m_defs and must not be kept beyond CloseDefinitions.
const SIGN_REC* COscMng::GetSampledSignRecByName(std::string_view name) const {
    for (const SIGN_REC& s : m_defs.Signals())
        if (CanBeSampled(s) && SignalName(s) == name) return &s;
    return nullptr;
}

// The record is completed before it enters the list, so running out of memory while building or
// adding it leaves the list and the current acquisition as they were. Names are not checked for
// duplicates.
bool COscMng::NewAcquisition(std::string_view name) {
    std::string defsPath = m_document ? m_document->DefinitionsPath() : std::string();
    try {
        auto acq = std::make_unique<AcquisitionRecord>(defsPath);
        acq->SetName(name);
        acq->SetManager(this);
        if (m_current) {
            // The whole set-up carries over: the channels' signals and the trigger signal with it.
            acq->Setup() = m_current->Setup();
            // Owned signals are cloned because the originals belong to the old record and go away
            // with it. The others can be shared, since they live in the definitions.
            for (int i = 0; i < m_current->SignalCount(); ++i) {
                const SIGN_REC* sig = m_current->Signal(i);
                if (m_current->IsOwnedSignal(sig))
                    acq->AddOwnedSignal(std::make_unique<SIGN_REC>(*sig));
                else
                    acq->AddSignal(sig);
            }
            if (const SIGN_REC* trg = m_current->TriggerSignal()) {
                if (!m_current->IsOwnedSignal(trg)) {
                    acq->SetTriggerSignal(trg);
                } else {
                    // The trigger has to be the new record's own clone, so it is looked up by name
                    // there. The comparison is bounded by the field's size and needs no terminator
                    // in a completely filled name.
                    for (int i = 0; i < acq->SignalCount(); ++i)
                        if (std::strncmp(acq->Signal(i)->name, trg->name, sizeof trg->name) == 0)
                            acq->SetTriggerSignal(acq->Signal(i));
                }
            }
        }
        m_acquisitions.push_back(std::move(acq));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Growing the vector moves only the owning pointers, not the records, so m_current stays valid
    // when more acquisitions are added.
    m_current = m_acquisitions.back().get();
    return true;
}

int COscMng::UnsavedCount() const {
    int n = 0;
    for (const auto& a : m_acquisitions)
        if (a->IsUnsaved()) ++n;
    return n;
}

std::string COscMng::CurrentAcquisitionName() const { return m_current ? m_current->Name() : std::string(); }

// With duplicate names the one added first wins.
AcquisitionRecord* COscMng::FindAcquisition(std::string_view name) const {
    for (const auto& a : m_acquisitions)
        if (a->Name() == name) return a.get();
    return nullptr;
}

// Compares addresses only and never dereferences acq; null matches no entry and leaves the current
// acquisition unchanged.
bool COscMng::MakeCurrent(const AcquisitionRecord* acq) {
    for (const auto& a : m_acquisitions)
        if (a.get() == acq) {
            m_current = a.get();
            return true;
        }
    return false;
}

bool COscMng::SelectAcquisition(std::string_view name) {
    AcquisitionRecord* acq = FindAcquisition(name);
    if (!acq) return false;
    m_current = acq;
    return true;
}

AcquisitionRecord* COscMng::Acquisition(int pos) const {
    return (pos >= 0 && pos < AcquisitionCount()) ? m_acquisitions[std::size_t(pos)].get() : nullptr;
}

void COscMng::CloseCurrentAcquisition() {
    auto it = std::find_if(m_acquisitions.begin(), m_acquisitions.end(),
                           [this](const auto& a) { return a.get() == m_current; });
    if (it == m_acquisitions.end()) return;
    // The reader fills the current acquisition's buffers.
    StopReaderQuietly();
    // The position is taken before erase invalidates the iterator. The successor becomes current,
    // or the new last one if the last was closed: of three, closing index 1 selects the former
    // third, closing index 2 selects index 1. Closing the only one leaves null.
    std::size_t pos = std::size_t(it - m_acquisitions.begin());
    m_acquisitions.erase(it);
    if (pos != 0 && pos == m_acquisitions.size()) --pos;
    m_current = m_acquisitions.empty() ? nullptr : m_acquisitions[pos].get();
}

bool COscMng::DeleteAcquisition(const AcquisitionRecord* acq) {
    // The null test matters when nothing is current: a null acq would otherwise equal m_current
    // and report a deletion.
    if (acq && acq == m_current) {
        CloseCurrentAcquisition();
        return true;
    }
    auto it = std::find_if(m_acquisitions.begin(), m_acquisitions.end(), [acq](const auto& a) { return a.get() == acq; });
    if (it == m_acquisitions.end()) return false;
    // The reader only ever fills the current acquisition.
    m_acquisitions.erase(it);
    return true;
}

void COscMng::DeleteAllAcquisitions() {
    if (!m_acquisitions.empty()) StopReaderQuietly();
    m_current = nullptr;
    m_acquisitions.clear();
}

bool COscMng::AddSignal(std::string_view name) {
    const SIGN_REC* rec = GetSampledSignRecByName(name);
    return m_current && rec && m_current->AddSignal(rec);
}

// The name must also belong to a sampled signal of the definitions; otherwise the record is not
// even asked.
bool COscMng::RemoveSignal(std::string_view name) {
    return m_current && GetSampledSignRecByName(name) && m_current->RemoveSignal(name);
}

bool COscMng::SetTriggerSignal(std::string_view name) {
    if (!m_current) return false;
    if (name.empty()) {
        m_current->ClearTriggerSignal();
        return true;
    }
    // Searches all defined signals, not just the sampled ones, so trigger-only signals are
    // accepted here. A refused name leaves the former trigger in place.
    const SIGN_REC* rec = m_defs.GetSignRecByName(name);
    if (!rec || !CanTrigger(*rec)) return false;
    m_current->SetTriggerSignal(rec);
    return true;
}

int COscMng::SignalCount() const { return m_current ? m_current->SignalCount() : 0; }

const SIGN_REC* COscMng::Signal(int i) const { return m_current ? m_current->Signal(i) : nullptr; }

const SIGN_REC* COscMng::TriggerSignal() const { return m_current ? m_current->TriggerSignal() : nullptr; }

bool COscMng::HasTriggerSignal() const { return m_current && m_current->HasTriggerSignal(); }

int COscMng::GetSamples() const { return m_current ? m_current->Setup().samples : 0; }

// The set-up holds 16 bits, so callers must stay within 0 to 65535; 65536 would be stored as 0.
void COscMng::SetSamples(int samples) {
    if (m_current) m_current->Setup().samples = uint16_t(samples);
}

double COscMng::GetDuration() const { return m_current ? m_current->Setup().maxDuration : 0.0; }

void COscMng::SetDuration(double ms) {
    if (m_current) m_current->Setup().maxDuration = ms;
}

int COscMng::GetChannelCount() const { return m_current ? m_current->Setup().numCh : 0; }

double COscMng::GetTriggerLevel() const { return m_current ? double(m_current->Setup().trgLevel) : 0.0; }

// Stored in single precision, so GetTriggerLevel may return a slightly different value: 0.1 comes
// back as about 0.1000000015.
void COscMng::SetTriggerLevel(double level) {
    if (m_current) m_current->Setup().trgLevel = float(level);
}

int COscMng::GetTriggerSlope() const { return m_current ? m_current->Setup().trgSlope : 0; }

void COscMng::SetTriggerSlope(int slope) {
    if (m_current) m_current->Setup().trgSlope = uint16_t(slope);
}

double COscMng::GetTriggerOffset() const { return m_current ? double(m_current->Setup().trgOffset) : 0.0; }

void COscMng::SetTriggerOffset(double samples) {
    if (!m_current) return;
    // Truncated toward zero; what no 32-bit offset can hold ends at its limits (NaN gives 0).
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // NaN is tested first because clamp would pass it on, and converting it to an integer is
    // undefined. 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    double t = std::isnan(samples) ? 0.0 : std::trunc(std::clamp(samples, lo, hi));
    m_current->Setup().trgOffset = int32_t(t);
}

std::string COscMng::GetErrorText() const {
    // The generic text also answers for kErrNone and for codes the switch does not list.
    unsigned id = ctlres::MngGenericError;
    switch (m_error) {
    case kErrNoDocument: id = ctlres::MngInvalidDocument; break;
    case kErrLibrary: id = ctlres::MngLibraryError; break;
    case kErrNoAcquisition: id = ctlres::MngInvalidData; break;
    case kErrCommunication: id = ctlres::MngCommError; break;
    default: break;
    }
    return GetResourceString(id);
}

} // namespace kym
