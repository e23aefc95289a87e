/*
 * Adapts a chart control's wrapper object to the interface the dialogs work with. Chart-wide
 * settings are forwarded straight to m_chart, with nothing cached here, while a track is handed
 * out as a separate adapter whose properties travel together in one ChartTrackProps.
 */
#include "dialogs/DispatchTracksChart.h"

namespace kym {
namespace {

// Holds its own CTrack3, so it does not refer back to the DispatchTracksChart that made it.
class WrappedTrack : public ChartTrack {
public:
    explicit WrappedTrack(CTrack3 track) : m_track(std::move(track)) {}

    // Returns a snapshot: changing it does not touch the track until it is passed to Write.
    ChartTrackProps Read() override
    {
        ChartTrackProps p;
        p.name = m_track.GetName();
        p.unit = m_track.GetUm();
        p.min = m_track.GetMin();
        p.max = m_track.GetMax();
        p.dataMin = m_track.GetMinValue();
        p.dataMax = m_track.GetMaxValue();
        p.color = COLORREF(m_track.GetColor());
        p.digital = m_track.GetDigitalView();
        p.show = m_track.GetShow();
        return p;
    }

    // Writes back just the editable part. The name and the data's own minimum and maximum are
    // filled in by Read and ignored here, so changes to them are lost.
    void Write(const ChartTrackProps& p) override
    {
        m_track.SetColor(OLE_COLOR(p.color));
        m_track.SetUm(p.unit);
        m_track.SetMin(p.min);
        m_track.SetMax(p.max);
        m_track.SetDigitalView(p.digital);
        m_track.SetShow(p.show);
    }

private:
    CTrack3 m_track;
};

} // namespace

int32_t DispatchTracksChart::TracksNo() { return m_chart.GetTracksNo(); }

// The caller owns the adapter. Null means the chart gave no track for this index, so check before
// use.
std::unique_ptr<ChartTrack> DispatchTracksChart::Track(int32_t index)
{
    CTrack3 track = m_chart.GetTrack(index);
    if (!track)
        return nullptr;
    return std::make_unique<WrappedTrack>(std::move(track));
}

int32_t DispatchTracksChart::ViewAcquisitions() { return m_chart.GetViewAcquisitions(); }
int32_t DispatchTracksChart::Grid() { return m_chart.GetGrid(); }
int32_t DispatchTracksChart::MeasureBar() { return m_chart.GetMeasureBar(); }
double DispatchTracksChart::TimeDiv() { return m_chart.GetTimeDiv(); }
float DispatchTracksChart::XScale() { return m_chart.GetXScale(); }
double DispatchTracksChart::TimeDiff() { return m_chart.GetTimeDiff(); }
void DispatchTracksChart::SetViewAcquisitions(int32_t v) { m_chart.SetViewAcquisitions(v); }
void DispatchTracksChart::SetGrid(int32_t v) { m_chart.SetGrid(v); }
void DispatchTracksChart::SetMeasureBar(int32_t v) { m_chart.SetMeasureBar(v); }
void DispatchTracksChart::SetTimeDiv(double v) { m_chart.SetTimeDiv(v); }
void DispatchTracksChart::SetUserStringText(int32_t index, const std::string& text)
{
    m_chart.SetUserStringText(index, text);
}
void DispatchTracksChart::Update() { m_chart.Update(); }

} // namespace kym
