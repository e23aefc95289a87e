// Signal records and a stand-in for the manager, shared by the acquisition, dialog and export
// tests.
#pragma once

#include "acq/AcqData.h"

#include <cstring>
#include <deque>
#include <string>

namespace kym::test {

inline SIGN_REC MakeSignal(const char* name, int32_t idx, int32_t trg = kTrgSampleOnly, int32_t type = kTypeInt16) {
    SIGN_REC r{};
    r.idx = idx;
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.type = type;
    r.trg = trg;
    r.scale = 1.0;
    std::strncpy(r.um, "rpm", sizeof r.um - 1);
    return r;
}

// The signals of a loaded definitions file, as the acquisition reaches them.
class FakeOwner : public AcqOwner {
public:
    const SIGN_REC* Add(const SIGN_REC& rec) { return &m_signals.emplace_back(rec); }

    int AvailableSignalCount() const override { return int(m_signals.size()); }
    const SIGN_REC* AvailableSignal(int i) const override {
        const SIGN_REC* r = at(i);
        return r && CanBeSampled(*r) ? r : nullptr;
    }
    int AvailableTriggerSignalCount() const override {
        int n = 0;
        for (const SIGN_REC& r : m_signals) n += CanTrigger(r) ? 1 : 0;
        return n;
    }
    const SIGN_REC* AvailableTriggerSignal(int i) const override {
        for (const SIGN_REC& r : m_signals)
            if (CanTrigger(r) && i-- == 0) return &r;
        return nullptr;
    }
    const SIGN_REC* FindDefinedSignal(std::string_view name) const override {
        for (const SIGN_REC& r : m_signals)
            if (SignalName(r) == name) return &r;
        return nullptr;
    }
    int MaxSignals() const override { return 4; }

private:
    const SIGN_REC* at(int i) const { return i >= 0 && i < int(m_signals.size()) ? &m_signals[std::size_t(i)] : nullptr; }
    std::deque<SIGN_REC> m_signals; // stable addresses, as the loaded definitions keep them
};

} // namespace kym::test
