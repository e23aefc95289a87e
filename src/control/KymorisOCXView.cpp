// The control's graph view: the document's events, run watching, zoom with its undo stack,
// the status texts in the chart, the chart's set-up and its events.
#include "control/KymorisOCXView.h"

#include "control/ControlTexts.h"
#include "device/DevComm.h"

#include "dialogs/DispatchTracksChart.h"
#include "dialogs/OscDialogs.h"
#include "export/EngValues.h"
#include "settings/ControlStrings.h"
#include "settings/Settings.h"
#include "target/OscMemReader.h"
#include "target/OscMng.h"

#include "platform/sys/CNum.h"
#include "support/Support.h"

#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <thread>

namespace kym {

namespace {

constexpr const char* kSource = "KymorisOCXCtl";
constexpr const char* kProgramName = "Kymoris";
// Where the Time/div and Time diff texts start: 35 pixels, moved right past the 70 the
// chart's value scale takes.
constexpr int32_t kTimeTextsLeft = 35 + 70;

// Reads a fixed-size text field that need not end in a null: a field of 4 holding "ABCD" gives all
// four characters, one holding "AB" and a null gives two. Building the string straight from the
// pointer would run past a full field.
std::string fieldText(const char* field, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && field[n])
        ++n;
    return std::string(field, n);
}

// What marks a chart track as one of the reference's (its UserData); the chart exchange
// takes only numbers there for signals, so it never fills these.
constexpr char16_t kReferenceMark[] = u"reference";
// A sample the chart draws as a gap: the reference has no sample at that time.
constexpr double kGap = double(FLT_MAX);

// A reference track's colour: its counterpart's, most of the way to the background.
COLORREF dimmed(COLORREF c, COLORREF back)
{
    // Two fifths of the track's colour and three fifths of the background, per channel: 255 over a
    // black background gives 510 / 5 = 102. COLORREF keeps red in the low byte, then green, then
    // blue.
    auto mix = [](unsigned a, unsigned b) { return (a * 2 + b * 3) / 5; };
    const unsigned r = mix(c & 0xFF, back & 0xFF);
    const unsigned g = mix((c >> 8) & 0xFF, (back >> 8) & 0xFF);
    const unsigned b = mix((c >> 16) & 0xFF, (back >> 16) & 0xFF);
    return COLORREF(r | (g << 8) | (b << 16));
}

// The value of a series at time `t` (ms from its origin): its nearest sample within half a
// step, else a gap.
double valueAt(const std::vector<double>& timeMs, const std::vector<double>& values, double t, double tolerance)
{
    if (timeMs.empty())
        return kGap;
    // Needs ascending times. lower_bound finds the first sample at or after t, and the one before
    // it wins if it is strictly nearer. With samples at 0, 1 and 2 and t = 1.4 it finds 2, steps
    // back to 1, and 0.4 is within a tolerance of 0.5. Past the last sample it steps back to that
    // one, which the tolerance then accepts or turns into a gap.
    const auto it = std::lower_bound(timeMs.begin(), timeMs.end(), t);
    std::size_t best = std::size_t(it - timeMs.begin());
    if (best == timeMs.size() || (best > 0 && t - timeMs[best - 1] < timeMs[best] - t))
        best = best == 0 ? 0 : best - 1;
    return std::fabs(timeMs[best] - t) <= tolerance ? values[best] : kGap;
}

// A "%.02f ms" string-table text, locale-independent.
std::string formatTime(unsigned id, double ms)
{
    return cformat(GetResourceString(id), ms);
}

} // namespace

// --- The chart in the control's window, the indicator, messages.

bool CKymorisOCXView::CreateChart(WindowHandle parent)
{
    // Created with an empty rectangle; MoveChart gives it its size later. What depends on a size,
    // the list's height, waits in m_pendingListHeight until then.
    if (FAILED(m_chart.Create(parent, Rect{})))
        return false;
    CZuGraphCtl3& chart = Chart();
    chart.SetBackColor(0);
    chart.SetGraphColor(0xC0C0C0);
    // From here on the chart reports clicks, selections and bar moves to this object, so the chart
    // has to be destroyed before the view goes.
    m_chart.SetEventIntf(this);
    chart.SetDragDropEnable(0);
    chart.SetMeasureBar(0);
    chart.SetViewRange(0.0);
    chart.SetXScale(10000.0f);
    // Beyond the chart's own drawing: a picture or printout that explains itself.
    chart.SetTimeUnit("ms");
    chart.SetViewAxes(1);
    chart.SetViewLegend(1);
    chart.SetViewMeasurements(1);
    // The time texts stand inside the graph, right of its value scale.
    chart.AddUserString("", kTimeTextsLeft, 12, 0);
    chart.SetUserStringColor(1, 0xFFFFFF);
    chart.AddUserString("", kTimeTextsLeft, 23, 0);
    chart.SetUserStringColor(2, 0xFFFFFF);
    // The list's layout the user left last time; its height once the chart has a size.
    const TrackListLayout layout = ReadTrackListLayout();
    // A width of 0 or less in the stored layout leaves that column as the chart made it.
    for (std::size_t c = 0; c < layout.columns.size(); ++c)
        if (layout.columns[c] > 0)
            chart.SetListColumnWidth(int32_t(c), layout.columns[c]);
    m_pendingListHeight = layout.height;
    return true;
}

void CKymorisOCXView::MoveChart(const Rect& rect)
{
    if (!m_chart.IsCreated())
        return;
    m_chart.MoveWindow(rect);
    // The first rectangle with a height applies the stored list height. It is then forgotten, so
    // later moves do not undo a height the user has dragged since. m_layoutShown records that the
    // chart has had a real size.
    if (rect.bottom - rect.top > 0) {
        if (m_pendingListHeight > 0)
            Chart().SetListHeight(m_pendingListHeight);
        m_pendingListHeight = 0;
        m_layoutShown = true;
    }
}

void CKymorisOCXView::StoreTrackListLayout()
{
    // A chart that never had a size holds no layout the user has seen; storing it would overwrite
    // the good one from last time.
    if (!HasChart() || !m_layoutShown)
        return;
    TrackListLayout layout;
    layout.height = Chart().GetListHeight();
    // The chart answers 0 past its last column: the widths up to the last one it has.
    for (int32_t c = 0; c < kTrackListColumnsMax; ++c)
        layout.columns.push_back(Chart().GetListColumnWidth(c));
    // Only zeros at the end are cut, so a column's place in the list stays its index: 120, 0, 60,
    // 0, 0 is stored as 120, 0, 60.
    while (!layout.columns.empty() && layout.columns.back() == 0)
        layout.columns.pop_back();
    WriteTrackListLayout(layout);
}

