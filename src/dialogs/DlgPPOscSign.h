// The "Signal" page of the acquisition properties: which signals are sampled (in channel
// order), the sample time and the duration, worked out into the acquisition's sample
// divider and sample count with the limits of the target's buffer. The page edits the
// acquisition while it is open; the widgets (dialogs/qt) only pass texts and clicks here.
// Control thread only. Nothing here throws.
#pragma once

#include "acq/AcqData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kym {

// Sample time and duration in ms turned into a divider and a sample count, as the page
// does once the user has typed both.
struct CaptureTiming {
    uint16_t rate = 0;           // divider; the sample period is (rate + 1) × minT
    uint16_t samples = 0;        // per channel
    float effective = 0.0f;      // effective sample time, ms
    double maxSamples = 0.0;     // samples per channel the buffer allows
    double maxDuration = 0.0;    // longest duration at this rate, ms
    double duration = 0.0;       // the duration used, ms (clamped to maxDuration)
    bool rateClamped = false;    // the sample time was longer than the longest one
    bool durationClamped = false;
};
// minT in 0.1 µs, dimBufferMax in samples, signalCount the number of sampled signals.
CaptureTiming ConvertCaptureTiming(uint32_t minT, uint16_t dimBufferMax, int signalCount, double sampleTimeMs,
                                   double durationMs);

class CDlgPPOscSign {
public:
    explicit CDlgPPOscSign(AcquisitionRecord* acq) : m_acq(acq) {}

    // The page's opening: lists filled, texts formatted from the acquisition, and the
    // acquisition's signals rebuilt from the selected list.
    void OnInitDialog();
    bool Initialized() const { return m_initialized; }
    // False when the page stays empty (no acquisition, or definitions without signals).
    bool HasContent() const { return m_hasContent; }

    // Available signals (sorted by name) and selected ones (channel order).
    const std::vector<const SIGN_REC*>& Available() const { return m_available; }
    const std::vector<const SIGN_REC*>& Selected() const { return m_selected; }
    bool AddEnabled() const { return m_addEnabled; }
    // ">>" with item i of the available list selected, "<<" with item i of the selected
    // list; an index outside the list moves nothing.
    void OnAdd(int availableIndex);
    void OnRemove(int selectedIndex);
    void OnDblClickAvailable(int availableIndex);
    void OnDblClickSelected(int selectedIndex);

    // The two edits; each change runs the recompute chain, which may rewrite them.
    const std::string& SampleTimeText() const { return m_sampleTimeText; }
    const std::string& DurationText() const { return m_durationText; }
    void OnSampleTimeChanged(std::string text);
    void OnDurationChanged(std::string text);

    const std::string& MinTimeLabel() const { return m_minTimeLabel; }
    const std::string& EffectiveLabel() const { return m_effectiveLabel; }
    const std::string& DurationLabel() const { return m_durationLabel; }
    const std::string& MaxDurationText() const { return m_maxDurationText; }
    double MaxSamples() const { return m_maxSamples; }
    double MaxDuration() const { return m_maxDuration; }
    float Effective() const { return m_effective; }

    // OK: the rate and the samples once more from the texts as they stand.
    void OnOK();

private:
    void Recompute();
    void StepRate();
    void StepDuration();
    void RebuildSignals();
    void InsertAvailable(const SIGN_REC* rec);
    void UpdateAddEnabled();

    AcquisitionRecord* m_acq = nullptr;
    std::vector<const SIGN_REC*> m_available;
    std::vector<const SIGN_REC*> m_selected;
    std::string m_sampleTimeText;
    std::string m_durationText;
    std::string m_maxDurationText;
    std::string m_minTimeLabel;
    std::string m_effectiveLabel;
    std::string m_durationLabel;
    double m_maxSamples = 0.0;
    double m_maxDuration = 0.0;
    float m_effective = 0.0f;
    bool m_initialized = false;
    bool m_hasContent = false;
    bool m_addEnabled = true;
};

// Case-insensitive order of signal names, as the sorted lists show them.
bool SignalNameLess(const SIGN_REC* a, const SIGN_REC* b);

} // namespace kym
