// ChartModel: the chart control's logic without a window: view state and defaults, tracks
// and user strings, layout of the graph and its child windows, the time and value
// mappings, the time position slider, split, arrange and the chart file.
// It tells its window what to do through ChartView. Single-threaded (the window's thread);
// nothing throws; failures come back as false or as the result codes below.
#pragma once

#include <algorithm>

#include "chart/ChartDefs.h"
#include "chart/DescString3.h"
#include "chart/Track3.h"
#include "chart/TrackCollection3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kym {

// What the model asks of the window, the track list and the event source. The defaults do
// nothing, so the model runs on its own in tests and before a window exists.
class ChartView {
public:
    virtual ~ChartView() = default;
    virtual void invalidate() {}
    virtual void addTrackRow(Track3*) {}
    virtual void refreshTrackRows() {}
    virtual void rebuildTrackRows() {}
    virtual void refreshCursorColumns() {}     // blue and red cursor values
    virtual void setCursorColumnsVisible(bool) {}
    virtual void setMeasureColumnsVisible(bool) {}
    virtual std::vector<int32_t> selectedRows() const { return {}; }
    virtual void removeTrackRow(int32_t) {}
    virtual void sliderChanged() {}            // range, page or position
    virtual void childWindowsChanged() {}      // list or slider shown or hidden
    virtual void fireTimeRefChange(int32_t) {}
};

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom, EndScroll, Other };

// Ids of the measuring cursors.
enum CursorId : int32_t { kBlueCursor = 1, kRedCursor = 2, kHorzCursor = 3 };

struct MeasureCursor {
    ChartRect marker; // 9 x 9 bitmap position
    ChartRect line;   // one pixel wide (vertical cursors) or high (horizontal)
};

// Outcome of Save and Load beside the thread's last error they leave.
enum class FileResult { Ok, Failed };
inline constexpr uint32_t kChartFileError = 0xE0000001u;

class ChartModel : private TrackOwner {
public:
    explicit ChartModel(ChartView* view = nullptr);
    ~ChartModel();
    ChartModel(const ChartModel&) = delete;
    ChartModel& operator=(const ChartModel&) = delete;

    void setView(ChartView* view) { m_view = view ? view : &m_noView; }
    // The control's own interface, which tracks report as their GraphControl.
    void setControl(IDispatch* control) { m_control = control; }

    // The collection exists from the creation of the window on.
    void createCollection();
    TrackCollection3* collection() const { return m_collection.get(); }
    Track3* track(int32_t index) const { return m_collection ? m_collection->at(index) : nullptr; }
    int32_t tracksNo() const { return m_collection ? m_collection->count() : 0; }

    // Tracks. False where the interface answers E_FAIL.
    bool addTrack(std::u16string name);
    bool removeTrack(int32_t index);
    bool removeSelectedTracks();
    bool removeAllTracks();
    Track3* findTrack(const std::u16string& name) const;
    // True with the track (or null when not exactly one row is selected); false when the
    // selected row has no track.
    bool selectedTrack(Track3*& track) const;
    int16_t maxTracksNum() const { return m_maxTracksNum; }
    void putMaxTracksNum(int16_t v) { m_maxTracksNum = v; }
    // The first colour of the table no track uses; false when all are taken.
    bool firstFreeColor(OleColor& color) const;

    // User strings, 1-based.
    bool addUserString(std::u16string text, int32_t x, int32_t y, int16_t align);
    void removeUserString(int32_t index);
    void removeAllUserStrings();
    int32_t userStringsNum() const { return int32_t(m_userStrings.size()); }
    DescString3* userString(int32_t index) const;
    const std::vector<DescString3*>& userStrings() const { return m_userStrings; }
    std::u16string userStringText(int32_t index) const;
    void putUserStringText(int32_t index, std::u16string v);
    OleColor userStringColor(int32_t index) const;
    void putUserStringColor(int32_t index, OleColor v);
    int32_t userStringPosX(int32_t index) const;
    void putUserStringPosX(int32_t index, int32_t v);
    int32_t userStringPosY(int32_t index) const;
    void putUserStringPosY(int32_t index, int32_t v);

