/*
 * Works out a capture's sample divider and sample count from typed texts, within the target's
 * 16-bit limits and the buffer share of each channel. The free functions at the top do the
 * arithmetic, and both the one-shot conversion and the page use them. The page moves signals
 * between a sorted and an ordered list, writes the ordered one back to the acquisition, then
 * recomputes, because the signal count sets each channel's share. Recomputing runs from sample
 * time to duration, each step using the result before it. Until initialisation ends, texts are
 * formatted from the stored values; afterwards the values are read from the texts.
 */
#include "dialogs/DlgPPOscSign.h"

#include "dialogs/DialogText.h"
#include "platform/sys/CNum.h"
#include "support/Support.h"
#include "platform/sys/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace kym {
namespace {

constexpr int64_t kMaxRate = 65535;

struct RateResult {
    uint16_t rate = 0;
    bool clamped = false; // longer than the longest sample time
};

RateResult RateFromSampleTime(double ms, uint32_t minT)
{
    // trunc(ms × 10000 ÷ minT) − 1; a minT of 0 reads as the longest divider.
    const double steps = minT ? dlg::wholePeriods(ms, minT) : (ms > 0 ? HUGE_VAL : 0.0);
    // The upper bound leaves one value above kMaxRate after the subtraction, so a too long time is
    // still recognised below. With minT 1000, 0.35 ms is 3.5 periods, cut to 3, which gives rate 2
    // and 0.3 ms.
    const int64_t rate = dlg::truncClamped(steps, 0, kMaxRate + 2) - 1;
    // Less than one whole period, zero and negative times all end at divider 0, the shortest
    // sample time.
    if (rate < 0)
        return {0, false};
    if (rate > kMaxRate)
        return {uint16_t(kMaxRate), true};
    return {uint16_t(rate), false};
}

float EffectiveMs(uint16_t rate, uint32_t minT) { return float((double(rate) + 1.0) * double(minT) * 0.0001); }

double MaxSamplesFor(uint16_t dimBufferMax, int signalCount)
{
    // The channels share one buffer and the integer division drops the remainder: 1000 samples
    // over 3 signals leave 333 each. Without signals the whole buffer counts, which also avoids
    // dividing by zero.
    return signalCount > 0 ? double(dimBufferMax / unsigned(signalCount)) : double(dimBufferMax);
}

double MaxDurationMs(uint16_t rate, uint32_t minT, double maxSamples)
{
    return (double(rate) + 1.0) * double(minT) * maxSamples * 0.0001;
}

// Widened before multiplying, since 65536 periods of a large minT do not fit 32 bits.
uint64_t PeriodUnits(uint16_t rate, uint32_t minT) { return (uint64_t(rate) + 1) * minT; }

// Samples of the duration, counted in whole sample periods rather than divided by the
// 32-bit effective time: 100 ms at 0.1 ms are 1000 samples, not 999.99998. A negative
// duration gives no samples: kept to 16 bits it would ask the target for more samples
// than its buffer holds.
uint16_t SamplesFor(double duration, uint64_t periodUnits)
{
    if (periodUnits == 0)
        return 0;
    return uint16_t(dlg::truncClamped(dlg::wholePeriods(duration, periodUnits), 0, 65535));
}

std::string LongestSampleTimeText(uint32_t minT) { return cformat("%.2f", 65536.0 * double(minT) * 0.0001); }

std::string Lower(std::string_view s)
{
    return asciiLowered(s);
}

} // namespace