void CKymorisOCXView::Detach()
{
    // Comes first because it reads the layout from the live chart, which the last step destroys.
    // Clearing m_manager in between makes a poll tick that still arrives return without doing
    // anything.
    StoreTrackListLayout();
    m_updating.reset();
    m_manager = nullptr;
    if (MessageWindow* messages = m_window.Messages())
        messages->killTimer(kPollTimer);
    m_chart.DestroyWindow();
}

void CKymorisOCXView::SetIndicator(int state, std::intptr_t value)
{
    // With a window the state travels as a message, state and value in its two parameters. Without
    // one the toolbar is set directly, and no redraw is asked for.
    if (MessageWindow* messages = m_window.Messages())
        messages->sendMessage(WM_SET_INDICATOR, uintptr_t(state), value);
    else
        m_toolbar.SetIndicator(state, value);
}

void CKymorisOCXView::OnIndicatorMessage(int state, std::intptr_t value)
{
    m_toolbar.SetIndicator(state, value);
    m_window.RefreshToolBar();
}

void CKymorisOCXView::RunSynchronously(unsigned id)
{
    // The command must have run by the time this returns: ListDblClick sets the selected track's
    // name for it and clears the name right afterwards.
    if (MessageWindow* messages = m_window.Messages())
        messages->sendCommand(id);
    else
        OnCommand(id);
}

void CKymorisOCXView::MessageBox(const std::string& text, unsigned type)
{
    // The program's name: short enough that no title bar cuts it.
    uiServices().messageBox(OwnerWindow(), text, kProgramName, type);
}

// --- Events of the document.

void CKymorisOCXView::ErrorShown(const std::string& text)
{
    m_opFailed = true;
    MessageBox(text, MB_ICONERROR);
}

void CKymorisOCXView::NewAcquisitionFailed()
{
    m_opFailed = true;
    MessageBox(GetResourceString(ctlres::NewAcqFailed), MB_ICONERROR);
}

void CKymorisOCXView::TracksToFill(COscMng& manager)
{
    m_manager = &manager;
    if (HasChart()) {
        // The order matters: the reference is laid on the sample times of the current tracks, so
        // these are filled first, and ranges are applied once the samples are there.
        m_manager->FillTracks(&Chart());
        FillReferenceTracks();
        ApplyTrackSettings(true);
    }
}

void CKymorisOCXView::AcquisitionShown(COscMng& manager)
{
    m_manager = &manager;
    m_opLoaded = true;
    // The undo records hold ranges and track names of the former view and would be wrong for the
    // new tracks. This step sets up the tracks without the current capture's samples; TracksToFill
    // or AcquisitionRedisplayed brings those.
    m_zoomStack.clear();
    ShowCurrentAcquisition();
    ApplyTrackSettings(true);
}

void CKymorisOCXView::RepeatAcquisitionMade(COscMng& manager)
{
    // Its tracks are those on show (the same signals): they take its capture once it is read.
    m_manager = &manager;
}

void CKymorisOCXView::WatchStarted(COscMng& manager, RunKind kind)
{
    m_manager = &manager;
    ToggleWatching(kind == RunKind::Arm);
}

void CKymorisOCXView::WatchStopped(COscMng& manager, RunKind kind)
{
    m_manager = &manager;
    m_repeat = false; // a run stopped by its own button ends the repetition too
    // ToggleWatching chooses by this flag. Setting it forces the stopping branch even when polling
    // has already ended, for instance while the read-out runs; otherwise the call would start a
    // new watch.
    m_polling = true;
    ToggleWatching(kind == RunKind::Arm);
    m_manager->DisarmTrigger();
}

void CKymorisOCXView::AcquisitionRedisplayed(COscMng& manager)
{
    m_manager = &manager;
    if (!HasChart())
        return;
    m_manager->FillTracks(&Chart());
    FillReferenceTracks();
    ApplyTrackSettings(true);
    bool anySaved = false;
    // ApplyTrackSettings has just fitted the whole chart if even one track lacked a saved view,
    // and so overwrote the saved ones. This loop puts those back. One saved view is enough to keep
    // them; with none at all, the chart is fitted.
    for (int i = 0, n = Chart().GetTracksNo(); i < n; ++i) {
        CTrack3 track = Chart().GetTrack(i);
        anySaved |= m_manager->ApplyTrackView(track);
    }
    if (anySaved)
        Chart().Update();
    else
        ViewAll();
}

void CKymorisOCXView::VerifyFailed(VerifyResult result)
{
    MessageBox(GetResourceString(VerifyFailureText(result)), MB_ICONERROR);
}

void CKymorisOCXView::VersionsDiffer(const VersionTexts& v)
{
    char text[1024];
    // The format text must take two strings and then four integers in this order: drive name, file
    // name, first id of drive and file, second id of drive and file. The buffer's size is passed
    // along, as the names have no fixed length.
    cformatTo(text, sizeof text, GetResourceString(ctlres::VersionTable), v.driveName.c_str(), v.fileName.c_str(), int(v.driveId1),
              int(v.fileId1), int(v.driveId2), int(v.fileId2));
    MessageBox(text, MB_ICONERROR);
}

void CKymorisOCXView::ChartCleared(COscMng& manager)
{
    m_manager = &manager;
    m_reference = {}; // other definitions: its signals are not theirs
    if (HasChart()) {
        Chart().Reset();
        Chart().RemoveAllTracks();
        StatusTexts(); // no track: no time texts left over from the tracks just removed
    }
}

bool CKymorisOCXView::ChartToLoad(const std::string& chartFile)
{
    if (!HasChart() || FAILED(Chart().Load(chartFile)))
        return false;
    m_opLoaded = true;
    return true;
}

void CKymorisOCXView::DefinitionsIncompatible()
{
    MessageBox(GetResourceString(ctlres::IncompatibleDefinitions), MB_ICONEXCLAMATION);
}

void CKymorisOCXView::UpdatingStarted()
{
    m_updating = std::make_unique<CDlgUpdatingTarget>(OwnerWindow());
}

