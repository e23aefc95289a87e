/*
 * Converts the trigger level between raw and engineering units, limits it to what the signal's
 * type can hold, and turns a delay in ms into whole samples. The acquisition's trigger signal
 * supplies scale, offset and type, so OnAdd sets it before checking the level; m_chosen holds at
 * most one signal. Level checks work on the text: OnApply may correct it, and OnOK then converts
 * and stores it. RecomputeDelay depends on the rate and sample count the acquisition holds at that
 * moment, so it runs again on activation and on OK.
 */
#include "dialogs/DlgPPTriggerProp.h"

#include "dialogs/DialogText.h"
#include "dialogs/DlgPPOscSign.h"
#include "platform/sys/CNum.h"
#include "support/Support.h"

#include <algorithm>
#include <cmath>

namespace kym {
namespace {

// Keeps the divisions in both conversions from dividing by zero.
double ScaleOrOne(double scale) { return scale == 0.0 ? 1.0 : scale; }

// trunc(x) kept to its low bits (modulus 2^16 or 2^32), as an unsigned value.
double LowBits(double x, double modulus)
{
    if (!std::isfinite(x))
        return 0.0;
    double r = std::fmod(std::trunc(x), modulus);
    // fmod keeps the sign of its dividend, so −1 with modulus 65536 is still −1 here and becomes
    // 65535.
    if (r < 0.0)
        r += modulus;
    return r;
}

} // namespace

// With scale 0.5 and offset 10, raw 100 gives 60, or 180 when reverseLinear is set.
double CDlgPPTriggerProp::RawToEngineering(double raw, double scale, double offset, bool reverseLinear)
{
    const double s = ScaleOrOne(scale);
    return reverseLinear ? (raw - offset) / s : raw * s + offset;
}

// Undoes RawToEngineering for the same arguments: with scale 0.5 and offset 10, 60 gives raw 100,
// and so does 180 when reverseLinear is set.
double CDlgPPTriggerProp::EngineeringToRaw(double eng, double scale, double offset, bool reverseLinear)
{
    const double s = ScaleOrOne(scale);
    return reverseLinear ? eng * s + offset : (eng - offset) / s;
}

// A type without a range returns false and leaves *range untouched. range may be null when only
// the answer is wanted.
bool TriggerLevelRange(const SIGN_REC& rec, LevelRange* range)
{
    const bool unit = rec.scale == 1.0 && rec.offset == 0.0;
    const double s = rec.scale, o = rec.offset;
    // A signed range: the scaled ends, both 0 when the scale is 0.
    auto signedRange = [&](double lo, double hi) {
        if (unit)
            return LevelRange{lo, hi};
        return LevelRange{(s == 0.0 ? 0.0 : s * lo) + o, (s == 0.0 ? 0.0 : s * hi) + o};
    };
    // Only the scaled top is truncated and wrapped; the offset is added afterwards. For UInt16 and
    // offset 0, scale 0.1 gives a top of 6553, and scale 2 gives 131070 − 65536 = 65534.
    auto unsignedRange = [&](double hi, double modulus) {
        if (unit)
            return LevelRange{0.0, hi};
        return LevelRange{o, LowBits(s * hi, modulus) + o};
    };
    LevelRange r;
    switch (rec.type) {
    case kTypeInt16: r = signedRange(-32768.0, 32767.0); break;
    case kTypeInt32: r = signedRange(-2147483648.0, 2147483647.0); break;
    case kTypeUInt16: r = unsignedRange(65535.0, 65536.0); break;
    case kTypeUInt32: r = unsignedRange(4294967295.0, 4294967296.0); break;
    case kTypeInt8: r = signedRange(-128.0, 127.0); break;
    // The modulus is 65536 here too, so scale 2 with offset 0 gives a top of 510.
    case kTypeUInt8: r = unsignedRange(255.0, 65536.0); break;
    default: return false;
    }
    if (range)
        *range = r;
    return true;
}

void CDlgPPTriggerProp::OnInitDialog()
{
    if (!m_acq || m_acq->AvailableTriggerSignalCount() <= 0)
        return;
    m_hasContent = true;
    for (int i = 0; i < m_acq->AvailableTriggerSignalCount(); ++i) {
        const SIGN_REC* rec = m_acq->AvailableTriggerSignal(i);
        if (rec && !m_acq->IsTriggerSignal(rec))
            m_available.insert(std::upper_bound(m_available.begin(), m_available.end(), rec, SignalNameLess), rec);
    }
    if (m_acq->SameDefinitions() && m_acq->HasTriggerSignal()) {
        m_chosen.push_back(m_acq->TriggerSignal());
        UpdateLevelEnabled();
    }
    m_addEnabled = m_chosen.empty();
    // Without a trigger signal the text is 0, whatever level is stored.
    m_levelText = cformat("%g", LevelToEngineering(double(m_acq->Setup().trgLevel)));
    // Must run before m_initialized is set, so that the delay comes from the stored trgOffset and
    // not from the still empty text.
    RecomputeDelay();
    // A stored slope that matches no entry leaves −1, and OnOK then keeps trgSlope unless an entry
    // has been selected.
    m_slopeSelection = -1;
    for (int i = 0; i < int(std::size(kSlopeEntries)); ++i)
        if (kSlopeEntries[i].value == m_acq->Setup().trgSlope)
            m_slopeSelection = i;
    m_initialized = true;
}

void CDlgPPTriggerProp::OnSetActive()
{
    if (m_hasContent)
        RecomputeDelay();
}

void CDlgPPTriggerProp::UpdateLevelEnabled()
{
    // A bit signal has no level to set.
    m_levelEnabled = !m_chosen.empty() && m_chosen.front()->type != kTypeBit;
}

void CDlgPPTriggerProp::OnAdd(int availableIndex)
{
    if (!m_hasContent || !m_chosen.empty() || availableIndex < 0 || availableIndex >= int(m_available.size()))
        return;
    const SIGN_REC* rec = m_available[std::size_t(availableIndex)];
    m_available.erase(m_available.begin() + availableIndex);
    m_chosen.push_back(rec);
    m_chosenSelection = 0;
    m_addEnabled = false;
    m_acq->SetTriggerSignal(rec);
    // Reads the trigger signal set just above. The typed number is not rescaled: with scale 1 and
    // offset 0, 40000 stays for UInt16 and becomes 32767 for Int16.
    ClampLevelQuietly();
    UpdateLevelEnabled();
}

void CDlgPPTriggerProp::OnRemove(int chosenIndex)
{
    if (!m_hasContent || chosenIndex < 0 || chosenIndex >= int(m_chosen.size()))
        return;
    const SIGN_REC* rec = m_chosen[std::size_t(chosenIndex)];
    m_chosen.erase(m_chosen.begin() + chosenIndex);
    m_available.insert(std::upper_bound(m_available.begin(), m_available.end(), rec, SignalNameLess), rec);
    m_chosenSelection = -1;
    m_addEnabled = m_chosen.empty();
    // From here CheckLevel answers NoCheck and LevelToRaw gives 0, although the level text stays.
    m_acq->ClearTriggerSignal();
}

void CDlgPPTriggerProp::OnDblClickAvailable(int availableIndex)
{
    if (m_chosen.empty())
        OnAdd(availableIndex);
}

void CDlgPPTriggerProp::OnDblClickChosen(int chosenIndex)
{
    if (!m_chosen.empty())
        OnRemove(chosenIndex);
}

void CDlgPPTriggerProp::OnDelayChanged(std::string text)
{
    m_delayText = std::move(text);
    if (m_hasContent)
        RecomputeDelay();
}

// NoCheck stands for no acquisition, no trigger signal or a type without a range, and *range is
// then not filled. The limits themselves count as in range. Unlike in TriggerLevelRange, range
// must not be null.
CDlgPPTriggerProp::RangeCheck CDlgPPTriggerProp::CheckLevel(double level, LevelRange* range) const
{
    if (!m_acq || !m_acq->HasTriggerSignal() || !TriggerLevelRange(*m_acq->TriggerSignal(), range))
        return RangeCheck::NoCheck;
    if (level < range->min)
        return RangeCheck::BelowMin;
    if (level > range->max)
        return RangeCheck::AboveMax;
    return RangeCheck::InRange;
}

void CDlgPPTriggerProp::ClampLevelQuietly()
{
    LevelRange range;
    switch (CheckLevel(dlg::num(m_levelText), &range)) {
    case RangeCheck::BelowMin: m_levelText = cformat("%g", range.min); break;
    case RangeCheck::AboveMax: m_levelText = cformat("%g", range.max); break;
    default: break;
    }
}

bool CDlgPPTriggerProp::OnApply(UiServices& ui, WindowHandle owner)
{
    if (!m_hasContent)
        return true;
    LevelRange range;
    const RangeCheck check = CheckLevel(dlg::num(m_levelText), &range);
    if (check != RangeCheck::BelowMin && check != RangeCheck::AboveMax)
        return true;
    const std::string format = dlg::String(dlg::IDS_TRIGGER_OUT_OF_RANGE);
    // The loaded text is the format itself, so it must take two doubles, the minimum first.
    const std::string text = cformat(format.c_str(), range.min, range.max);
    if (ui.messageBox(owner, text, {}, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    // Corrects only the text; the acquisition receives the level in OnOK.
    m_levelText = cformat("%g", check == RangeCheck::BelowMin ? range.min : range.max);
    return true;
}

void CDlgPPTriggerProp::OnOK()
{
    if (!m_hasContent)
        return;
    OscSetup& setup = m_acq->Setup();
    // Converted with the acquisition's own trigger signal, which OnAdd and OnRemove change at
    // once.
    setup.trgLevel = float(LevelToRaw(dlg::num(m_levelText)));
    if (m_slopeSelection >= 0 && m_slopeSelection < int(std::size(kSlopeEntries)))
        setup.trgSlope = kSlopeEntries[m_slopeSelection].value;
    // The selection is −1 after opening, so a page whose lists were not touched leaves the trigger
    // signal alone.
    if (m_chosenSelection >= 0 && m_chosenSelection < int(m_chosen.size()))
        m_acq->SetTriggerSignal(m_chosen[std::size_t(m_chosenSelection)]);
    RecomputeDelay();
}

double CDlgPPTriggerProp::LevelToRaw(double eng) const
{
    if (!m_acq) {
        ProgramError("DlgPPTriggerProp", 684);
        return 0.0;
    }
    const SIGN_REC* trg = m_acq->TriggerSignal();
    return trg ? EngineeringToRaw(eng, trg->scale, trg->offset, m_reverseLinear) : 0.0;
}

double CDlgPPTriggerProp::LevelToEngineering(double raw) const
{
    if (!m_acq) {
        ProgramError("DlgPPTriggerProp", 726);
        return 0.0;
    }
    const SIGN_REC* trg = m_acq->TriggerSignal();
    return trg ? RawToEngineering(raw, trg->scale, trg->offset, m_reverseLinear) : 0.0;
}

// The factor 10000 turns ms into units of 0.1 µs. With rate 19, minSampleTime 500 and a period of
// 10000 units, 12.5 ms gives 12 samples; the label shows 12.00 while the text stays 12.5.
void CDlgPPTriggerProp::RecomputeDelay()
{
    OscSetup& setup = m_acq->Setup();
    const uint64_t period = setup.SamplePeriodUnits();
    const int64_t samples = setup.samples;
    int64_t delay = setup.trgOffset;
    // A period of 0 gives no delay instead of a division by zero. A lower cap of −1 is enough, as
    // negative delays become 0 below.
    if (m_initialized)
        delay = period ? dlg::truncClamped(dlg::num(m_delayText) * 10000.0 / double(period), -1, samples) : 0;
    bool rewrite = !m_initialized;
    if (delay < 0)
        delay = 0;
    // The delay may equal the sample count but not pass it. With 1000 samples of 1 ms, a typed
    // 2000 becomes 1000.00, whereas a negative entry counts as 0 and its text stays.
    if (delay >= samples) {
        delay = samples;
        rewrite = true;
    }
    setup.trgOffset = int32_t(delay);
    const float effective =
        float((double(setup.rate) + 1.0) * double(delay) * double(setup.minSampleTime) * 0.0001);
    if (rewrite)
        m_delayText = cformat("%.2f", double(effective));
    m_effectiveLabel = cformat("Effective: %.2f ms", double(effective));
}

} // namespace kym
