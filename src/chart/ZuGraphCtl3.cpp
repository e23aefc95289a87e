/*
 * Connects an automation container to the chart: calls arrive as interface methods, go on to
 * m_model, the track list or the window, and come back as HRESULTs, BSTRs and variants. In the
 * other direction the model calls the view methods here, which keep m_trackList in step with its
 * tracks and tell m_window, when there is one, what to redraw. The track collection is made in
 * windowCreated, so AddTrack and get_Tracks fail with a reason before that. installServices has to
 * run before a window or a picture is requested.
 */
#include "chart/ZuGraphCtl3.h"

#include "chart/TrackMeasure.h"

#include "chart/AnsiText.h"
#include "chart/ChartPicture.h"
#include "chart/ChartPrint.h"

#include "platform/sys/AtomicFile.h"
#include "platform/sys/CNum.h"

#include <string>

namespace kym {

namespace {

template <class T>
HRESULT out(T value, T* v)
{
    if (!v)
        return E_POINTER;
    *v = value;
    return S_OK;
}

std::u16string text(BSTR v)
{
    // A null BSTR counts as an empty string in Automation, and SysStringLen gives 0 for it.
    // Copying by length also keeps characters after an embedded zero.
    return std::u16string(v ? v : u"", SysStringLen(v));
}

// The new BSTR belongs to the caller, who frees it with SysFreeString. The length is passed along,
// so embedded zeros survive.
HRESULT outString(const std::u16string& s, BSTR* v)
{
    if (!v)
        return E_POINTER;
    *v = SysAllocStringLen(s.data(), uint32_t(s.size()));
    return S_OK;
}

// Gives the caller a reference of its own. A null track stores null and returns E_FAIL, so a
// caller for whom no track is a valid answer has to test for it first, as get_SelectedTrack does.
HRESULT outTrack(Track3* track, IDispatch** v)
{
    if (!v)
        return E_POINTER;
    *v = track ? static_cast<ITrack3*>(track) : nullptr;
    if (!track)
        return E_FAIL;
    track->AddRef();
    return S_OK;
}

// One set serves all controls in the module. CreateControlWindow and savePicture test their entry
// before use and return E_NOTIMPL when it is not there.
ChartModuleServices g_services;

constexpr std::u16string_view kNoWindow =
    u"The chart has no window yet: its tracks come with its window (create the control's window first).";

std::u16string outOfRange(int32_t index, int32_t count)
{
    return fromAnsi("Track index " + std::to_string(index) + " is out of range: the chart holds " +
                    std::to_string(count) + " track(s), counted from 0.");
}

} // namespace

void ZuGraphCtl3::installServices(ChartModuleServices services)
{
    g_services = services;
}

// The model gets its pointers back to this object before a caller can reach the control; the view
// pointer is withdrawn in the destructor.
ZuGraphCtl3::ZuGraphCtl3() : m_events(*this, _IZuGraphCtl3Events::memberTable())
{
    m_model.setView(this);
    m_model.setControl(static_cast<IZuGraphCtl3*>(this));
}

ZuGraphCtl3::~ZuGraphCtl3()
{
    // The window goes first, while the model still has its view, and the view pointer is cleared
    // last. The model is a member and is destroyed after this body, when it must no longer reach
    // the control through that pointer.
    if (m_windowImpl)
        m_windowImpl->destroy();
    m_windowImpl.reset();
    m_window = nullptr;
    m_model.setView(nullptr);
}

// The result is a void pointer, so each cast must name the exact interface: with several bases the
// subobjects have different addresses, and a plain this could hand out the wrong function table.
// m_persist is a member, so its interfaces live as long as the control. IPersist is answered with
// IPersistStreamInit, which extends it.
void* ZuGraphCtl3::queryInterfaceExtra(const Guid& iid)
{
    if (iid == IConnectionPointContainer::iid)
        return static_cast<IConnectionPointContainer*>(this);
    if (iid == ISupportErrorInfo::iid)
        return static_cast<ISupportErrorInfo*>(this);
    if (iid == IInPlaceControl::iid)
        return static_cast<IInPlaceControl*>(this);
    if (iid == IPersistStreamInit::iid || iid == IPersist::iid)
        return static_cast<IPersistStreamInit*>(&m_persist);
    if (iid == ISpecifyPropertyPages::iid)
        return static_cast<ISpecifyPropertyPages*>(&m_persist);
    return nullptr;
}

HRESULT ZuGraphCtl3::CreateControlWindow(WindowHandle parent, const Rect& rect)
{
    if (!parent)
        return E_INVALIDARG;
    // The window object outlives DestroyControlWindow, so a second create reuses it and does not
    // ask the service again.
    if (!m_windowImpl) {
        if (!g_services.window)
            return E_NOTIMPL;
        m_windowImpl = g_services.window(*this);
        if (!m_windowImpl)
            return E_OUTOFMEMORY;
    }
    // m_persist hears of the rectangle when the call has succeeded; a failed create leaves its
    // placement as it was.
    const HRESULT hr = m_windowImpl->create(parent, rect);
    if (SUCCEEDED(hr))
        m_persist.windowPlaced(rect);
    return hr;
}

HRESULT ZuGraphCtl3::GetControlWindow(WindowHandle* window)
{
    if (!window)
        return E_POINTER;
    // Having no window yet is not an error: the handle is null, and S_FALSE tells this case from a
    // real window.
    if (!m_windowImpl) {
        *window = WindowHandle{};
        return S_FALSE;
    }
    return m_windowImpl->window(window);
}

HRESULT ZuGraphCtl3::SetObjectRects(const Rect& rect)
{
    // Without a window object the rectangle is dropped, not kept for later; CreateControlWindow
    // brings its own.
    if (!m_windowImpl)
        return S_OK;
    const HRESULT hr = m_windowImpl->setRect(rect);
    if (SUCCEEDED(hr))
        m_persist.windowPlaced(rect);
    return hr;
}

HRESULT ZuGraphCtl3::DestroyControlWindow()
{
    return m_windowImpl ? m_windowImpl->destroy() : S_OK;
}

void ZuGraphCtl3::windowCreated(ChartWindowView* view)
{
    m_window = view;
    // This makes the track collection that AddTrack, RemoveTrack and get_Tracks test for. The
    // drag-and-drop setting is applied afterwards, because it may have been set before there was a
    // window to tell.
    m_model.createCollection();
    if (m_window)
        m_window->dropTargetChanged(m_model.dragDropEnable() == 1);
}

void ZuGraphCtl3::windowDestroyed()
{
    // The drop target has to be withdrawn while the view can still be called; once m_window is
    // null, the methods here no longer reach it.
    if (m_window)
        m_window->dropTargetChanged(false);
    m_window = nullptr;
}

// Records the text and the source name for the container together with the HRESULT, so that a
// failure arrives with its reason.
HRESULT ZuGraphCtl3::fail(HRESULT hr, std::u16string_view why)
{
    return reportError(hr, IZuGraphCtl3::iid, u"ZuGraph3.ZuGraphCtl3", why);
}

// ---- ChartView: the list here, the rest to the window ----

// Every repaint request is also when the measured range or the samples may have changed.
void ZuGraphCtl3::invalidate()
{
    // With the measurement columns on, a repaint request costs a measurement of all listed tracks;
    // with them off the call returns at once.
    refreshMeasureColumns();
    if (m_window)
        m_window->invalidate();
}

void ZuGraphCtl3::refreshMeasureColumns()
{
    if (!m_model.viewMeasurements())
        return;
    syncRows();
    for (int32_t r = 0; r < m_trackList.rowCount(); ++r) {
        Track3* track = m_trackList.track(r);
        if (!track)
            continue;
        std::array<std::string, kListColumns - kColMeasMin> cells = measureCells(m_model, *track);
        // Cell 0 of the array belongs to column kColMeasMin, which is 12, so column 14 takes
        // cells[2], the mean.
        for (int32_t c = kColMeasMin; c < kListColumns; ++c)
            m_trackList.setCell(r, c, std::move(cells[size_t(c - kColMeasMin)]));
    }
    cellsChanged();
}

// refreshMeasureColumns returns at once while the model's ViewMeasurements is 0, so the model must
// have set the flag before this is called with true. Hiding needs no new figures, just the notice
// to the window.
void ZuGraphCtl3::setMeasureColumnsVisible(bool visible)
{
    m_trackList.setMeasureColumnsVisible(visible);
    if (visible)
        refreshMeasureColumns();
    else
        cellsChanged();
}

// pending is the number of tracks that the model already holds and the list does not yet. With 4
// tracks in the model and pending 1, the list must have 3 rows, and these must be the same track
// objects in the same order.
bool ZuGraphCtl3::rowsMatch(int32_t pending) const
{
    if (m_trackList.rowCount() != m_model.tracksNo() - pending)
        return false;
    for (int32_t r = 0; r < m_trackList.rowCount(); ++r)
        if (m_trackList.track(r) != m_model.track(r))
            return false;
    return true;
}

void ZuGraphCtl3::syncRows()
{
    if (!rowsMatch(0))
        rebuildTrackRows();
}

void ZuGraphCtl3::addTrackRow(Track3* track)
{
    // The model is expected to hold the new track already, so rowsMatch(1) is the normal case. On
    // a mismatch the rebuild takes the new track from the model along with the others, and adding
    // it here as well would list it twice.
    if (!rowsMatch(1)) {
        rebuildTrackRows();
        return;
    }
    m_trackList.addRow(track, m_model.divPerTrack());
    if (m_window)
        m_window->trackRowsChanged();
    // Fills the new row's figures, and renews those of the other rows, when the measurement
    // columns are shown.
    refreshMeasureColumns();
}

void ZuGraphCtl3::refreshTrackRows()
{
    syncRows();
    m_trackList.refreshRows(m_model.divPerTrack());
    cellsChanged();
}

void ZuGraphCtl3::rebuildTrackRows()
{
    m_trackList.clear();
    for (int32_t i = 0; i < m_model.tracksNo(); ++i)
        m_trackList.addRow(m_model.track(i), m_model.divPerTrack());
    if (m_window)
        m_window->trackRowsChanged();
    // refreshMeasureColumns calls syncRows, which can lead back here. Testing rowsMatch(0) first
    // breaks that circle: if the list still differs after a full rebuild, no further round is
    // started.
    if (m_model.viewMeasurements() && rowsMatch(0))
        refreshMeasureColumns();
}

void ZuGraphCtl3::refreshCursorColumns()
{
    syncRows();
    m_interaction.refreshCursorColumns();
}

void ZuGraphCtl3::setCursorColumnsVisible(bool visible)
{
    m_trackList.setCursorColumnsVisible(visible);
    cellsChanged();
}

std::vector<int32_t> ZuGraphCtl3::selectedRows() const
{
    return m_trackList.selectedRows();
}

void ZuGraphCtl3::removeTrackRow(int32_t row)
{
    // The figures in the remaining rows are not recomputed here; the window is just told that the
    // set of rows changed.
    m_trackList.removeRow(row);
    if (m_window)
        m_window->trackRowsChanged();
}

void ZuGraphCtl3::sliderChanged()
{
    if (m_window)
        m_window->sliderChanged();
}

void ZuGraphCtl3::childWindowsChanged()
{
    if (m_window)
        m_window->childWindowsChanged();
}

void ZuGraphCtl3::fireTimeRefChange(int32_t pos)
{
    m_events.fire(kEvTimeRefChange, {Variant(pos)});
}

// ---- InteractionHost ----

void ZuGraphCtl3::fire(DISPID event, std::initializer_list<Variant> args)
{
    m_events.fire(event, args);
}

void ZuGraphCtl3::cellsChanged()
{
    if (m_window)
        m_window->trackCellsChanged();
}

void ZuGraphCtl3::focusChart()
{
    if (m_window)
        m_window->focusChart();
}

// ---- Tracks and user strings ----

HRESULT ZuGraphCtl3::get_Tracks(VARIANT* v)
{
    if (!v)
        return E_POINTER;
    TrackCollection3* c = m_model.collection();
    if (!c)
        return fail(E_FAIL, kNoWindow);
    VariantClear(v);
    v->vt = VT_DISPATCH;
    v->pdispVal = static_cast<ITrackCollection3*>(c);
    // The variant now holds a counted reference, which the caller gives back with VariantClear.
    c->AddRef();
    return S_OK;
}

HRESULT ZuGraphCtl3::AddTrack(BSTR name)
{
    if (!m_model.collection())
        return fail(E_FAIL, kNoWindow);
    return m_model.addTrack(text(name)) ? S_OK : fail(E_FAIL, u"The track could not be created.");
}

HRESULT ZuGraphCtl3::RemoveTrack(std::int32_t idx)
{
    if (!m_model.collection())
        return fail(E_FAIL, kNoWindow);
    if (!m_model.removeTrack(idx))
        return fail(E_FAIL, outOfRange(idx, m_model.tracksNo()));
    return S_OK;
}

HRESULT ZuGraphCtl3::RemoveAllTracks()
{
    return m_model.removeAllTracks() ? S_OK : fail(E_FAIL, kNoWindow);
}

HRESULT ZuGraphCtl3::RemoveSelectedTracks()
{
    m_model.removeSelectedTracks();
    return S_OK;
}

HRESULT ZuGraphCtl3::get_Track(VARIANT var, IDispatch** v)
{
    if (!v)
        return E_POINTER;
    *v = nullptr;
    // VT_I4 alone is taken as an index. A value of another type is converted to a string and
    // matched as a name, so a 16-bit 2 looks for a track called "2".
    if (var.vt == VT_I4) {
        Track3* track = m_model.track(var.lVal);
        return track ? outTrack(track, v) : fail(E_FAIL, outOfRange(var.lVal, m_model.tracksNo()));
    }
    Variant name;
    if (FAILED(VariantChangeType(&name, &var, 0, VT_BSTR)))
        return fail(E_FAIL, u"Track takes a 0-based index or a track name.");
    std::u16string wanted = text(name.bstrVal);
    Track3* track = m_model.findTrack(wanted);
    return track ? outTrack(track, v) : fail(E_FAIL, u"No track is named \"" + wanted + u"\" (names are case-sensitive).");
}

HRESULT ZuGraphCtl3::get_SelectedTrack(IDispatch** v)
{
    if (!v)
        return E_POINTER;
    *v = nullptr;
    Track3* track = nullptr;
    // There are three outcomes: false is an error, a selected row without a track; true with a
    // null track gives S_OK and a null result; true with a track returns it with a reference for
    // the caller.
    if (!m_model.selectedTrack(track))
        return fail(E_FAIL, u"The selected row of the track list has no track.");
    if (!track)
        return S_OK;
    return outTrack(track, v);
}

HRESULT ZuGraphCtl3::get_TracksNo(std::int32_t* v) { return out(m_model.tracksNo(), v); }
HRESULT ZuGraphCtl3::get_MaxTracksNum(std::int16_t* v) { return out(m_model.maxTracksNum(), v); }
HRESULT ZuGraphCtl3::put_MaxTracksNum(std::int16_t v) { m_model.putMaxTracksNum(v); return S_OK; }

// Both pointers are optional. When no colour is free, v keeps its old content, so a caller has to
// read res, where 0 means that none was found.
HRESULT ZuGraphCtl3::get_FirstFreeColor(std::int32_t* res, OLE_COLOR* v)
{
    OleColor color = 0;
    bool found = m_model.firstFreeColor(color);
    if (res)
        *res = found ? 1 : 0;
    if (found && v)
        *v = color;
    return S_OK;
}

HRESULT ZuGraphCtl3::AddUserString(BSTR s, std::int32_t x, std::int32_t y, std::int16_t align)
{
    return m_model.addUserString(text(s), x, y, align) ? S_OK : E_FAIL;
}
HRESULT ZuGraphCtl3::RemoveUserString(std::int32_t idx) { m_model.removeUserString(idx); return S_OK; }
HRESULT ZuGraphCtl3::RemoveAllUserString() { m_model.removeAllUserStrings(); return S_OK; }
HRESULT ZuGraphCtl3::get_UserStringsNum(std::int32_t* v) { return out(m_model.userStringsNum(), v); }
HRESULT ZuGraphCtl3::get_UserStringColor(std::int32_t idx, OLE_COLOR* v) { return out(m_model.userStringColor(idx), v); }
HRESULT ZuGraphCtl3::put_UserStringColor(std::int32_t idx, OLE_COLOR v) { m_model.putUserStringColor(idx, v); return S_OK; }
HRESULT ZuGraphCtl3::get_UserStringText(std::int32_t idx, BSTR* v) { return outString(m_model.userStringText(idx), v); }
HRESULT ZuGraphCtl3::put_UserStringText(std::int32_t idx, BSTR v) { m_model.putUserStringText(idx, text(v)); return S_OK; }
HRESULT ZuGraphCtl3::get_UserStringPosX(std::int32_t idx, std::int32_t* v) { return out(m_model.userStringPosX(idx), v); }
HRESULT ZuGraphCtl3::put_UserStringPosX(std::int32_t idx, std::int32_t v) { m_model.putUserStringPosX(idx, v); return S_OK; }
HRESULT ZuGraphCtl3::get_UserStringPosY(std::int32_t idx, std::int32_t* v) { return out(m_model.userStringPosY(idx), v); }
HRESULT ZuGraphCtl3::put_UserStringPosY(std::int32_t idx, std::int32_t v) { m_model.putUserStringPosY(idx, v); return S_OK; }
HRESULT ZuGraphCtl3::get_ViewUserString(std::int32_t* v) { return out(m_model.viewUserString(), v); }
HRESULT ZuGraphCtl3::put_ViewUserString(std::int32_t v) { m_model.putViewUserString(v); return S_OK; }

// ---- View ----

HRESULT ZuGraphCtl3::get_ViewList(std::int32_t* v) { return out(m_model.viewList(), v); }
HRESULT ZuGraphCtl3::put_ViewList(std::int32_t v) { m_model.putViewList(v); return S_OK; }
HRESULT ZuGraphCtl3::get_ViewTimePosBar(std::int32_t* v) { return out(m_model.viewTimePosBar(), v); }
HRESULT ZuGraphCtl3::put_ViewTimePosBar(std::int32_t v) { m_model.putViewTimePosBar(v); return S_OK; }
HRESULT ZuGraphCtl3::get_SplitTracks(std::int32_t* v) { return out(m_model.splitTracks(), v); }
// The value is ignored: writing the property, even with 0, performs a split.
HRESULT ZuGraphCtl3::put_SplitTracks(std::int32_t) { m_model.split(); return S_OK; }
HRESULT ZuGraphCtl3::Update() { m_model.update(); return S_OK; }
HRESULT ZuGraphCtl3::Reset() { return m_model.reset() ? S_OK : fail(E_FAIL, kNoWindow); }
HRESULT ZuGraphCtl3::get_TimeDiv(double* v) { return out(m_model.timeDiv(), v); }
HRESULT ZuGraphCtl3::put_TimeDiv(double v) { m_model.putTimeDiv(v); return S_OK; }
HRESULT ZuGraphCtl3::get_GraphRange(double* v) { return out(m_model.viewRange(), v); }
HRESULT ZuGraphCtl3::get_ViewRange(double* v) { return out(m_model.viewRange(), v); }
HRESULT ZuGraphCtl3::put_ViewRange(double v) { m_model.putViewRange(v); return S_OK; }
HRESULT ZuGraphCtl3::get_XScale(float* v) { return out(m_model.xScale(), v); }
HRESULT ZuGraphCtl3::put_XScale(float v) { m_model.putXScale(v); return S_OK; }
HRESULT ZuGraphCtl3::get_Autoscale(std::int32_t* v) { return out(m_model.autoscale(), v); }
HRESULT ZuGraphCtl3::put_Autoscale(std::int32_t v) { m_model.putAutoscale(v); return S_OK; }
HRESULT ZuGraphCtl3::get_TMin(double* v) { return out(m_model.tMin(), v); }
HRESULT ZuGraphCtl3::get_TMax(double* v) { return out(m_model.tMax(), v); }
HRESULT ZuGraphCtl3::get_DimBuffer(std::int32_t* v) { return out(m_model.dimBuffer(), v); }
HRESULT ZuGraphCtl3::put_DimBuffer(std::int32_t v) { m_model.putDimBuffer(v); return S_OK; }
HRESULT ZuGraphCtl3::AutoArrange() { m_model.autoArrange(); return S_OK; }
HRESULT ZuGraphCtl3::get_GraphHDim(std::int32_t* v) { return out(m_model.graphHDim(), v); }
HRESULT ZuGraphCtl3::get_GraphVDim(std::int32_t* v) { return out(m_model.graphVDim(), v); }
HRESULT ZuGraphCtl3::get_StartViewIndex(std::int32_t* v) { return out(m_model.startViewIndex(), v); }
HRESULT ZuGraphCtl3::put_StartViewIndex(std::int32_t v) { m_model.putStartViewIndex(v); return S_OK; }
HRESULT ZuGraphCtl3::UpdateBarPosIndex(std::int32_t startIdx) { m_model.updateBarPosIndex(startIdx); return S_OK; }
HRESULT ZuGraphCtl3::UpdateBarPosTime(double t) { return m_model.updateBarPosTime(t) ? S_OK : S_FALSE; }

HRESULT ZuGraphCtl3::MapPixelToTime(std::int32_t px, double* t)
{
    if (!t)
        return E_POINTER;
    return m_model.mapPixelToTime(px, *t) ? S_OK : S_FALSE;
}

HRESULT ZuGraphCtl3::get_TimeDiff(double* v) { return out(m_model.timeDiff(), v); }

// ---- Drawing switches and colours ----

HRESULT ZuGraphCtl3::get_Grid(std::int32_t* v) { return out(m_model.grid(), v); }
HRESULT ZuGraphCtl3::put_Grid(std::int32_t v) { m_model.putGrid(v); return S_OK; }
HRESULT ZuGraphCtl3::get_MeasureBar(std::int32_t* v) { return out(m_model.measureBar(), v); }
HRESULT ZuGraphCtl3::put_MeasureBar(std::int32_t v) { m_model.putMeasureBar(v); return S_OK; }
HRESULT ZuGraphCtl3::get_DragDropEnable(std::int32_t* v) { return out(m_model.dragDropEnable(), v); }
HRESULT ZuGraphCtl3::put_DragDropEnable(std::int32_t v)
{
    m_model.putDragDropEnable(v);
    // Values other than 0 and 1 leave the window's drop target as it is. Before a window exists,
    // the setting waits in the model until windowCreated applies it.
    if (m_window && (v == 0 || v == 1))
        m_window->dropTargetChanged(v == 1);
    return S_OK;
}
HRESULT ZuGraphCtl3::get_ViewAcquisitions(std::int32_t* v) { return out(m_model.viewAcquisitions(), v); }
HRESULT ZuGraphCtl3::put_ViewAcquisitions(std::int32_t v) { m_model.putViewAcquisitions(v); return S_OK; }
HRESULT ZuGraphCtl3::get_BackColor(OLE_COLOR* v) { return out(m_model.backColor(), v); }
HRESULT ZuGraphCtl3::put_BackColor(OLE_COLOR v) { m_model.putBackColor(v); return S_OK; }
HRESULT ZuGraphCtl3::get_GridColor(OLE_COLOR* v) { return out(m_model.gridColor(), v); }
HRESULT ZuGraphCtl3::put_GridColor(OLE_COLOR v) { m_model.putGridColor(v); return S_OK; }
HRESULT ZuGraphCtl3::get_GraphColor(OLE_COLOR* v) { return out(m_model.graphColor(), v); }
HRESULT ZuGraphCtl3::put_GraphColor(OLE_COLOR v) { m_model.putGraphColor(v); return S_OK; }
HRESULT ZuGraphCtl3::get_ViewTrackMarkers(std::int32_t* v) { return out(m_model.viewTrackMarkers(), v); }
HRESULT ZuGraphCtl3::put_ViewTrackMarkers(std::int32_t v) { m_model.putViewTrackMarkers(v); return S_OK; }
HRESULT ZuGraphCtl3::get_TriggerBar(std::int32_t* v) { return out(m_model.triggerBar(), v); }
HRESULT ZuGraphCtl3::put_TriggerBar(std::int32_t v) { m_model.putTriggerBar(v); return S_OK; }
HRESULT ZuGraphCtl3::get_TriggerPos(float* v) { return out(m_model.triggerPos(), v); }
HRESULT ZuGraphCtl3::put_TriggerPos(float v) { m_model.putTriggerPos(v); return S_OK; }

HRESULT ZuGraphCtl3::PrintGraph()
{
    WindowHandle owner;
    if (m_windowImpl)
        m_windowImpl->window(&owner);
    // The list's table is passed as a callback, so it is built at the moment printGraph asks for
    // it. Without a window object, owner stays an empty handle.
    printGraph(m_model, [this] {
        refreshMeasureColumns(); // over the page's view, as the cursor columns are
        return m_trackList.table();
    }, uiServices(), owner);
    return S_OK;
}

// ---- Axes, legend and measurements ----

HRESULT ZuGraphCtl3::get_ViewAxes(std::int32_t* v) { return out(m_model.viewAxes(), v); }
HRESULT ZuGraphCtl3::put_ViewAxes(std::int32_t v) { m_model.putViewAxes(v); return S_OK; }
HRESULT ZuGraphCtl3::get_ViewLegend(std::int32_t* v) { return out(m_model.viewLegend(), v); }
HRESULT ZuGraphCtl3::put_ViewLegend(std::int32_t v) { m_model.putViewLegend(v); return S_OK; }
HRESULT ZuGraphCtl3::get_TimeUnit(BSTR* v) { return outString(m_model.timeUnit(), v); }
HRESULT ZuGraphCtl3::put_TimeUnit(BSTR v) { m_model.putTimeUnit(text(v)); return S_OK; }
HRESULT ZuGraphCtl3::get_ViewMeasurements(std::int32_t* v) { return out(m_model.viewMeasurements(), v); }
HRESULT ZuGraphCtl3::put_ViewMeasurements(std::int32_t v) { m_model.putViewMeasurements(v); return S_OK; }

// The selected track is drawn last, on top of the others, and carries the value scale.
HRESULT ZuGraphCtl3::get_SelectedTrackIndex(std::int32_t* v)
{
    return out(m_model.collection() ? m_model.collection()->selectedIndex() : -1, v);
}
HRESULT ZuGraphCtl3::put_SelectedTrackIndex(std::int32_t v)
{
    TrackCollection3* tracks = m_model.collection();
    // at gives null for an index without a track. The selection changes before update is called,
    // so that the redraw already uses the new one.
    if (!tracks || !tracks->at(v))
        return E_INVALIDARG;
    tracks->select(v);
    m_model.update();
    return S_OK;
}

// ---- Pictures ----

HRESULT ZuGraphCtl3::SavePicture(BSTR fileName, std::int32_t width, std::int32_t height)
{
    return savePicture(fileName, width, height, false);
}

HRESULT ZuGraphCtl3::SavePdf(BSTR fileName, std::int32_t width, std::int32_t height)
{
    return savePicture(fileName, width, height, true);
}

HRESULT ZuGraphCtl3::savePicture(BSTR fileName, std::int32_t width, std::int32_t height, bool pdf)
{
    if (!g_services.picture)
        return fail(E_NOTIMPL, u"This module cannot write pictures.");
    // Both sides have to be 0 to take the window's size; 0 x 600 goes unchanged to the range
    // check. The substituted size is checked as well, since the client area may itself be out of
    // range.
    if (width == 0 && height == 0) {
        width = m_model.clientWidth();
        height = m_model.clientHeight();
    }
    if (!validPictureSize(width, height))
        return fail(E_INVALIDARG, fromAnsi(cformat("The picture size %dx%d is out of range: each side must be %d to %d "
                                                   "pixels (0 x 0 takes the window's size).",
                                                   width, height, kPictureMinSize, kPictureMaxSize)));
    std::string error;
    bool written = g_services.picture(m_model, toAnsi(text(fileName)), width, height, pdf, error);
    // Drawing the picture laid the chart out for it and back: the cursor values follow.
    m_interaction.refreshCursorColumns();
    // The result is tested after the cursor refresh, so that the cursor values are brought up to
    // date after a failed write too.
    if (!written)
        return fail(E_FAIL, fromAnsi("Cannot write the picture: " + error + "."));
    return S_OK;
}

// ---- Chart file ----

HRESULT ZuGraphCtl3::Load(BSTR fileName)
{
    if (m_model.load(text(fileName)) == FileResult::Ok)
        return S_OK;
    return fail(E_FAIL, fromAnsi("Cannot load the chart file: " + m_model.fileError() + "."));
}

HRESULT ZuGraphCtl3::Save(BSTR fileName)
{
    if (m_model.save(text(fileName)) == FileResult::Ok)
        return S_OK;
    return fail(E_FAIL, fromAnsi("Cannot save the chart file: " + m_model.fileError() + "."));
}

HRESULT ZuGraphCtl3::SaveMeasurements(BSTR fileName)
{
    const std::string path = toAnsi(text(fileName));
    if (path.empty())
        return fail(E_INVALIDARG, u"Cannot save the measurements: no file name was given.");
    if (!m_model.collection())
        return fail(E_FAIL, u"Cannot save the measurements: the chart has no window yet.");
    AtomicFileWriter w(path);
    // The short-circuit keeps the order: commit runs when both open and write have succeeded, so a
    // half-written export is not committed. The fallback text covers a failure for which w holds
    // no message.
    if (!w.open() || !w.write(measurementsCsv(m_model)) || !w.commit())
        return fail(E_FAIL, fromAnsi("Cannot save the measurements to " + path + ": " +
                                     (w.error().empty() ? std::string("the file could not be written") : w.error()) +
                                     "."));
    return S_OK;
}

// The track list's height (the splitter) and its column widths, for a container that keeps
// the user's layout between runs. Out-of-range columns are ignored.
HRESULT ZuGraphCtl3::get_ListHeight(std::int32_t* v) { return out(m_model.listHeight(), v); }
HRESULT ZuGraphCtl3::put_ListHeight(std::int32_t v)
{
    m_model.putListHeight(v);
    return S_OK;
}
HRESULT ZuGraphCtl3::get_ListColumnWidth(std::int32_t column, std::int32_t* v)
{
    return out(column >= 0 && column < kListColumns ? m_trackList.columnWidth(column) : 0, v);
}
HRESULT ZuGraphCtl3::put_ListColumnWidth(std::int32_t column, std::int32_t v)
{
    // A column whose present width is 0 keeps it, so restoring a stored layout cannot open a
    // column that is closed at the moment. New widths of 0 or less are ignored too, so this
    // property cannot close one.
    if (column < 0 || column >= kListColumns || v <= 0 || m_trackList.columnWidth(column) <= 0)
        return S_OK;
    m_trackList.setColumnWidth(column, v);
    refreshTrackRows();
    return S_OK;
}

} // namespace kym
