/*
 * Keeps an acquisition's signal list, the saved track settings that go with it, and the channel
 * buffers built from its set-up. Adding a signal also appends a blank, not yet valid view under
 * the same name, and from then on views are found by name rather than by position, because
 * clearing the signals leaves the views behind. Signals are held as plain pointers; copies the
 * acquisition owns are kept alive in a second list. The loading flag, which starts out true, holds
 * back reading and storing of views. Questions about the loaded definitions are passed to the
 * manager.
 */
#include "acq/AcqData.h"

#include "platform/sys/AsciiCase.h"
#include "platform/sys/TextCodec.h"
#include "support/Support.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kym {
namespace {

// The result points into the argument's own characters, so it must not outlive them. Either slash
// counts as a separator: "C:\defs/a.txt" gives "a.txt", and a path ending in a separator gives an
// empty name.
std::string_view fileNamePart(std::string_view path) {
    std::size_t sep = path.find_last_of("/\\");
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

} // namespace

void SignalView::SetName(std::string_view text) {
    // Clearing the whole field first removes the tail of a longer earlier name and guarantees a
    // final zero: a 100-byte text keeps 79 bytes and byte 80 stays zero.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), std::min(text.size(), sizeof name - 1));
}

std::string_view SignalView::Name() const { return std::string_view(name, strnlen(name, sizeof name)); }

std::string_view SignalName(const SIGN_REC& rec) {
    return std::string_view(rec.name, strnlen(rec.name, sizeof rec.name));
}

AcquisitionRecord::AcquisitionRecord(std::string_view definitionsPath) : m_defsName(fileNamePart(definitionsPath)) {}

AcquisitionRecord::~AcquisitionRecord() = default;

const SIGN_REC* AcquisitionRecord::Signal(int i) const {
    return (i >= 0 && i < SignalCount()) ? m_signals[std::size_t(i)] : nullptr;
}

bool AcquisitionRecord::AddSignal(const SIGN_REC* rec) {
    if (!rec) return false;
    std::string_view name = SignalName(*rec);
    for (const SIGN_REC* s : m_signals)
        if (SignalName(*s) == name) return false;
    try {
        // Room for the pointer is made before the view is added, so the push_back after the try
        // block cannot fail and leave a view without its signal.
        m_signals.reserve(m_signals.size() + 1);
        SignalView view;
        view.SetName(name);
        m_signalViews.push_back(view);
    } catch (const std::bad_alloc&) {
        ProgramError("AcqData", 674);
        return false;
    }
    m_signals.push_back(rec);
    return true;
}

bool AcquisitionRecord::AddOwnedSignal(std::unique_ptr<SIGN_REC> rec) {
    if (!rec) return false;
    rec->ownedCopy = 1;
    if (!AddSignal(rec.get())) return false; // the offered copy is released here
    // Moving the unique_ptr does not move the record, so the pointer already stored in m_signals
    // stays good.
    m_ownedSignals.push_back(std::move(rec));
    return true;
}

// Only the list entry and the first view with exactly these bytes go. An owned copy stays in
// m_ownedSignals, so other pointers to it remain usable.
bool AcquisitionRecord::RemoveSignal(std::string_view name) {
    auto sig = std::find_if(m_signals.begin(), m_signals.end(),
                            [&](const SIGN_REC* s) { return SignalName(*s) == name; });
    if (sig == m_signals.end()) return false;
    m_signals.erase(sig);
    auto view = std::find_if(m_signalViews.begin(), m_signalViews.end(),
                             [&](const SignalView& v) { return v.Name() == name; });
    if (view != m_signalViews.end()) m_signalViews.erase(view);
    return true;
}

bool AcquisitionRecord::HasSignal(const SIGN_REC* rec) const {
    return rec && std::find(m_signals.begin(), m_signals.end(), rec) != m_signals.end();
}

// Compares addresses, not names, and stays true for an owned copy after it has left the signal
// list.
bool AcquisitionRecord::IsOwnedSignal(const SIGN_REC* rec) const {
    return rec && std::any_of(m_ownedSignals.begin(), m_ownedSignals.end(),
                              [rec](const std::unique_ptr<SIGN_REC>& o) { return o.get() == rec; });
}

int AcquisitionRecord::AvailableSignalCount() const { return m_manager ? m_manager->AvailableSignalCount() : 0; }

const SIGN_REC* AcquisitionRecord::AvailableSignal(int i) const {
    return m_manager ? m_manager->AvailableSignal(i) : nullptr;
}

int AcquisitionRecord::AvailableTriggerSignalCount() const {
    return m_manager ? m_manager->AvailableTriggerSignalCount() : 0;
}

const SIGN_REC* AcquisitionRecord::AvailableTriggerSignal(int i) const {
    return m_manager ? m_manager->AvailableTriggerSignal(i) : nullptr;
}

int AcquisitionRecord::MaxSignals() const { return m_manager ? m_manager->MaxSignals() : 0; }

bool AcquisitionRecord::StoreView(const AcqViewState* state) {
    if (!state || m_loading) return false;
    m_view = *state;
    m_view.valid = true;
    return true;
}

// Works in either direction: a valid saved view is copied out to the caller, but with none saved,
// or while loading, the caller's state becomes the saved view. Both cases return true, so the
// result does not tell which happened.
bool AcquisitionRecord::ExchangeView(AcqViewState* state) {
    if (!state) return false;
    if (m_view.valid && !m_loading) {
        *state = m_view;
    } else {
        m_view = *state;
        m_view.valid = true;
    }
    return true;
}

// An exact byte match anywhere in the list wins over an earlier view that merely reads the same.
// The pointer leads into m_signalViews, so adding or removing a signal can invalidate it.
SignalView* AcquisitionRecord::FindSignalView(std::string_view name) {
    auto it = std::find_if(m_signalViews.begin(), m_signalViews.end(),
                           [&](const SignalView& v) { return v.Name() == name; });
    // A track's name comes back from the chart's wide text as UTF-8, also for a signal the
    // definitions name in Windows-1252: the view of the same characters is that signal's.
    if (it == m_signalViews.end())
        it = std::find_if(m_signalViews.begin(), m_signalViews.end(),
                          [&](const SignalView& v) { return sameText(v.Name(), name); });
    return it == m_signalViews.end() ? nullptr : &*it;
}

const SignalView* AcquisitionRecord::FindSignalView(std::string_view name) const {
    return const_cast<AcquisitionRecord*>(this)->FindSignalView(name);
}

bool AcquisitionRecord::GetSignalView(std::string_view name, SignalView* out) const {
    const SignalView* v = FindSignalView(name);
    // A view created by AddSignal is not valid until SetSignalView fills it, so a fresh signal
    // reports false here and the caller's output is left untouched.
    if (!out || !v || !v->valid || m_loading) return false;
    *out = *v;
    return true;
}

bool AcquisitionRecord::SetSignalView(std::string_view name, const SignalView& view) {
    SignalView* v = FindSignalView(name);
    if (!v) return false;
    // The name stays: it is the key the view is found by.
    char key[kSignalViewNameSize];
    std::memcpy(key, v->name, sizeof key);
    *v = view;
    std::memcpy(v->name, key, sizeof key);
    v->valid = true;
    return true;
}

ChannelBuffer* AcquisitionRecord::Channel(int i) {
    return (i >= 0 && i < ChannelCount()) ? &m_channels[std::size_t(i)] : nullptr;
}

const ChannelBuffer* AcquisitionRecord::Channel(int i) const {
    return (i >= 0 && i < ChannelCount()) ? &m_channels[std::size_t(i)] : nullptr;
}

// Discards all samples and invalidates pointers obtained from Channel().
void AcquisitionRecord::RebuildChannels() {
    m_channels.clear();
    // A count of 1 to 3 is taken as it is; anything else, such as 0 or 7, gives kOscChannels
    // buffers.
    int count = (m_setup.numCh >= 1 && m_setup.numCh <= 3) ? m_setup.numCh : kOscChannels;
    m_channels.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ChannelBuffer& ch = m_channels[std::size_t(i)];
        ch.scopeParam = m_setup.scope[i];
        ch.dataSize = m_setup.chDim[i];
        ch.dataType = m_setup.chType[i];
        ch.memAddress = m_setup.chAddrM[i];
        ch.dataAddress = m_setup.chAddrD[i];
        ch.bitPos = m_setup.bitPos[i];
        ch.scale = m_setup.gain[i];
        ch.offset = m_setup.offset[i];
        ch.samples.assign(m_setup.samples, 0u);
    }
}

void AcquisitionRecord::SetDefinitionsName(std::string_view path) {
    m_defsName = fileNamePart(path);
    m_sameDefinitions = true;
}

void AcquisitionRecord::MatchDefinitionsName(std::string_view path) {
    std::string_view name = fileNamePart(path);
    // The comparison must come before the new name is stored, or it would always match. Folders
    // and ASCII case are ignored: "D:\x\PLANT.DEF" matches a stored "plant.def". After a mismatch
    // the new name is kept, so a second call with the same path reports a match.
    m_sameDefinitions = equalsIgnoreAsciiCase(name, m_defsName);
    m_defsName = name;
}

} // namespace kym
