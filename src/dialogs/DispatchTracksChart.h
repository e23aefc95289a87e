// TracksChart on the control's chart through the chart wrappers (graphic/ZuGraphCtl3,
// graphic/Track3), which reach it only by DISPID. Holds a reference to the chart for its
// own life. Chart thread only; a failed call reads as 0 or the empty text.
#pragma once

#include "dialogs/TracksChart.h"
#include "graphic/ZuGraphCtl3Client.h"

namespace kym {

class DispatchTracksChart : public TracksChart {
public:
    // The chart's dispatch interface, as the control's chart wrapper holds it; may be null.
    explicit DispatchTracksChart(IDispatch* chart) : m_chart(chart) {}

    int32_t TracksNo() override;
    std::unique_ptr<ChartTrack> Track(int32_t index) override;
    int32_t ViewAcquisitions() override;
    int32_t Grid() override;
    int32_t MeasureBar() override;
    double TimeDiv() override;
    float XScale() override;
    double TimeDiff() override;
    void SetViewAcquisitions(int32_t v) override;
    void SetGrid(int32_t v) override;
    void SetMeasureBar(int32_t v) override;
    void SetTimeDiv(double storedUnits) override;
    void SetUserStringText(int32_t index, const std::string& text) override;
    void Update() override;

private:
    CZuGraphCtl3 m_chart;
};

} // namespace kym