void CKymorisOCXView::UpdatingEnded()
{
    m_updating.reset();
    m_lastRunMode = kRunIdle;
}

void CKymorisOCXView::ChartToSave(const std::string& acquisitionFile)
{
    if (HasChart()) {
        const CPath path(acquisitionFile);
        // The chart's file is to hold the acquisition's own tracks, so the reference is taken out
        // for the save. Putting it back goes through Redisplay, which also empties the undo stack
        // when an acquisition is on show.
        const bool withReference = !m_reference.source.empty();
        if (withReference)
            RemoveReferenceTracks();
        Chart().Save(path.GetDrive() + path.GetDir() + path.GetName() + ".txt");
        if (withReference)
            Redisplay(); // the reference goes back behind, first in the chart
    }
}

void CKymorisOCXView::TrackSettingsToStore()
{
    StoreTrackSettings(false);
}

void CKymorisOCXView::TrackSettingsToApply()
{
    ApplyTrackSettings(false);
}

std::optional<std::string> CKymorisOCXView::AskAcquisitionName(const std::string& proposed)
{
    return oscDialogs().AskNewName(OwnerWindow(), proposed);
}

bool CKymorisOCXView::ShowAcquisitionProperties(int page)
{
    AcquisitionRecord* acq = m_manager ? m_manager->CurrentAcquisition() : nullptr;
    if (!acq)
        return false;
    return oscDialogs().AcquisitionProperties(OwnerWindow(), acq, m_manager->IsReverseLinear(), page) == IDOK;
}

// --- Showing an acquisition and exchanging its saved views with the chart.

void CKymorisOCXView::ShowCurrentAcquisition()
{
    if (!HasChart())
        return;
    WaitCursor wait;
    CZuGraphCtl3& chart = Chart();
    chart.RemoveAllTracks();
    const AcquisitionRecord* acq = m_manager ? m_manager->CurrentAcquisition() : nullptr;
    // Added before the acquisition's signals, so the reference takes the lowest track indices and
    // the current capture's tracks follow it.
    if (acq)
        AddReferenceTracks();
    if (acq) {
        for (int i = 0; i < acq->SignalCount(); ++i) {
            const SIGN_REC* sig = acq->Signal(i);
            if (!sig)
                continue;
            const std::string name = fieldText(sig->name, sizeof sig->name);
            chart.AddTrack(name);
            CTrack3 track = chart.GetTrack(std::string_view(name));
            const std::string unit = fieldText(sig->um, sizeof sig->um);
            if (!unit.empty())
                track.SetUm(unit);
            track.SetDigitalView(0);
            // A number here marks a signal's track and carries the signal's index. Reference
            // tracks carry a text instead, which is how IsReferenceTrack tells the two apart.
            track.SetUserData(Variant(int32_t(sig->idx)));
            const std::string note = fieldText(sig->descr, sizeof sig->descr);
            if (!note.empty())
                track.SetNote(note);
            m_manager->ApplyTrackView(track);
        }
        chart.SetDimBuffer(acq->Setup().samples);
        // Every new track selects the first, the reference's, and the selected one is drawn
        // last: the current capture's first track takes the selection back, on top.
        const int refTracks = int(m_reference.names.size());
        // The reference fills indices 0 to refTracks - 1, so with two reference tracks index 2 is
        // the first current one. An acquisition without signals has no such track, and the
        // selection is left alone.
        if (refTracks > 0 && chart.GetTracksNo() > refTracks)
            chart.SetSelectedTrackIndex(refTracks);
        FillReferenceTracks();
    }
    // Rebuilt from what the manager has kept, so that a range once fitted to a capture is still
    // known as fitted after switching to another acquisition and back.
    m_fittedTracks.clear();
    for (int i = 0, n = chart.GetTracksNo(); acq && i < n; ++i) {
        const std::string name = chart.GetTrack(i).GetName();
        if (m_manager->TrackRangeFitted(name))
            m_fittedTracks.insert(name);
    }
    chart.SetViewRange(0.0);
    chart.SetTriggerPos(float(m_manager ? m_manager->GetTriggerPosition() : 0.0));
    SetIndicator(CStateIndicator::Stop);
    StatusTexts();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void CKymorisOCXView::ApplyTrackSettings(bool updateAfter)
{
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    bool allSaved = true;
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        // The reference takes its ranges from its counterparts in SyncReferenceTracks. It must not
        // count here, or it could force a fit of the whole chart.
        if (IsReferenceTrack(track))
            continue;
        if (!m_manager || !m_manager->ApplyTrackView(track))
            allSaved = false;
    }
    // One track without a saved view fits the whole chart, which also replaces the ranges just
    // applied to the others. The saved time view is used only when no track lacked its own.
    if (!allSaved)
        ViewAll();
    else
        ApplyViewState();
    if (updateAfter) {
        chart.Update();
        StatusTexts();
    }
}

void CKymorisOCXView::StoreTrackSettings(bool withViewState)
{
    if (!HasChart() || !m_manager || !m_manager->CurrentAcquisition())
        return;
    CZuGraphCtl3& chart = Chart();
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        // The fitted mark is stored with the range: OnReaderEnd reads it back to decide whether
        // the next capture is fitted again or keeps the range the user chose.
        if (!IsReferenceTrack(track))
            m_manager->StoreTrackView(track, IsTrackRangeFitted(track.GetName()));
    }
    if (withViewState)
        StoreViewState();
}

void CKymorisOCXView::StoreViewState()
{
    if (HasChart() && m_manager)
        m_manager->StoreChartView(Chart());
}

void CKymorisOCXView::ApplyViewState()
{
    if (HasChart() && m_manager)
        m_manager->ApplyChartView(Chart());
}

void CKymorisOCXView::StoreTimeBase()
{
    // Kept in the chart's raw time units: with the scale of 10000 set in CreateChart, a time per
    // division of 2 is kept as 20000. UserSettings hands that number to SetTimeDiv as it is.
    if (HasChart() && m_manager)
        m_manager->SetSavedTimeDiv(Chart().GetTimeDiv() * Chart().GetXScale());
}