    // View members.
    double viewRange() const { return m_viewRange; }
    void putViewRange(double v);
    double timePerDivision() const { return m_timeDiv; }
    double timeDiv() const { return m_xScale != 0.0 ? m_timeDiv / m_xScale : m_timeDiv; }
    void putTimeDiv(double v);
    float xScale() const { return float(m_xScale); }
    void putXScale(float v);
    int32_t startViewIndex() const { return m_startViewIndex; }
    void putStartViewIndex(int32_t v) { m_startViewIndex = v; }
    int32_t dimBuffer() const { return m_dimBuffer; }
    void putDimBuffer(int32_t v);
    int32_t autoscale() const { return m_autoscale; }
    void putAutoscale(int32_t v);
    int32_t splitTracks() const { return m_splitTracks; }
    void split();
    void autoArrange();
    double divPerTrack() const { return m_divPerTrack; }
    double tMin() const { return 0.0; }
    double tMax() const { return 0.0; }
    int32_t graphHDim() const { return m_graphRect.width(); }
    int32_t graphVDim() const { return m_graphRect.height(); }
    int32_t viewList() const { return m_viewList; }
    void putViewList(int32_t v);
    int32_t viewTimePosBar() const { return m_viewTimePosBar; }
    void putViewTimePosBar(int32_t v);
    int32_t listHeight() const { return m_listHeight; }
    void update() { m_view->invalidate(); }
    bool reset();
    void updateBarPosIndex(int32_t startIdx);
    bool updateBarPosTime(double t);
    bool mapPixelToTime(int32_t px, double& t) const;

    // Drawing switches and colours: stored, repainted on change.
    int32_t grid() const { return m_grid; }
    void putGrid(int32_t v) { setAndRepaint(m_grid, v); }
    int32_t viewAcquisitions() const { return m_viewAcquisitions; }
    void putViewAcquisitions(int32_t v) { setAndRepaint(m_viewAcquisitions, v); }
    int32_t viewTrackMarkers() const { return m_viewTrackMarkers; }
    void putViewTrackMarkers(int32_t v) { setAndRepaint(m_viewTrackMarkers, v); }
    int32_t viewUserString() const { return m_viewUserString; }
    void putViewUserString(int32_t v) { setAndRepaint(m_viewUserString, v); }
    int32_t triggerBar() const { return m_triggerBar; }
    void putTriggerBar(int32_t v) { m_triggerBar = v; m_view->invalidate(); }
    float triggerPos() const { return float(m_triggerPos); }
    void putTriggerPos(float v) { setAndRepaint(m_triggerPos, double(v)); }
    OleColor backColor() const { return m_backColor; }
    void putBackColor(OleColor v) { setAndRepaint(m_backColor, v); }
    OleColor gridColor() const { return m_gridColor; }
    void putGridColor(OleColor v) { setAndRepaint(m_gridColor, v); }
    OleColor graphColor() const { return m_graphColor; }
    void putGraphColor(OleColor v) { setAndRepaint(m_graphColor, v); }
    int32_t measureBar() const { return m_measureBar; }
    void putMeasureBar(int32_t v);
    int32_t dragDropEnable() const { return m_dragDropEnable; }
    void putDragDropEnable(int32_t v) { m_dragDropEnable = v; }

    // Beyond the chart's own drawing, all off by default: the selected track's value scale
    // on the left edge and time labels at every division with their unit (the graph moves
    // right to make room), a legend of the shown tracks, and measurement columns in the
    // track list.
    int32_t viewAxes() const { return m_viewAxes; }
    void putViewAxes(int32_t v);
    int32_t viewLegend() const { return m_viewLegend; }
    void putViewLegend(int32_t v) { setAndRepaint(m_viewLegend, v); }
    // The unit of user times (stored times / XScale), shown on the time axis; "ms" switches
    // to seconds for views of a second or more.
    const std::u16string& timeUnit() const { return m_timeUnit; }
    void putTimeUnit(std::u16string v) { setAndRepaint(m_timeUnit, std::move(v)); }
    int32_t viewMeasurements() const { return m_viewMeasurements; }
    void putViewMeasurements(int32_t v);
    // The width the value scale takes left of the zero markers (0 without axes): 70 pixels
    // of screen text, grown as the printed texts grow (not with the drawing scale).
    int32_t axisLabelWidth() const { return m_viewAxes ? int32_t(70 * m_textScale) : 0; }
    // How much larger than on screen texts are drawn: set by printing for its page.
    void setTextScale(double v) { m_textScale = v > 0 ? v : 1.0; }
    double textScale() const { return m_textScale; }

    // Layout and mappings.
    void setDrawScale(double sx, double sy);
    double drawScaleX() const { return m_drawScaleX; }
    double drawScaleY() const { return m_drawScaleY; }
    int32_t marginSide() const { return m_marginSide; }
    int32_t marginLabel() const { return m_marginLabel; }
    int32_t marginTop() const { return m_marginTop; }
    void setPrinting(bool p) { m_printing = p; }
    bool printing() const { return m_printing; }
    void layout(int32_t w, int32_t h);
    // Layout for a new client size, then the child windows' rectangles.
    void resize(int32_t w, int32_t h);
    int32_t clientWidth() const { return m_clientW; }
    int32_t clientHeight() const { return m_clientH; }
    const ChartRect& graphRect() const { return m_graphRect; }
    // The plotting area: graphRect shrunk by one pixel on every side.
    ChartRect plotRect() const;
    int32_t hDivisions() const { return m_hDivisions; }
    int32_t vDivisions() const { return m_vDivisions; }
    double pixelsPerHDiv() const { return m_ppdH; }
    double pixelsPerVDiv() const { return m_ppdV; }
    const ChartRect& listRect() const { return m_listRect; }
    const ChartRect& sliderRect() const { return m_sliderRect; }
    const ChartRect& splitterRect() const { return m_splitterRect; }
    const MeasureCursor& cursor(CursorId id) const { return m_cursors[id - 1]; }
    MeasureCursor& cursor(CursorId id) { return m_cursors[id - 1]; }

