// OscChartExchange: the manager's exchange with the chart: the samples of a finished run as
// track points, and the saved track and chart views of the current acquisition. Part of
// COscMng (which derives from it); it keeps no state of its own. Control's thread only.
#pragma once

namespace kym {

class COscMng;
class CTrack3;
class CZuGraphCtl3;
struct AcqViewState;

class OscChartExchange {
public:
    OscChartExchange(const OscChartExchange&) = delete;
    OscChartExchange& operator=(const OscChartExchange&) = delete;

    void FillTracks(CZuGraphCtl3* chart);
    // Sets Min, Max, DigitalView, Show and Color from the saved view of the track's name;
    // true when there was one.
    bool ApplyTrackView(CTrack3& track);
    void StoreTrackView(CTrack3& track, bool rangeFitted = false);
    // Whether the track's range follows its samples: no saved settings, or a fitted range.
    bool TrackRangeFitted(std::string_view name) const;
    // The chart's view as the acquisition keeps it; false without acquisition.
    bool ReadChartView(CZuGraphCtl3& chart, AcqViewState& view) const;
    void StoreChartView(CZuGraphCtl3& chart);
    // Puts the saved view back on the chart; false when there is none.
    bool ApplyChartView(CZuGraphCtl3& chart);
    double GetSavedTimeDiv() const; // -1 without acquisition
    void SetSavedTimeDiv(double timeDiv);
    void SetLoadingMark(bool loading);

protected:
    explicit OscChartExchange(COscMng& mng) : m_mng(mng) {}
    ~OscChartExchange() = default;

private:
    COscMng& m_mng;
};

} // namespace kym