void CKymorisOCXView::StatusTexts()
{
    if (!HasChart())
        return;
    // Every view change ends here: the reference follows its counterparts' ranges.
    SyncReferenceTracks();
    CZuGraphCtl3& chart = Chart();
    // Text 1 is the time per division and text 2 the difference between the measuring bars,
    // numbered by the order in which CreateChart added them.
    if (chart.GetMeasureBar() == 1)
        chart.SetUserStringText(2, formatTime(ctlres::TimeDiffText, chart.GetTimeDiff()));
    else
        chart.SetUserStringText(2, "");
    if (chart.GetTracksNo() == 0) {
        chart.SetUserStringText(1, "");
        chart.SetUserStringText(2, "");
        return;
    }
    chart.SetUserStringText(1, formatTime(ctlres::TimeDivText, chart.GetTimeDiv()));
}

// --- Zoom.

void CKymorisOCXView::HZoom(bool zoomIn)
{
    if (!HasChart() || Chart().GetTracksNo() == 0)
        return;
    CZuGraphCtl3& chart = Chart();
    const double old = chart.GetViewRange();
    chart.SetViewRange(ZoomStep(old, zoomIn));
    // No track name and two equal values tell Undo to restore the time view alone and leave the
    // track ranges as they are.
    m_zoomStack.push({chart.GetStartViewIndex(), old, 1.0, 1.0, std::nullopt});
    StatusTexts();
    StoreTrackSettings(false);
    StoreTimeBase();
}

void CKymorisOCXView::VZoom(bool zoomIn)
{
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    CTrack3 track = chart.GetSelectedTrack();
    if (!track)
        return;
    const ValueRange before{track.GetMin(), track.GetMax()};
    // Recorded before the change, with the track's name and its exact range, so that Undo can put
    // the very same numbers back for this one track.
    m_zoomStack.push({chart.GetStartViewIndex(), chart.GetViewRange(), before.min, before.max, track.GetName()});
    const ValueRange after = ZoomTrackRange(before, zoomIn);
    track.SetMin(after.min);
    track.SetMax(after.max);
    // The user has chosen this range, so it no longer counts as fitted and the next capture keeps
    // it. This has to happen before StoreTrackSettings, which stores the mark along with the
    // range.
    m_fittedTracks.erase(track.GetName());
    SyncReferenceTracks();
    chart.Update();
    StoreTrackSettings(false);
}

void CKymorisOCXView::ViewAll()
{
    m_zoomStack.clear();
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    // The chart fits its tracks first, then each range is taken one zoom step outwards. The tracks
    // are marked as fitted, and the undo stack is gone, since its records belong to the view
    // before. StatusTexts at the end sets reference tracks back to their counterparts' ranges.
    chart.AutoArrange();
    m_fittedTracks.clear();
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        const ValueRange r = ZoomTrackRange({track.GetMin(), track.GetMax()}, false);
        track.SetMin(r.min);
        track.SetMax(r.max);
        m_fittedTracks.insert(track.GetName());
    }
    chart.Update();
    StatusTexts();
}

void CKymorisOCXView::CentreTrack()
{
    if (!HasChart())
        return;
    CTrack3 track = Chart().GetSelectedTrack();
    if (!track)
        return;
    // Taken from the extremes of the samples, not from the range on show, so the result does not
    // depend on earlier zooming. No undo record is made for it.
    const ValueRange r = CentreTrackRange(track.GetMinValue(), track.GetMaxValue());
    // A track without samples has unset extremes, the largest real: no range around them.
    if (!std::isfinite(r.min) || !std::isfinite(r.max))
        return;
    track.SetMin(r.min);
    track.SetMax(r.max);
    m_fittedTracks.erase(track.GetName());
    SyncReferenceTracks();
    Chart().Update();
}

void CKymorisOCXView::UserSettings()
{
    if (!HasChart() || Chart().GetTracksNo() == 0)
        return;
    CZuGraphCtl3& chart = Chart();
    // Shows the first track's full time, then lets a kept time base override that.
    chart.SetViewRange(chart.GetTrack(0).GetTotalTime());
    // As when a saved view is applied: a time base never kept (0, or -1 without an
    // acquisition) leaves the one on show.
    const double timeDiv = m_manager ? m_manager->GetSavedTimeDiv() : -1.0;
    if (timeDiv > 0.0)
        chart.SetTimeDiv(timeDiv);
    StatusTexts();
    for (int i = 0, n = chart.GetTracksNo(); m_manager && i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        m_manager->ApplyTrackView(track);
    }
}

void CKymorisOCXView::SelectionZoom(int left, int top, int right, int bottom)
{
    if (!HasChart() || Chart().GetTracksNo() == 0)
        return;
    CZuGraphCtl3& chart = Chart();
    // Start and range are read before anything changes, because they go into the undo record. The
    // pixel is likewise turned into a time now, while the view the user drew the selection in is
    // still in force.
    const int32_t s = chart.GetStartViewIndex();
    const double old = chart.GetViewRange();
    const double t = chart.MapPixelToTime(right);
    if (right != left)
        chart.UpdateBarPosTime(t);
    const int w = right - left;
    // The graph's width over the selection's: 150 of 600 pixels gives 4, so a range of 2000
    // becomes 500. A selection without width gives 1 and leaves the range, though it still leaves
    // an undo record.
    const double f = w == 0 ? 1.0 : double(chart.GetGraphHDim()) / w;
    chart.SetViewRange(old / f);
    // Without a chart height there is no vertical fraction; the record then changes no track.
    const int vdim = chart.GetGraphVDim();
    const double vb = vdim > 0 ? double(bottom) / vdim : 1.0;
    const double vt = vdim > 0 ? double(top) / vdim : 1.0;
    // Holds the selection's edges as fractions of the graph's height: from 100 to 300 in a height
    // of 400 they are 0.25 and 0.75. They suit tracks with different ranges, which is why no name
    // is given. Equal fractions mean that no track was changed.
    m_zoomStack.push({s, old, vb, vt, std::nullopt});
    if (bottom != top && vdim > 0) {
        m_fittedTracks.clear();
        for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
            CTrack3 track = chart.GetTrack(i);
            const ValueRange r = SelectTrackRange({track.GetMin(), track.GetMax()}, vb, vt);
            track.SetMin(r.min);
            track.SetMax(r.max);
        }
    }
    // The new range changes the time per division shown in the chart.
    StatusTexts();
}

