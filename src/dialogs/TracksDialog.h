// The tracks properties dialog: working copies of the chart's tracks (unit, range, colour,
// digital drawing, visibility) and the chart-wide view settings, written to the chart by
// Apply and OK and stored into the current acquisition's signal views. Cancel writes
// nothing. The widgets (dialogs/qt) pass texts and clicks here and show what it formats.
// Chart thread only. Nothing here throws.
#pragma once

#include "dialogs/TracksChart.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kym {

class COscMng;

// The centre for a new "v/div": the multiple of d nearest to c, the upper one at equal
// distance; c itself when d is 0 or not a number.
double NearestMultiple(double c, double d);

class TracksDialog {
public:
    static constexpr std::size_t kUnitMax = 103;
    static constexpr std::size_t kNameMax = 255;

    struct TrackEntry {
        ChartTrackProps props;
        std::unique_ptr<ChartTrack> track;
    };

    // chart and manager may be null: without the chart the dialog stays empty; without the
    // manager nothing is stored into the acquisition.
    TracksDialog(TracksChart* chart, COscMng* manager, std::string preselectName = {})
        : m_chart(chart), m_manager(manager), m_preselect(std::move(preselectName))
    {
    }

    void OnInitDialog();

    const std::vector<TrackEntry>& Entries() const { return m_entries; }
    int Selected() const { return m_selected; }
    void OnSelect(int index); // -1: nothing selected
    bool ApplyEnabled() const { return m_modified; }

    // The fields, as formatted by the dialog or typed by the user.
    COLORREF Color() const { return m_color; }
    const std::string& UnitText() const { return m_unitText; }
    const std::string& MinText() const { return m_minText; }
    const std::string& MaxText() const { return m_maxText; }
    const std::string& DivText() const { return m_divText; }
    bool Digital() const { return m_digital; }
    bool Show() const { return m_show; }
    bool Points() const { return m_points; }
    bool Grid() const { return m_grid; }
    bool MeasureBars() const { return m_measureBars; }
    const std::string& TimeDivText() const { return m_timeDivText; }
    double TimeDivValue() const { return m_timeDiv; }
    double XScale() const { return m_xScale; }

    void OnUnitChanged(std::string text);
    void OnMinChanged(std::string text);
    void OnMaxChanged(std::string text);
    void OnDivChanged(std::string text);
    void OnCenterTrack();
    void OnColorChosen(COLORREF color);
    void OnDigitalChanged(bool checked);
    void OnShowChanged(bool checked);
    void OnPointsChanged(bool checked);
    void OnGridChanged(bool checked);
    void OnMeasureBarsChanged(bool checked);
    void OnTimeDivChanged(std::string text);

    void OnApply();
    void OnOK() { OnApply(); }

private:
    TrackEntry* SelectedEntry();
    void RangeChanged(bool isMin, std::string text);
    void WriteDiv(const TrackEntry& e);

    TracksChart* m_chart = nullptr;
    COscMng* m_manager = nullptr;
    std::string m_preselect;
    std::vector<TrackEntry> m_entries;
    int m_selected = -1;
    bool m_modified = false;
    bool m_guardRange = false;
    bool m_guardDiv = false;
    double m_timeDiv = 0.0;
    double m_xScale = 0.0;

    COLORREF m_color = RGB(255, 255, 255);
    std::string m_unitText;
    std::string m_minText;
    std::string m_maxText;
    std::string m_divText;
    bool m_digital = false;
    bool m_show = false;
    bool m_points = false;
    bool m_grid = false;
    bool m_measureBars = false;
    std::string m_timeDivText;
};

} // namespace kym
