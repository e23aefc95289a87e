// OscChartExchange: the samples of a finished run as track points, and the saved chart and
// track views.
#include "target/OscMng.h"

#include "graphic/ZuGraphCtl3Client.h"
#include "target/SampleDecode.h"

#include <vector>

namespace kym {

namespace {

// The channel's signal number a track's user data names, as the low 16 bits of its
// integer (an address-defined signal's negative number included); false when it holds
// no number.
bool trackSignal(const Variant& userData, uint16_t& signal) {
    // Signed and unsigned forms of a number meet in the same 16 bits: -3 as VT_I2 or VT_I4 gives
    // 65533.
    switch (userData.vt) {
    case VT_I1: signal = uint16_t(userData.cVal); return true;
    case VT_UI1: signal = userData.bVal; return true;
    case VT_I2: signal = uint16_t(userData.iVal); return true;
    case VT_UI2: signal = userData.uiVal; return true;
    case VT_I4: signal = uint16_t(userData.lVal); return true;
    case VT_UI4: signal = uint16_t(userData.ulVal); return true;
    default: break;
    }
    // Other types are converted on a copy, as the caller's value is const. If that fails,
    // FillTracks leaves the track out.
    Variant v(userData);
    if (FAILED(v.changeType(VT_UI2))) return false;
    signal = v.uiVal;
    return true;
}

} // namespace

// Matches tracks to channels by signal number and adds the channel's decoded values, with their
// times, to each matching track. Without a chart, an acquisition or a channel it returns early,
// and then the armed state isn't cleared either.
void OscChartExchange::FillTracks(CZuGraphCtl3* chart) {
    if (!chart || !*chart || !m_mng.CurrentAcquisition() || m_mng.CurrentAcquisition()->ChannelCount() == 0) return;
    int first = 0;
    int last = 0;
    m_mng.ReadTriggerIndices(first, last);
    const OscSetup& s = m_mng.CurrentAcquisition()->Setup();

    // The tracks and the signal number each stands for, asked once.
    std::vector<std::pair<CTrack3, uint16_t>> tracks;
    const int count = chart->GetTracksNo();
    for (int i = 0; i < count; ++i) {
        CTrack3 track = chart->GetTrack(i);
        uint16_t signal = 0;
        // Tracks without a number are dropped here. Several tracks may name the same signal, and
        // each of them is filled.
        if (track && trackSignal(track.GetUserData(), signal)) tracks.emplace_back(std::move(track), signal);
    }

    std::vector<double> values;
    std::vector<double> times;
    double lastTime = 0.0;
    for (int c = 0; c < m_mng.CurrentAcquisition()->ChannelCount(); ++c) {
        const ChannelBuffer& ch = *m_mng.CurrentAcquisition()->Channel(c);
        ChannelTransform t;
        t.type = ch.dataType;
        t.bitPos = ch.bitPos;
        t.swappedFloat = m_mng.IsSwappedFloat();
        t.reverseLinear = m_mng.IsReverseLinear();
        // The channel's own copy of the scale: the set-up's for a capture, the data file's
        // for a loaded acquisition (the set-up then still holds whatever was in use before).
        t.gain = ch.scale;
        t.offset = ch.offset;
        t.period = double(s.SamplePeriodUnits());
        // The smaller of the set-up's sample count and what the channel really holds, so
        // first(slots) stays inside the buffer: 1000 set up but 800 stored gives 800.
        const std::size_t slots = std::min<std::size_t>(s.samples, ch.samples.size());
        bool computed = false;
        for (auto& [track, signal] : tracks) {
            if (signal != ch.scopeParam) continue;
            // Decoding waits for the first matching track and its result serves the channel's
            // other tracks; a channel no track shows is not decoded at all.
            if (!computed) {
                const std::size_t n = ChannelValues(std::span(ch.samples).first(slots), first, last, t, values);
                // Every channel has the same sample times; they are worked out once.
                if (times.size() != n) PointTimes(n, t.period, times);
                computed = true;
            }
            track.AddSamples(values, times);
            // Number of points times the sample period: 1000 points at a period of 5 units give
            // 5000. The channel filled last decides the view range set below.
            lastTime = double(times.size()) * t.period;
        }
    }
    chart->SetViewRange(lastTime);
    m_mng.SetArmed(false);
}

// Finds the stored view by the track's name. When there is none it returns false and leaves the
// track as it is.
bool OscChartExchange::ApplyTrackView(CTrack3& track) {
    SignalView view;
    if (!m_mng.CurrentAcquisition() || !m_mng.CurrentAcquisition()->GetSignalView(track.GetName(), &view)) return false;
    track.SetMin(view.min);
    track.SetMax(view.max);
    track.SetDigitalView(view.digital);
    track.SetShow(view.show);
    track.SetColor(view.color);
    return true;
}

// A signal without a stored view counts as fitted; only a stored view with rangeFitted off gives
// false.
bool OscChartExchange::TrackRangeFitted(std::string_view name) const {
    SignalView view;
    return !m_mng.CurrentAcquisition() || !m_mng.CurrentAcquisition()->GetSignalView(name, &view) || view.rangeFitted;
}

// Counterpart of ApplyTrackView: the range, digital view, visibility and colour saved here are the
// values set there, so a new property has to be added to both.
void OscChartExchange::StoreTrackView(CTrack3& track, bool rangeFitted) {
    if (!m_mng.CurrentAcquisition()) return;
    const std::string name = track.GetName();
    SignalView view;
    view.SetName(name);
    view.min = track.GetMin();
    view.max = track.GetMax();
    view.digital = track.GetDigitalView();
    view.show = track.GetShow();
    view.color = track.GetColor();
    view.valid = true;
    view.rangeFitted = rangeFitted;
    m_mng.CurrentAcquisition()->SetSignalView(name, view);
}

bool OscChartExchange::ReadChartView(CZuGraphCtl3& chart, AcqViewState& view) const {
    if (!m_mng.CurrentAcquisition()) return false;
    view.viewRange = chart.GetViewRange();
    view.startIndex = chart.GetStartViewIndex();
    view.points = chart.GetViewAcquisitions() != 0;
    view.grid = chart.GetGrid() != 0;
    view.measureBar = chart.GetMeasureBar();
    view.triggerBar = chart.GetTriggerBar() != 0;
    // Saved as the product of time division and X scale: 10 at a scale of 2 is stored as 20.
    // ApplyChartView hands SetTimeDiv the same product, also when it falls back on the chart's own
    // values, so both places must keep to it.
    view.timeDiv = chart.GetTimeDiv() * double(chart.GetXScale());
    view.valid = true;
    return true;
}

void OscChartExchange::StoreChartView(CZuGraphCtl3& chart) {
    AcqViewState view;
    if (ReadChartView(chart, view)) m_mng.CurrentAcquisition()->StoreView(&view);
}

// Needs a view marked valid, as ReadChartView marks it; otherwise the chart is not touched.
bool OscChartExchange::ApplyChartView(CZuGraphCtl3& chart) {
    if (!m_mng.CurrentAcquisition() || !m_mng.CurrentAcquisition()->View().valid) return false;
    // A copy, so the setters below work from one fixed state even if the stored view changes
    // meanwhile.
    const AcqViewState saved = m_mng.CurrentAcquisition()->View();
    // A saved range of 0 or less counts as none, and the chart is given its present range again.
    chart.SetViewRange(saved.viewRange > 0.0 ? saved.viewRange : chart.GetViewRange());
    chart.UpdateBarPosIndex(saved.startIndex);
    chart.SetViewAcquisitions(saved.points ? 1 : 0);
    chart.SetGrid(saved.grid ? 1 : 0);
    chart.SetMeasureBar(saved.measureBar);
    chart.SetTriggerBar(saved.triggerBar ? 1 : 0);
    chart.SetTimeDiv(saved.timeDiv > 0.0 ? saved.timeDiv : chart.GetTimeDiv() * double(chart.GetXScale()));
    return true;
}

// Returns -1.0 without an acquisition, which fails the "above 0" test ApplyChartView uses for a
// saved value.
double OscChartExchange::GetSavedTimeDiv() const { return m_mng.CurrentAcquisition() ? m_mng.CurrentAcquisition()->View().timeDiv : -1.0; }

void OscChartExchange::SetSavedTimeDiv(double timeDiv) {
    if (!m_mng.CurrentAcquisition()) return;
    // The whole view is read, changed in one field and stored back, so the other settings survive.
    // The valid flag is passed on as it was: setting a time division doesn't by itself mark the
    // view valid.
    AcqViewState view = m_mng.CurrentAcquisition()->View();
    view.timeDiv = timeDiv;
    m_mng.CurrentAcquisition()->StoreView(&view);
}

void OscChartExchange::SetLoadingMark(bool loading) {
    if (m_mng.CurrentAcquisition()) m_mng.CurrentAcquisition()->SetLoading(loading);
}

} // namespace kym
