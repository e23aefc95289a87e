#include "dialogs/DispatchTracksChart.h"

namespace kym {
namespace {

// The chart's members, by DISPID.
enum : DISPID {
    kChartGrid = 1,
    kChartMeasureBar = 5,
    kChartUpdate = 9,
    kChartTrack = 12,
    kChartViewAcquisitions = 14,
    kChartTimeDiv = 16,
    kChartTracksNo = 19,
    kChartUserStringText = 30,
    kChartTimeDiff = 43,
    kChartXScale = 46,
};
enum : DISPID {
    kTrackName = 1,
    kTrackUm = 2,
    kTrackMin = 3,
    kTrackMax = 4,
    kTrackColor = 7,
    kTrackMaxValue = 19,
    kTrackMinValue = 20,
    kTrackDigitalView = 22,
    kTrackShow = 24,
};

Variant get(IDispatch* d, DISPID id)
{
    Variant v;
    if (d)
        getProperty(d, id, v);
    return v;
}

void put(IDispatch* d, DISPID id, const Variant& value)
{
    if (d)
        putProperty(d, id, value);
}

class DispatchTrack : public ChartTrack {
public:
    explicit DispatchTrack(IDispatch* track) : m_track(track) {}
    ~DispatchTrack() override { m_track->Release(); }
    DispatchTrack(const DispatchTrack&) = delete;
    DispatchTrack& operator=(const DispatchTrack&) = delete;

    ChartTrackProps Read() override
    {
        ChartTrackProps p;
        p.name = get(m_track, kTrackName).toUtf8();
        p.unit = get(m_track, kTrackUm).toUtf8();
        p.min = get(m_track, kTrackMin).toDouble();
        p.max = get(m_track, kTrackMax).toDouble();
        p.dataMin = get(m_track, kTrackMinValue).toDouble();
        p.dataMax = get(m_track, kTrackMaxValue).toDouble();
        p.color = COLORREF(get(m_track, kTrackColor).toInt32());
        p.digital = get(m_track, kTrackDigitalView).toInt32();
        p.show = get(m_track, kTrackShow).toInt32();
        return p;
    }

    void Write(const ChartTrackProps& p) override
    {
        put(m_track, kTrackColor, Variant(uint32_t(p.color)));
        put(m_track, kTrackUm, Variant(p.unit));
        put(m_track, kTrackMin, Variant(p.min));
        put(m_track, kTrackMax, Variant(p.max));
        put(m_track, kTrackDigitalView, Variant(p.digital));
        put(m_track, kTrackShow, Variant(p.show));
    }

private:
    IDispatch* m_track;
};

} // namespace

DispatchTracksChart::DispatchTracksChart(IDispatch* chart) : m_chart(chart)
{
    if (m_chart)
        m_chart->AddRef();
}

DispatchTracksChart::~DispatchTracksChart()
{
    if (m_chart)
        m_chart->Release();
}

int32_t DispatchTracksChart::TracksNo() { return get(m_chart, kChartTracksNo).toInt32(); }

std::unique_ptr<ChartTrack> DispatchTracksChart::Track(int32_t index)
{
    if (!m_chart)
        return nullptr;
    Variant v;
    if (FAILED(getProperty(m_chart, kChartTrack, v, {Variant(index)})) || v.vt != VT_DISPATCH || !v.pdispVal)
        return nullptr;
    IDispatch* track = v.pdispVal;
    track->AddRef();
    return std::make_unique<DispatchTrack>(track);
}

int32_t DispatchTracksChart::ViewAcquisitions() { return get(m_chart, kChartViewAcquisitions).toInt32(); }
int32_t DispatchTracksChart::Grid() { return get(m_chart, kChartGrid).toInt32(); }
int32_t DispatchTracksChart::MeasureBar() { return get(m_chart, kChartMeasureBar).toInt32(); }
double DispatchTracksChart::TimeDiv() { return get(m_chart, kChartTimeDiv).toDouble(); }
float DispatchTracksChart::XScale() { return float(get(m_chart, kChartXScale).toDouble()); }
double DispatchTracksChart::TimeDiff() { return get(m_chart, kChartTimeDiff).toDouble(); }
void DispatchTracksChart::SetViewAcquisitions(int32_t v) { put(m_chart, kChartViewAcquisitions, Variant(v)); }
void DispatchTracksChart::SetGrid(int32_t v) { put(m_chart, kChartGrid, Variant(v)); }
void DispatchTracksChart::SetMeasureBar(int32_t v) { put(m_chart, kChartMeasureBar, Variant(v)); }
void DispatchTracksChart::SetTimeDiv(double v) { put(m_chart, kChartTimeDiv, Variant(v)); }

void DispatchTracksChart::SetUserStringText(int32_t index, const std::string& text)
{
    if (m_chart)
        putProperty(m_chart, kChartUserStringText, Variant(text), {Variant(index)});
}

void DispatchTracksChart::Update()
{
    if (m_chart)
        callMethod(m_chart, kChartUpdate);
}

} // namespace kym
