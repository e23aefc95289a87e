// TracksChart on the chart control's dispatch interface, calling each member by its
// DISPID. Holds a reference to the chart for its own life. Chart thread only.
#pragma once

#include "dialogs/TracksChart.h"
#include "platform/automation/Dispatch.h"

namespace kym {

class DispatchTracksChart : public TracksChart {
public:
    explicit DispatchTracksChart(IDispatch* chart);
    ~DispatchTracksChart() override;
    DispatchTracksChart(const DispatchTracksChart&) = delete;
    DispatchTracksChart& operator=(const DispatchTracksChart&) = delete;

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
    IDispatch* m_chart = nullptr;
};

} // namespace kym
