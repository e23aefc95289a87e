// What the tracks properties dialog reads and sets on the chart and its tracks. The
// control's chart is reached through its wrappers (DispatchTracksChart); tests may stand in
// their own. Chart thread only.
#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kym {

// One track's settings as the chart holds them.
struct ChartTrackProps {
    std::string name;
    std::string unit;
    double min = 0.0;
    double max = 0.0;
    double dataMin = 0.0; // smallest sample
    double dataMax = 0.0; // largest sample
    COLORREF color = 0;
    int32_t digital = 0;
    int32_t show = 0;
    friend bool operator==(const ChartTrackProps&, const ChartTrackProps&) = default;
};

class ChartTrack {
public:
    virtual ~ChartTrack() = default;
    virtual ChartTrackProps Read() = 0;
    // Sets Color, Um, Min, Max, DigitalView and Show, in that order.
    virtual void Write(const ChartTrackProps& props) = 0;
};

class TracksChart {
public:
    virtual ~TracksChart() = default;
    virtual int32_t TracksNo() = 0;
    // The track at a 0-based index; null when there is none.
    virtual std::unique_ptr<ChartTrack> Track(int32_t index) = 0;
    virtual int32_t ViewAcquisitions() = 0;
    virtual int32_t Grid() = 0;
    virtual int32_t MeasureBar() = 0;
    virtual double TimeDiv() = 0; // user time units
    virtual float XScale() = 0;
    virtual double TimeDiff() = 0;
    virtual void SetViewAcquisitions(int32_t v) = 0;
    virtual void SetGrid(int32_t v) = 0;
    virtual void SetMeasureBar(int32_t v) = 0;
    virtual void SetTimeDiv(double storedUnits) = 0;
    // User strings are 1-based.
    virtual void SetUserStringText(int32_t index, const std::string& text) = 0;
    virtual void Update() = 0;
};

} // namespace kym
