// ZuGraphCtl3: the chart control object. IZuGraphCtl3 over the chart model, the track list
// and the mouse handling, the event source _IZuGraphCtl3Events, and the seam its window
// plugs into. Apartment-threaded: use it from the thread that created it; nothing is
// locked. A failing member returns its result code and says why through the thread's error
// information.
#pragma once

#include "chart/ChartInteraction.h"
#include "chart/ChartModel.h"
#include "chart/TrackList.h"
#include "chart/ErrorInfoSupport.h"
#include "chart/ZuGraph3Lib.h"
#include "chart/ZuGraphCtl3Persist.h"

#include "platform/ui/InPlace.h"

#include <memory>

namespace kym {

class ZuGraphCtl3;

// The control's window as the module's windowing side makes it; it calls windowCreated and
// windowDestroyed of its control.
class ChartWindow {
public:
    virtual ~ChartWindow() = default;
    virtual HRESULT create(WindowHandle parent, const Rect& rect) = 0;
    virtual HRESULT window(WindowHandle* out) const = 0;
    virtual HRESULT setRect(const Rect& rect) = 0;
    virtual HRESULT destroy() = 0;
};
using ChartWindowMaker = std::unique_ptr<ChartWindow> (*)(ZuGraphCtl3& control);
// Writes the chart's current view as a PNG (pdf false) or a one-page PDF of w x h pixels;
// false with the reason. The module's Qt side provides it.
using ChartPictureWriter = bool (*)(ChartModel& model, const std::string& path, int w, int h, bool pdf,
                                    std::string& error);

// What the chart's module gets from its platform at start, installed once before controls
// exist: its windows and its picture writer. Without them the control has no window and
// SavePicture and SavePdf answer E_NOTIMPL.
struct ChartModuleServices {
    ChartWindowMaker window = nullptr;
    ChartPictureWriter picture = nullptr;
};

// What the control asks of its window: the model's requests (ChartView) and the track list
// and drop target it shows.
class ChartWindowView : public ChartView {
public:
    virtual void trackRowsChanged() {}  // rows added, removed or rebuilt; selection included
    virtual void trackCellsChanged() {} // cell texts or column widths
    virtual void dropTargetChanged(bool) {}
    virtual void focusChart() {}
};

class ZuGraphCtl3 : public DispatchImpl<IZuGraphCtl3>,
                    public ConnectionPointContainerImpl,
                    public ErrorInfoSupport<IZuGraphCtl3>,
                    public IInPlaceControl,
                    private ChartView,
                    private InteractionHost {
public:
    KYM_IUNKNOWN_FORWARD(DispatchImpl<IZuGraphCtl3>)

    ZuGraphCtl3();
    ~ZuGraphCtl3() override;

    ChartModel& model() { return m_model; }
    ConnectionPoint& events() { return m_events; }
    TrackList& trackList() { return m_trackList; }
    ChartInteraction& interaction() { return m_interaction; }

    // The module's services (once, before controls exist; a test may install its own).
    static void installServices(ChartModuleServices services);

    // IInPlaceControl: E_NOTIMPL when the module has no windowing side.
    HRESULT CreateControlWindow(WindowHandle parent, const Rect& rect) override;
    HRESULT GetControlWindow(WindowHandle* window) override;
    HRESULT SetObjectRects(const Rect& rect) override;
    HRESULT DestroyControlWindow() override;

    // The window's side: creating it creates the track collection; `view` receives what
    // the model asks of the window and the track list (null when the window goes).
    void windowCreated(ChartWindowView* view);
    void windowDestroyed();
    bool hasWindow() const { return m_window != nullptr; }

    // IZuGraphCtl3
    HRESULT get_Grid(std::int32_t* v) override;
    HRESULT put_Grid(std::int32_t v) override;
    HRESULT get_ViewList(std::int32_t* v) override;
    HRESULT put_ViewList(std::int32_t v) override;
    HRESULT get_Tracks(VARIANT* v) override;
    HRESULT get_SplitTracks(std::int32_t* v) override;
    HRESULT put_SplitTracks(std::int32_t v) override;
    HRESULT get_MeasureBar(std::int32_t* v) override;
    HRESULT put_MeasureBar(std::int32_t v) override;
    HRESULT get_ViewTimePosBar(std::int32_t* v) override;
    HRESULT put_ViewTimePosBar(std::int32_t v) override;
    HRESULT AddTrack(BSTR name) override;
    HRESULT get_DragDropEnable(std::int32_t* v) override;
    HRESULT put_DragDropEnable(std::int32_t v) override;
    HRESULT Update() override;
    HRESULT RemoveSelectedTracks() override;
    HRESULT RemoveAllTracks() override;
    HRESULT get_Track(VARIANT var, IDispatch** v) override;
    HRESULT get_SelectedTrack(IDispatch** v) override;
    HRESULT get_ViewAcquisitions(std::int32_t* v) override;
    HRESULT put_ViewAcquisitions(std::int32_t v) override;
    HRESULT get_TimeDiv(double* v) override;
    HRESULT put_TimeDiv(double v) override;
    HRESULT Reset() override;
    HRESULT RemoveTrack(std::int32_t idx) override;
    HRESULT get_TracksNo(std::int32_t* v) override;
    HRESULT get_GraphRange(double* v) override;
    HRESULT get_BackColor(OLE_COLOR* v) override;
    HRESULT put_BackColor(OLE_COLOR v) override;
    HRESULT get_MaxTracksNum(std::int16_t* v) override;
    HRESULT put_MaxTracksNum(std::int16_t v) override;
    HRESULT get_GridColor(OLE_COLOR* v) override;
    HRESULT put_GridColor(OLE_COLOR v) override;
    HRESULT get_GraphColor(OLE_COLOR* v) override;
    HRESULT put_GraphColor(OLE_COLOR v) override;
    HRESULT get_Autoscale(std::int32_t* v) override;
    HRESULT put_Autoscale(std::int32_t v) override;
    HRESULT get_ViewTrackMarkers(std::int32_t* v) override;
    HRESULT put_ViewTrackMarkers(std::int32_t v) override;
    HRESULT AddUserString(BSTR text, std::int32_t x, std::int32_t y, std::int16_t align) override;
    HRESULT get_ViewUserString(std::int32_t* v) override;
    HRESULT put_ViewUserString(std::int32_t v) override;
    HRESULT get_UserStringColor(std::int32_t idx, OLE_COLOR* v) override;
    HRESULT put_UserStringColor(std::int32_t idx, OLE_COLOR v) override;
    HRESULT get_UserStringText(std::int32_t idx, BSTR* v) override;
    HRESULT put_UserStringText(std::int32_t idx, BSTR v) override;
    HRESULT get_UserStringPosX(std::int32_t idx, std::int32_t* v) override;
    HRESULT put_UserStringPosX(std::int32_t idx, std::int32_t v) override;
    HRESULT get_UserStringPosY(std::int32_t idx, std::int32_t* v) override;
    HRESULT put_UserStringPosY(std::int32_t idx, std::int32_t v) override;
    HRESULT RemoveUserString(std::int32_t idx) override;
    HRESULT RemoveAllUserString() override;
    HRESULT get_TMin(double* v) override;
    HRESULT get_TMax(double* v) override;
    HRESULT get_DimBuffer(std::int32_t* v) override;
    HRESULT put_DimBuffer(std::int32_t v) override;
    HRESULT PrintGraph() override;
    HRESULT get_UserStringsNum(std::int32_t* v) override;
    HRESULT AutoArrange() override;
    HRESULT Load(BSTR fileName) override;
    HRESULT Save(BSTR fileName) override;
    HRESULT get_TimeDiff(double* v) override;
    HRESULT get_TriggerBar(std::int32_t* v) override;
    HRESULT put_TriggerBar(std::int32_t v) override;
    HRESULT get_TriggerPos(float* v) override;
    HRESULT put_TriggerPos(float v) override;
    HRESULT get_XScale(float* v) override;
    HRESULT put_XScale(float v) override;
    HRESULT get_ViewRange(double* v) override;
    HRESULT put_ViewRange(double v) override;
    HRESULT get_GraphHDim(std::int32_t* v) override;
    HRESULT get_GraphVDim(std::int32_t* v) override;
    HRESULT get_StartViewIndex(std::int32_t* v) override;
    HRESULT put_StartViewIndex(std::int32_t v) override;
    HRESULT UpdateBarPosIndex(std::int32_t startIdx) override;
    HRESULT UpdateBarPosTime(double t) override;
    HRESULT MapPixelToTime(std::int32_t px, double* t) override;
    HRESULT get_FirstFreeColor(std::int32_t* res, OLE_COLOR* v) override;
    // Beyond the chart's own members: the current view as a picture file. A width and
    // height of 0 take the window's size.
    HRESULT SavePicture(BSTR fileName, std::int32_t width, std::int32_t height) override;
    HRESULT SavePdf(BSTR fileName, std::int32_t width, std::int32_t height) override;
    // Beyond the chart's own drawing, off by default: value and time axes, a legend, the
    // unit of user times, and the measurement columns of the track list.
    HRESULT get_ViewAxes(std::int32_t* v) override;
    HRESULT put_ViewAxes(std::int32_t v) override;
    HRESULT get_ViewLegend(std::int32_t* v) override;
    HRESULT put_ViewLegend(std::int32_t v) override;
    HRESULT get_TimeUnit(BSTR* v) override;
    HRESULT put_TimeUnit(BSTR v) override;
    HRESULT get_ViewMeasurements(std::int32_t* v) override;
    HRESULT put_ViewMeasurements(std::int32_t v) override;
    HRESULT get_SelectedTrackIndex(std::int32_t* v) override;
    HRESULT put_SelectedTrackIndex(std::int32_t v) override;

    // The measurement cells of every row, when the columns are shown.
    void refreshMeasureColumns();
    HRESULT get_ListHeight(std::int32_t* v) override;
    HRESULT put_ListHeight(std::int32_t v) override;
    HRESULT get_ListColumnWidth(std::int32_t column, std::int32_t* v) override;
    HRESULT put_ListColumnWidth(std::int32_t column, std::int32_t v) override;
    // The figures of the track list's measurement columns, as CSV, whether or not the
    // columns are shown.
    HRESULT SaveMeasurements(BSTR fileName) override;

protected:
    void* queryInterfaceExtra(const Guid& iid) override;

private:
    // ChartView: the window's part goes to the window, the events to the sinks.
    void invalidate() override;
    void addTrackRow(Track3* track) override;
    void refreshTrackRows() override;
    void rebuildTrackRows() override;
    void refreshCursorColumns() override;
    void setCursorColumnsVisible(bool visible) override;
    void setMeasureColumnsVisible(bool visible) override;
    std::vector<int32_t> selectedRows() const override;
    void removeTrackRow(int32_t row) override;
    void sliderChanged() override;
    void childWindowsChanged() override;
    void fireTimeRefChange(int32_t pos) override;
    // InteractionHost
    void fire(DISPID event, std::initializer_list<Variant> args) override;
    void cellsChanged() override;
    void focusChart() override;

    // Rows whose tracks left the collection behind the list's back (a caller's
    // ITrackCollection3::Remove) are rebuilt before a row's track is read.
    void syncRows();
    // Whether row r shows track r for every row, with `pending` tracks still to get a row.
    bool rowsMatch(int32_t pending) const;
    HRESULT fail(HRESULT hr, std::u16string_view why);
    HRESULT savePicture(BSTR fileName, std::int32_t width, std::int32_t height, bool pdf);

    ChartModel m_model;
    ConnectionPoint m_events;
    TrackList m_trackList;
    ChartInteraction m_interaction{m_model, m_trackList, *this};
    ChartWindowView* m_window = nullptr;
    std::unique_ptr<ChartWindow> m_windowImpl;
    ZuGraphCtl3Persist m_persist{*this};
};

} // namespace kym