CaptureTiming ConvertCaptureTiming(uint32_t minT, uint16_t dimBufferMax, int signalCount, double sampleTimeMs,
                                   double durationMs)
{
    CaptureTiming t;
    const RateResult rate = RateFromSampleTime(sampleTimeMs, minT);
    t.rate = rate.rate;
    t.rateClamped = rate.clamped;
    t.effective = EffectiveMs(t.rate, minT);
    t.maxSamples = MaxSamplesFor(dimBufferMax, signalCount);
    t.maxDuration = MaxDurationMs(t.rate, minT, t.maxSamples);
    // A NaN would pass the limit test below, as every comparison with it is false, so it becomes 0
    // first.
    t.duration = std::isnan(durationMs) ? 0.0 : durationMs;
    if (t.duration > t.maxDuration) {
        t.duration = std::trunc(t.maxDuration);
        t.durationClamped = true;
    }
    t.samples = SamplesFor(t.duration, PeriodUnits(t.rate, minT));
    return t;
}

bool SignalNameLess(const SIGN_REC* a, const SIGN_REC* b)
{
    const std::string la = Lower(SignalName(*a)), lb = Lower(SignalName(*b));
    // Names that differ only in case are ordered by their exact spelling, so their place does not
    // depend on insertion order.
    if (la != lb)
        return la < lb;
    return SignalName(*a) < SignalName(*b);
}

void CDlgPPOscSign::OnInitDialog()
{
    if (!m_acq) {
        ProgramError("DlgPPOscSign", 74);
        return;
    }
    const int count = m_acq->AvailableSignalCount();
    if (count <= 0)
        return;
    m_hasContent = true;
    const OscSetup& setup = m_acq->Setup();
    m_minTimeLabel = cformat("Min time: %g ms", double(setup.minSampleTime) * 0.0001);

    for (int i = 0; i < count; ++i) {
        const SIGN_REC* rec = m_acq->AvailableSignal(i);
        if (rec && !m_acq->HasSignal(rec))
            InsertAvailable(rec);
    }
    // Stored signals are taken over only when the definitions match; otherwise the selected list
    // starts empty and the rebuild below clears the acquisition's signals.
    if (m_acq->SameDefinitions())
        for (int i = 0; i < m_acq->SignalCount(); ++i)
            m_selected.push_back(m_acq->Signal(i));
    UpdateAddEnabled();

    // The first pass uses the acquisition's old signal count, the second the rebuilt one.
    // m_initialized stays false through both, so they format the texts instead of parsing empty
    // ones.
    Recompute();
    RebuildSignals();
    Recompute();
    m_initialized = true;
}

void CDlgPPOscSign::InsertAvailable(const SIGN_REC* rec)
{
    m_available.insert(std::upper_bound(m_available.begin(), m_available.end(), rec, SignalNameLess), rec);
}

void CDlgPPOscSign::UpdateAddEnabled()
{
    m_addEnabled = m_acq && int(m_selected.size()) < m_acq->MaxSignals();
}

void CDlgPPOscSign::RebuildSignals()
{
    // Cleared and refilled in full, so that the channel order follows m_selected after any add or
    // remove.
    m_acq->ClearSignals();
    for (const SIGN_REC* rec : m_selected)
        m_acq->AddSignal(rec);
}

void CDlgPPOscSign::OnAdd(int availableIndex)
{
    if (!m_hasContent || !m_addEnabled || availableIndex < 0 || availableIndex >= int(m_available.size()))
        return;
    m_selected.push_back(m_available[std::size_t(availableIndex)]);
    m_available.erase(m_available.begin() + availableIndex);
    UpdateAddEnabled();
    // The rebuild must come before Recompute, which reads the signal count from the acquisition.
    RebuildSignals();
    Recompute();
}

void CDlgPPOscSign::OnRemove(int selectedIndex)
{
    if (!m_hasContent || selectedIndex < 0 || selectedIndex >= int(m_selected.size()))
        return;
    // Copied to the other list before the erase, which shifts the later entries onto this index.
    InsertAvailable(m_selected[std::size_t(selectedIndex)]);
    m_selected.erase(m_selected.begin() + selectedIndex);
    UpdateAddEnabled();
    RebuildSignals();
    Recompute();
}

void CDlgPPOscSign::OnDblClickAvailable(int availableIndex)
{
    if (m_acq && int(m_selected.size()) < m_acq->MaxSignals())
        OnAdd(availableIndex);
}