    int32_t newestShownIndex(const Track3& track) const;
    double pixelToTime(int32_t x, const Track3* track = nullptr) const;
    // Vertical pixel of value v for a track, in the plotting area.
    int32_t valueToPixel(const Track3& track, double v) const;
    double timeDiff() const;

    // Time position slider.
    int32_t sliderMax() const { return m_dimBuffer; }
    int32_t sliderPage() const;
    int32_t sliderPos() const { return m_sliderPos; }
    void scroll(ScrollCode code, int32_t thumbPos = 0);
    // The splitter was released `dy` pixels lower than it was pressed.
    void splitterMoved(int32_t dy);
    // The list's height as a container restores it, kept within the client as the splitter is.
    void putListHeight(int32_t h);

    // Chart file.
    FileResult save(const std::u16string& fileName);
    FileResult load(const std::u16string& fileName);
    // Why the last Save or Load failed (or why Save wrote nothing); empty after a success.
    const std::string& fileError() const { return m_fileError; }
    // The file text and its parse, for the file functions and their tests.
    std::string saveText() const;
    bool loadText(std::string_view text);
    // Threads that read a chart file's lines (1, the default: the calling thread alone). A
    // program that owns its process may ask for more; the chart inside a container keeps
    // to the container's thread.
    void setLoadThreads(int n) { m_loadThreads = std::clamp(n, 1, 8); }

private:
    void refreshTrackRows() override { m_view->refreshTrackRows(); }
    void repaint() override { m_view->invalidate(); }
    IDispatch* graphControl() override { return m_control; }
    template <typename T>
    void setAndRepaint(T& field, T v)
    {
        if (field == v)
            return;
        field = v;
        m_view->invalidate();
    }
    void moveViewToNewest(); // as the bottom scroll code, without the event
    void placeChildren();
    void homeCursors();
    void rearrangeTracks();
    bool loadLines(std::string_view text, std::string_view version);

    ChartView m_noView;
    ChartView* m_view = &m_noView;
    IDispatch* m_control = nullptr;
    ComPtr<TrackCollection3> m_collection;
    std::vector<DescString3*> m_userStrings;
    int32_t m_nextColor = 0;
    int16_t m_maxTracksNum = 8;

    double m_viewRange = 100.0;
    double m_timeDiv = 10.0;
    double m_xScale = 1.0;
    int32_t m_startViewIndex = 1000;
    int32_t m_dimBuffer = 1000;
    int32_t m_autoscale = 1;
    int32_t m_splitTracks = 0;
    double m_divPerTrack = 10.0;
    double m_triggerPos = 0.0;
    int32_t m_listHeight = kChartLayout.listHeight;
    int32_t m_viewList = 1;
    int32_t m_viewTimePosBar = 1;

    int32_t m_grid = 1;
    int32_t m_viewTrackMarkers = 1;
    int32_t m_viewAcquisitions = 0;
    int32_t m_triggerBar = 1;
    int32_t m_viewUserString = 1;
    int32_t m_measureBar = 1;
    int32_t m_dragDropEnable = 1;
    int32_t m_viewAxes = 0;
    int32_t m_viewLegend = 0;
    int32_t m_viewMeasurements = 0;
    std::u16string m_timeUnit;
    OleColor m_backColor = 0x00FFFFFF;
    OleColor m_graphColor = 0x00000000;
    OleColor m_gridColor = 0x00C0C0C0;

    double m_drawScaleX = 1.0;
    double m_textScale = 1.0;
    double m_drawScaleY = 1.0;
    int32_t m_marginSide = kChartLayout.marginSide;
    int32_t m_marginLabel = kChartLayout.marginLabel;
    int32_t m_marginTop = kChartLayout.marginTop;
    bool m_printing = false;
    int32_t m_clientW = 0;
    int32_t m_clientH = 0;
    ChartRect m_graphRect;
    int32_t m_hDivisions = 10;
    int32_t m_vDivisions = 10;
    double m_ppdH = 0.0;
    double m_ppdV = 0.0;
    ChartRect m_listRect;
    ChartRect m_sliderRect;
    ChartRect m_splitterRect;
    MeasureCursor m_cursors[3];
    int32_t m_sliderPos = 0;
    std::string m_fileError;
    int m_loadThreads = 1;
};

} // namespace kym