void CKymorisOCXView::Undo()
{
    // The record is used up even if there is no chart to apply it to.
    auto record = m_zoomStack.pop();
    if (!record || !HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    chart.SetViewRange(record->viewRange);
    chart.UpdateBarPosIndex(record->startIndex);
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        // Three kinds of record arrive here. One with a name sets that track back to its exact
        // range; one without a name but with unequal values reverses a selection on every track by
        // its fractions; one with equal values concerned time alone. Ranges set here stop counting
        // as fitted.
        if (record->trackName) {
            if (track.GetName() == *record->trackName) {
                m_fittedTracks.erase(*record->trackName);
                track.SetMin(record->b);
                track.SetMax(record->c);
            }
        } else if (record->b != record->c) {
            m_fittedTracks.erase(track.GetName());
            const ValueRange r = UnselectTrackRange({track.GetMin(), track.GetMax()}, record->b, record->c);
            track.SetMin(r.min);
            track.SetMax(r.max);
        }
    }
    StatusTexts();
    StoreTimeBase();
}

// --- Run watching.

void CKymorisOCXView::ToggleWatching(bool arm)
{
    MessageWindow* messages = m_window.Messages();
    if (!m_polling) {
        // A repeated run keeps the capture before on show, as a scope in normal mode does,
        // until the next one is read.
        m_keptOnShow = m_repeat && m_repeatCount > 0;
        if (HasChart() && !m_keptOnShow) {
            Chart().Reset();
            if (arm)
                Chart().SetAutoscale(1);
            FillReferenceTracks(); // the reference stays on show while the drive records
        }
        if (messages)
            messages->setTimer(kPollTimer, kPollPeriodMs);
        m_polling = true;
        // Arming and plain starting are kept apart, since SetRepeat reads from m_runState how the
        // run in hand was begun and repeats it the same way.
        m_runState = m_lastRunMode = arm ? kRunArm : kRunStart;
        // The kept picture also keeps its time view; resetting it would make the chart jump while
        // the old capture is still on show.
        if (HasChart() && !m_keptOnShow)
            Chart().SetViewRange(0.0);
        StatusTexts();
        SetIndicator(CStateIndicator::Ready);
    } else {
        if (messages)
            messages->killTimer(kPollTimer);
        m_polling = false;
        m_runState = kRunIdle;
        SetIndicator(CStateIndicator::Stop);
    }
}

void CKymorisOCXView::OnPollTimer()
{
    if (!m_polling || !m_manager)
        return;
    switch (m_manager->GetAcqState()) {
    case kAcqStateStopped: {
        // Reading the samples starts here, and polling has no more to do. If a reader started,
        // m_runState stays set until OnReaderEnd, so the run still counts as going while the
        // samples come in and RepeatNext will not start another.
        const bool reading = m_manager->StartMemRead();
        if (MessageWindow* messages = m_window.Messages())
            messages->killTimer(kPollTimer);
        m_polling = false;
        SetIndicator(CStateIndicator::Stop);
        // Only a reader ends a run (its end message); without one the run ends here.
        if (!reading)
            m_runState = kRunIdle;
        break;
    }
    case kAcqStateAcquiring:
        SetIndicator(CStateIndicator::Triggered);
        break;
    case kAcqStateArmed:
        SetIndicator(CStateIndicator::Ready);
        break;
    default: {
        // A link that has gone answers no later poll either: the run ends with its reason.
        std::string gone;
        if (m_document) {
            // The lock covers only the look at the link and the copy of its text. It is released
            // before the message box opens, so it is not held while the user reads.
            std::lock_guard lock(m_document->LinkLock());
            if (const CDevComm* link = m_document->DevComm(); link && link->GetError() == DevError::LinkLost)
                gone = link->GetErrorText();
        }
        if (gone.empty())
            break;
        // The timer is stopped and the state cleared before the box opens: a modal box goes on
        // handling messages, and another poll tick would find the same lost link and open a second
        // box.
        if (MessageWindow* messages = m_window.Messages())
            messages->killTimer(kPollTimer);
        m_polling = false;
        m_runState = kRunIdle;
        SetIndicator(CStateIndicator::Stop);
        MessageBox(GetResourceString(ctlres::ReadCommError) + std::string("\n") + gone, MB_ICONERROR);
        break;
    }
    }
}

void CKymorisOCXView::OnReaderEnd()
{
    SetIndicator(CStateIndicator::Stop);
    m_runState = kRunIdle;
    if (!m_manager) {
        ProgramError(kSource, 2);
        return;
    }
    const auto status = COscMemReader::Status(m_manager->StopMemRead(false));
    // Any end other than a finished read-out also ends the repetition. A lost link is shown with
    // its reason, other failures with the text found for their status; a status without a text
    // ends silently.
    if (status != COscMemReader::kStatusDone) {
        m_repeat = false; // a failed or cancelled read-out ends the repetition
        m_keptOnShow = false;
        UpdateIndicatorNote();
        if (status == COscMemReader::kStatusLinkLost)
            MessageBox(GetResourceString(ctlres::ReadCommError) + std::string("\n") + m_manager->ReadErrorText(),
                       MB_ICONERROR);
        else if (const unsigned id = ReaderFailureText(status))
            MessageBox(GetResourceString(id), MB_ICONERROR);
        m_manager->SetLoadingMark(false);
        return;
    }
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    if (m_keptOnShow) {
        // Done here rather than when the run started, so the old capture gives way only once the
        // new one has been read completely.
        chart.Reset(); // the capture before leaves the tracks to this one
        m_keptOnShow = false;
    }
    chart.SetTriggerPos(float(m_manager->GetTriggerPosition()));
    m_manager->FillTracks(&chart);
    FillReferenceTracks();
    chart.Update();
    bool anySaved = false;
    bool anyFitted = false;
    double lastTotal = 0.0;
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        const bool saved = m_manager->ApplyTrackView(track);
        // A range fitted to the last capture is fitted again to this one.
        const bool fitted = !saved || m_manager->TrackRangeFitted(track.GetName());
        anySaved |= !fitted;
        anyFitted |= fitted;
        lastTotal = track.GetTotalTime();
    }
    if (anySaved) {
        chart.SetViewRange(lastTotal);
        if (anyFitted)
            FitUnsetTracks();
        // After FitUnsetTracks, which fits the whole chart in passing and would otherwise have the
        // last word on the view.
        ApplyViewState();
        StatusTexts();
    } else {
        ViewAll();
        StatusTexts();
    }
    StoreTrackSettings(true);
    m_manager->SetLoadingMark(false);
    // Marks that the samples exist nowhere but in memory. Stop also relies on it to tell an
    // acquisition with a capture from one still empty.
    if (AcquisitionRecord* acq = m_manager->CurrentAcquisition())
        acq->SetUnsaved(true);
    // The acquisition made for this run now has its capture, so Stop must no longer remove it.
    m_madeForRepeat = nullptr;
    if (m_repeat) {
        ++m_repeatCount;
        UpdateIndicatorNote();
        // The capture is shown first; the next run starts from the window's queue.
        if (MessageWindow* messages = m_window.Messages())
            messages->postCommand(ID_REPEAT_NEXT);
        else
            RepeatNext();
    }
}

