// The "Trigger" page of the acquisition properties: the trigger signal, its level in
// engineering units (stored raw with the signal's scale and offset), the slope and the
// delay in ms (stored in samples). The trigger signal changes at once; the level, slope
// and delay reach the acquisition on OK, the delay also whenever it is recomputed.
// Control thread only. Nothing here throws.
#pragma once

#include "acq/AcqData.h"
#include "platform/ui/UiServices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kym {

// The level range of a trigger signal in engineering units; false when its type has none
// (float, bit and any code without a range).
struct LevelRange {
    double min = 0.0;
    double max = 0.0;
};
bool TriggerLevelRange(const SIGN_REC& rec, LevelRange* range);

// The slope combo's entries, in order.
struct SlopeEntry {
    const char* text;
    uint16_t value;
};
inline constexpr SlopeEntry kSlopeEntries[] = {{"Pos", 1}, {"Neg", 2}};

class CDlgPPTriggerProp {
public:
    CDlgPPTriggerProp(AcquisitionRecord* acq, bool reverseLinear) : m_acq(acq), m_reverseLinear(reverseLinear) {}

    void OnInitDialog();
    bool Initialized() const { return m_initialized; }
    bool HasContent() const { return m_hasContent; }
    // Every activation of the page (the Signal page may have changed rate and samples).
    void OnSetActive();

    const std::vector<const SIGN_REC*>& Available() const { return m_available; }
    const std::vector<const SIGN_REC*>& Chosen() const { return m_chosen; }
    bool AddEnabled() const { return m_addEnabled; }
    bool LevelEnabled() const { return m_levelEnabled; }
    void OnAdd(int availableIndex);
    void OnRemove(int chosenIndex);
    void OnDblClickAvailable(int availableIndex);
    void OnDblClickChosen(int chosenIndex);
    // The entry of the chosen list that is selected (-1: none); it becomes the trigger
    // signal on OK.
    int ChosenSelection() const { return m_chosenSelection; }
    void SetChosenSelection(int index) { m_chosenSelection = index; }

    const std::string& LevelText() const { return m_levelText; }
    void SetLevelText(std::string text) { m_levelText = std::move(text); }
    const std::string& DelayText() const { return m_delayText; }
    void OnDelayChanged(std::string text);
    const std::string& EffectiveDelayLabel() const { return m_effectiveLabel; }
    // Index into kSlopeEntries, -1 when none is selected.
    int SlopeSelection() const { return m_slopeSelection; }
    void SetSlopeSelection(int index) { m_slopeSelection = index; }

    // The range check of the level against the trigger signal, without a message: an
    // out-of-range level is clamped and rewritten.
    void ClampLevelQuietly();
    // Apply, the first step of the sheet's OK: false when the level was out of range and
    // the user chose not to correct it (the sheet then stays open on this page).
    bool OnApply(UiServices& ui, WindowHandle owner);
    // OK: level, slope, trigger signal and delay into the acquisition.
    void OnOK();

    // Raw ↔ engineering with a signal's scale and offset; a scale of 0 counts as 1. The
    // reverse-linear transform swaps the two directions.
    static double RawToEngineering(double raw, double scale, double offset, bool reverseLinear);
    static double EngineeringToRaw(double eng, double scale, double offset, bool reverseLinear);

    double LevelToRaw(double eng) const;
    double LevelToEngineering(double raw) const;

private:
    enum class RangeCheck { InRange, BelowMin, AboveMax, NoCheck };
    RangeCheck CheckLevel(double level, LevelRange* range) const;
    void RecomputeDelay();
    void UpdateLevelEnabled();

    AcquisitionRecord* m_acq = nullptr;
    bool m_reverseLinear = false;
    std::vector<const SIGN_REC*> m_available;
    std::vector<const SIGN_REC*> m_chosen;
    std::string m_levelText;
    std::string m_delayText;
    std::string m_effectiveLabel;
    int m_slopeSelection = -1;
    int m_chosenSelection = -1;
    bool m_addEnabled = true;
    bool m_levelEnabled = true;
    bool m_initialized = false;
    bool m_hasContent = false;
};

} // namespace kym