void CDlgPPOscSign::OnDblClickSelected(int selectedIndex)
{
    if (!m_selected.empty())
        OnRemove(selectedIndex);
}

void CDlgPPOscSign::OnSampleTimeChanged(std::string text)
{
    m_sampleTimeText = std::move(text);
    // m_hasContent also guarantees that m_acq is set, which Recompute relies on.
    if (m_hasContent)
        Recompute();
}

void CDlgPPOscSign::OnDurationChanged(std::string text)
{
    m_durationText = std::move(text);
    if (m_hasContent)
        Recompute();
}

void CDlgPPOscSign::StepRate()
{
    OscSetup& setup = m_acq->Setup();
    // A text formatted from the stored divider is not parsed back, because its two decimals could
    // change the divider. With minT 125 and rate 4, 0.0625 ms shows as "0.06", which would read as
    // 4 periods and give rate 3.
    if (!m_initialized || m_ownSampleTime.Stands(m_sampleTimeText, setup.rate, setup.minSampleTime))
        return;
    const RateResult rate = RateFromSampleTime(dlg::num(m_sampleTimeText), setup.minSampleTime);
    setup.rate = rate.rate;
    if (rate.clamped) {
        m_sampleTimeText = LongestSampleTimeText(setup.minSampleTime);
        m_ownSampleTime.Record(m_sampleTimeText, setup.rate, setup.minSampleTime);
    }
}

void CDlgPPOscSign::StepDuration()
{
    OscSetup& setup = m_acq->Setup();
    double duration = 0.0;
    bool keep = false; // the samples are those the duration text was formatted from
    if (!m_initialized) {
        duration = double(setup.samples) * double(m_effective);
        m_durationText = cformat("%.2f", duration);
        m_ownDuration.Record(m_durationText, setup.samples, m_effective);
        keep = true;
    } else {
        duration = dlg::num(m_durationText);
        keep = m_ownDuration.Stands(m_durationText, setup.samples, m_effective);
    }
    // Applies to a kept duration too, since adding a signal shrinks the limit. The result is cut
    // to whole milliseconds, so 333.3 becomes 333, and the samples are then counted anew.
    if (duration > m_maxDuration) {
        duration = std::trunc(m_maxDuration);
        const long long whole = dlg::truncClamped(duration, INT64_MIN, INT64_MAX);
        m_durationText = cformat("%lld", whole);
        keep = false;
    }
    if (!keep || setup.samples > m_maxSamples)
        setup.samples = SamplesFor(duration, PeriodUnits(setup.rate, setup.minSampleTime));
    m_durationLabel = cformat("of %s ms ( %d of %d samples )", m_maxDurationText.c_str(), int(setup.samples),
                              int(m_maxSamples));
}

void CDlgPPOscSign::Recompute()
{
    // The order matters: the divider gives the effective time and, with the samples per channel,
    // the longest duration, against which StepDuration then checks.
    OscSetup& setup = m_acq->Setup();
    m_maxSamples = MaxSamplesFor(setup.dimBufferMax, m_acq->SignalCount());
    StepRate();
    m_effective = EffectiveMs(setup.rate, setup.minSampleTime);
    if (!m_initialized) {
        m_sampleTimeText = cformat("%.2f", double(m_effective));
        m_ownSampleTime.Record(m_sampleTimeText, setup.rate, setup.minSampleTime);
    }
    m_effectiveLabel = cformat("Effective: %.2f ms", double(m_effective));
    m_maxDuration = MaxDurationMs(setup.rate, setup.minSampleTime, m_maxSamples);
    setup.maxDuration = m_maxDuration;
    m_maxDurationText = cformat("%.2f", m_maxDuration);
    StepDuration();
}

void CDlgPPOscSign::OnOK()
{
    if (!m_hasContent)
        return;
    // Relies on m_effective and m_maxDuration from the last Recompute, which each accepted edit or
    // list change has already run.
    StepRate();
    StepDuration();
}

} // namespace kym