// --- Repeated captures.

void CKymorisOCXView::SetRepeat(bool on)
{
    // Switching off leaves a run in progress alone: it still ends with its capture, and no further
    // one follows.
    if (!on) {
        m_repeat = false;
        UpdateIndicatorNote();
        return;
    }
    if (m_repeat || !m_document || !m_manager)
        return;
    m_repeat = true;
    m_repeatCount = 0;
    if (m_runState != kRunIdle) {
        m_repeatArm = m_runState == kRunArm; // the run in hand is the first
        UpdateIndicatorNote();
        return;
    }
    const AcquisitionRecord* acq = m_manager->CurrentAcquisition();
    // Decided once for the whole repetition, from the acquisition current at this point: with a
    // trigger signal the runs are armed, without one they are started at once.
    m_repeatArm = acq && acq->HasTriggerSignal();
    if (ReadRepeatKeep() && !KeepNextCapture()) {
        m_repeat = false;
        return;
    }
    BeginRepeatedRun();
}

bool CKymorisOCXView::KeepNextCapture()
{
    // The views are stored while the old acquisition is still current; after the next call they
    // would go to the new one. The document must exist here, which SetRepeat and RepeatNext check.
    StoreTrackSettings(true);
    const AcquisitionRecord* before = m_manager ? m_manager->CurrentAcquisition() : nullptr;
    if (!m_document->NewRepeatAcquisition())
        return false;
    // Remembered only if the current acquisition really changed. Otherwise the pointer would name
    // one that was there before, and Stop could delete it.
    m_madeForRepeat = m_manager && m_manager->CurrentAcquisition() != before ? m_manager->CurrentAcquisition() : nullptr;
    return true;
}

void CKymorisOCXView::Stop()
{
    // Cleared before the run is stopped, so that nothing the stopping sets off finds the
    // repetition still on.
    m_repeat = false;
    if (m_polling && m_document)
        m_document->StopRun();
    // The acquisition made for a capture that never came goes again.
    if (m_madeForRepeat && m_runState == kRunIdle && m_manager && m_manager->CurrentAcquisition() == m_madeForRepeat &&
        !m_madeForRepeat->IsUnsaved()) {
        m_manager->DeleteAcquisition(m_madeForRepeat);
        m_madeForRepeat = nullptr;
        Redisplay();
    }
    UpdateIndicatorNote();
    m_window.RefreshToolBar();
}

void CKymorisOCXView::RepeatNext()
{
    // This usually comes from a posted command, and by the time it runs the user may have pressed
    // Stop or started a run, so the conditions are tested again.
    if (!m_repeat || !m_document || m_runState != kRunIdle)
        return;
    if (ReadRepeatKeep() && !KeepNextCapture()) {
        m_repeat = false;
        UpdateIndicatorNote();
        return;
    }
    BeginRepeatedRun();
}

void CKymorisOCXView::BeginRepeatedRun()
{
    OnCommand(m_repeatArm ? ID_ARM_TRIGGER : ID_START_ACQ);
    // A command returns no result, so success is read from m_runState, which ToggleWatching sets
    // when the run starts.
    if (m_runState == kRunIdle)
        m_repeat = false; // the run did not start; the document has said why
    UpdateIndicatorNote();
}

void CKymorisOCXView::UpdateIndicatorNote()
{
    m_toolbar.Indicator().SetNote(
        m_repeat ? cformat("Repeating until Stop: %d capture%s so far", m_repeatCount, m_repeatCount == 1 ? "" : "s")
                 : std::string());
}

// --- The reference.

bool CKymorisOCXView::IsReferenceTrack(CTrack3& track)
{
    const Variant v = track.GetUserData();
    // The type is tested first, as a signal's track holds a number in the same union and its bits
    // must not be taken for a pointer. A null BSTR is a valid empty string and so compares as not
    // the mark.
    return v.vt == VT_BSTR && std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)) == kReferenceMark;
}

bool CKymorisOCXView::SetReference(const std::string& acquisitionName)
{
    if (acquisitionName.empty()) {
        if (m_reference.source.empty())
            return true;
        // Stored before Redisplay, which sets up the tracks again from the saved views; ranges
        // changed since the last store would otherwise be lost.
        StoreTrackSettings(true);
        m_reference = {};
        Redisplay();
        return true;
    }
    const AcquisitionRecord* acq = m_manager ? m_manager->FindAcquisition(acquisitionName) : nullptr;
    // While its samples are being read they are half a capture.
    if (!acq || (acq == m_manager->CurrentAcquisition() && m_manager->MemReader()))
        return false;
    // Built on the side and moved into m_reference only when it has samples, so a failed call
    // leaves the reference on show as it was. Values and times are copies in engineering units,
    // independent of the acquisition they came from. The four lists share one index, and signals
    // without samples are left out, so no entry is empty.
    ReferenceCapture ref;
    ref.source = acq->Name();
    for (ChannelSeries& c : AcquisitionEngValues(*acq, ScalingOf(*m_manager))) {
        if (c.values.empty())
            continue;
        ref.names.push_back(c.name);
        ref.units.push_back(c.unit);
        ref.values.push_back(std::move(c.values));
        ref.timeMs.push_back(std::move(c.timeMs));
    }
    if (ref.names.empty()) {
        MessageBox(cformat(GetResourceString(ctlres::ReferenceNoSamples), acq->Name().c_str()), MB_ICONEXCLAMATION);
        return false;
    }
    StoreTrackSettings(true);
    m_reference = std::move(ref);
    Redisplay();
    return true;
}

void CKymorisOCXView::Redisplay()
{
    if (!m_manager || !m_manager->CurrentAcquisition()) {
        RemoveReferenceTracks();
        return;
    }
    // The first call sets up the tracks without the current samples, the second fills them, and
    // the third applies the saved views once more. Taken in another order, ranges would be fitted
    // to empty tracks.
    AcquisitionShown(*m_manager);
    AcquisitionRedisplayed(*m_manager);
    ApplyTrackSettings(false);
    if (HasChart())
        Chart().Update();
}

void CKymorisOCXView::AddReferenceTracks()
{
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    const std::string suffix = GetResourceString(ctlres::ReferenceSuffix);
    for (std::size_t i = 0; i < m_reference.names.size(); ++i) {
        // The suffix keeps the name apart from the current signal's, as tracks are looked up by
        // name. FillReferenceTracks and SyncReferenceTracks form the same name to find the track
        // again.
        const std::string name = m_reference.names[i] + suffix;
        chart.AddTrack(name);
        CTrack3 track = chart.GetTrack(std::string_view(name));
        if (!track)
            continue;
        track.SetUserData(Variant(kReferenceMark));
        if (!m_reference.units[i].empty())
            track.SetUm(m_reference.units[i]);
        track.SetNote("Reference: " + m_reference.source);
    }
}

void CKymorisOCXView::RemoveReferenceTracks()
{
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    // Runs backwards, because removing a track moves those after it down by one and a forward loop
    // would skip the next.
    for (int i = chart.GetTracksNo() - 1; i >= 0; --i) {
        CTrack3 track = chart.GetTrack(i);
        if (track && IsReferenceTrack(track))
            chart.RemoveTrack(i);
    }
}

void CKymorisOCXView::FillReferenceTracks()
{
    if (!HasChart() || m_reference.source.empty())
        return;
    CZuGraphCtl3& chart = Chart();
    // The current capture's sample times: the reference is put on them, so that each of its
    // samples lies under the current sample of the same time from the origin.
    std::vector<double> slotTimes;
    // The first current track with samples supplies the times for the whole reference; the loop
    // ends as soon as it has them.
    for (int i = 0, n = chart.GetTracksNo(); i < n && slotTimes.empty(); ++i) {
        CTrack3 track = chart.GetTrack(i);
        if (!track || IsReferenceTrack(track))
            continue;
        const int32_t count = track.GetSamplesNum();
        if (count <= 0)
            continue;
        std::vector<double> values(std::size_t(count), 0.0);
        slotTimes.assign(std::size_t(count), 0.0);
        track.GetSamples(0, values, slotTimes);
    }
    const AcquisitionRecord* acq = m_manager ? m_manager->CurrentAcquisition() : nullptr;
    const double curPeriodMs = acq ? acq->Setup().SamplePeriodMs() : 0.0;
    const double curOriginMs = acq ? double(TimeOriginSamples(*acq)) * curPeriodMs : 0.0;
    const std::string suffix = GetResourceString(ctlres::ReferenceSuffix);
    const COLORREF back = chart.GetBackColor();
    for (std::size_t r = 0; r < m_reference.names.size(); ++r) {
        CTrack3 track = chart.GetTrack(std::string_view(m_reference.names[r] + suffix));
        if (!track || !IsReferenceTrack(track))
            continue;
        const std::vector<double>& times = m_reference.timeMs[r];
        const std::vector<double>& values = m_reference.values[r];
        std::vector<double> v;
        std::vector<double> t;
        if (slotTimes.empty()) {
            // Nothing captured yet: the reference on its own times.
            for (std::size_t k = 0; k < values.size(); ++k) {
                v.push_back(values[k]);
                // From milliseconds to the chart's time units, 10000 to the millisecond, the same
                // factor as the scale set in CreateChart. The first sample is put at 0.
                t.push_back((times[k] - times.front()) * 10000.0);
            }
        } else {
            const double refStep = times.size() > 1 ? times[1] - times[0] : curPeriodMs;
            // Half of the coarser of the two sample steps: with 0.5 ms in the reference and 0.25
            // ms now, a reference sample may lie 0.25 ms away. A finer limit would leave gaps
            // between the reference's samples. The tiny addition keeps rounding from rejecting a
            // sample exactly on the limit.
            const double tolerance = 0.5 * std::max(refStep, curPeriodMs) + 1e-9;
            const double t0 = slotTimes.front();
            for (double slot : slotTimes) {
                // From the chart's units back to milliseconds after the first sample, then counted
                // from the origin: a slot 50000 units in is at 5 ms, and with the origin at 2 ms
                // it is compared with the reference's sample at 3 ms. Captures with different
                // origins are lined up this way.
                const double fromOrigin = (slot - t0) / 10000.0 - curOriginMs;
                v.push_back(valueAt(times, values, fromOrigin, tolerance));
                t.push_back(slot);
            }
        }
        // Emptied first, since this runs again after each capture and the samples would otherwise
        // pile up behind the old ones.
        track.Reset();
        track.AddSamples(v, t);
        CTrack3 counterpart = chart.GetTrack(std::string_view(m_reference.names[r]));
        track.SetColor(dimmed(counterpart ? counterpart.GetColor() : track.GetColor(), back));
    }
    SyncReferenceTracks();
}

void CKymorisOCXView::SyncReferenceTracks()
{
    if (!HasChart() || m_reference.source.empty())
        return;
    CZuGraphCtl3& chart = Chart();
    const std::string suffix = GetResourceString(ctlres::ReferenceSuffix);
    bool changed = false;
    for (std::size_t r = 0; r < m_reference.names.size(); ++r) {
        CTrack3 track = chart.GetTrack(std::string_view(m_reference.names[r] + suffix));
        if (!track || !IsReferenceTrack(track))
            continue;
        double lo = 0.0, hi = 0.0;
        int show = 1, digital = 0;
        double offset = 0.0;
        // The reference takes over range, visibility, digital view and offset from the current
        // track of the same name, so that the two curves can be compared on one scale.
        if (CTrack3 counterpart = chart.GetTrack(std::string_view(m_reference.names[r]))) {
            lo = counterpart.GetMin();
            hi = counterpart.GetMax();
            show = counterpart.GetShow();
            digital = counterpart.GetDigitalView();
            offset = counterpart.GetOffset();
        } else {
            // No current track of that name: the reference's own extremes.
            const auto [mn, mx] = std::minmax_element(m_reference.values[r].begin(), m_reference.values[r].end());
            lo = *mn;
            // A flat signal gets a range of height 1, so a constant 5 is shown from 5 to 6 and the
            // range is never empty. The extremes can be read without a check, as SetReference
            // keeps no signal without values.
            hi = *mx > *mn ? *mx : *mn + 1.0;
        }
        // Values are written only where they differ. StatusTexts calls this after view changes,
        // and the chart is redrawn only if a range or the visibility really changed.
        if (track.GetMin() != lo || track.GetMax() != hi) {
            track.SetRange(lo, hi);
            changed = true;
        }
        if (track.GetShow() != show) {
            track.SetShow(show);
            changed = true;
        }
        if (track.GetDigitalView() != digital)
            track.SetDigitalView(digital);
        if (track.GetOffset() != offset)
            track.SetOffset(offset);
    }
    if (changed)
        chart.Update();
}

void CKymorisOCXView::FitUnsetTracks()
{
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    struct Kept {
        std::string name;
        ValueRange range;
    };
    std::vector<Kept> kept;
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        // A range is kept as the user's only if neither this view nor the manager knows it as
        // fitted. They are remembered by name, because ViewAll is about to overwrite all of them.
        if (!IsTrackRangeFitted(track.GetName()) && !(m_manager && m_manager->TrackRangeFitted(track.GetName())))
            kept.push_back({track.GetName(), {track.GetMin(), track.GetMax()}});
    }
    // ViewAll also rearranges the time view, so range and start are saved here and set again after
    // it.
    const double range = chart.GetViewRange();
    const int32_t start = chart.GetStartViewIndex();
    ViewAll();
    chart.SetViewRange(range);
    chart.UpdateBarPosIndex(start);
    for (const Kept& k : kept) {
        CTrack3 track = chart.GetTrack(std::string_view(k.name));
        track.SetMin(k.range.min);
        track.SetMax(k.range.max);
        // ViewAll has just marked every track as fitted; the mark is taken back for the ranges
        // restored here, or the next capture would replace them.
        m_fittedTracks.erase(k.name);
    }
    chart.Update();
}

void CKymorisOCXView::ShowTracksProperties()
{
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    // The ranges before the dialog show afterwards which ones it changed. A cancelled dialog
    // returns before the comparison, so no fitted mark is lost.
    std::vector<std::pair<std::string, ValueRange>> before;
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        before.push_back({track.GetName(), {track.GetMin(), track.GetMax()}});
    }
    DispatchTracksChart tracks(chart.GetDispatch());
    if (oscDialogs().TracksProperties(OwnerWindow(), &tracks, m_manager, m_selectedTrackName) != IDOK)
        return;
    for (const auto& [name, range] : before) {
        CTrack3 track = chart.GetTrack(std::string_view(name));
        if (track && (track.GetMin() != range.min || track.GetMax() != range.max))
            m_fittedTracks.erase(name);
    }
    // What the dialog set belongs to the acquisition now, so that a save, even the first,
    // writes it; a range changed there counts as the user's.
    StoreTrackSettings(false);
}

// --- Commands.

void CKymorisOCXView::OnCommand(unsigned id)
{
    CKymorisDoc* doc = m_document;
    if (!doc) {
        ProgramError(kSource, 3);
        return;
    }
    // An id that is not in the command table is ignored.
    if (const ViewCommandEntry* command = FindCommand(id))
        command->run(*this, *doc);
}

void CKymorisOCXView::RefreshToolBarStates()
{
    // The state is gathered once and the rules of all buttons judge this one snapshot. Where the
    // document, manager or chart is absent, the defaults of ViewCommandState stand.
    ViewCommandState s;
    s.runState = m_runState;
    s.connected = m_document && m_document->IsConnected();
    s.zoomStackEmpty = m_zoomStack.empty();
    s.repeating = m_repeat;
    s.referenceShown = !m_reference.source.empty();
    if (m_manager) {
        s.definitionsLoaded = m_manager->HasDefinitions();
        s.acquisitionCount = m_manager->AcquisitionCount();
        const AcquisitionRecord* acq = m_manager->CurrentAcquisition();
        s.hasCurrentAcquisition = acq != nullptr;
        s.currentSignalCount = acq ? acq->SignalCount() : 0;
        s.currentHasTrigger = acq && acq->HasTriggerSignal();
    }
    if (HasChart()) {
        CZuGraphCtl3& chart = Chart();
        s.trackSelected = bool(chart.GetSelectedTrack());
        s.trackCount = chart.GetTracksNo();
        s.viewAcquisitions = chart.GetViewAcquisitions();
        s.measureBar = chart.GetMeasureBar();
        s.grid = chart.GetGrid();
    }
    bool changed = false;
    for (unsigned id : CScopeToolBar::Buttons()) {
        if (id == 0)
            continue;
        const ViewCommandEntry* command = FindCommand(id);
        // Joined with |= so that the call is made for every button, even after one has changed. A
        // button without a command or a rule gets the default state. The toolbar is redrawn only
        // if something differs.
        changed |= m_toolbar.SetButtonState(id, command && command->rule ? command->rule(s) : CommandUpdate{});
    }
    if (changed)
        m_window.RefreshToolBar();
}

// --- The chart's events.

void CKymorisOCXView::ListDblClick(std::int32_t, std::int32_t)
{
    if (!HasChart())
        return;
    CTrack3 track = Chart().GetSelectedTrack();
    if (!track)
        return;
    // Tells ShowTracksProperties which track was clicked. It is cleared after the command, so that
    // opening the dialog another way does not name an old track.
    m_selectedTrackName = track.GetName();
    RunSynchronously(ID_TRACKS_PROPERTIES);
    m_selectedTrackName.clear();
}

void CKymorisOCXView::GraphRightClick(std::int32_t, std::int32_t)
{
    Undo();
}

void CKymorisOCXView::MoveZeroTrack(std::int32_t)
{
    // The move has already changed the track in the chart. It is stored with the acquisition, then
    // the reference takes over the new offset.
    StoreTrackSettings(false);
    SyncReferenceTracks();
}

void CKymorisOCXView::MoveMeasureValueBar(std::int32_t, double)
{
    StatusTexts();
}

void CKymorisOCXView::SelectionRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    SelectionZoom(left, top, right, bottom);
}

} // namespace kym
