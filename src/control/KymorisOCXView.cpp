// The view half of the control: the document's notifications, the window commands and
// their update rules, run watching, zoom with its undo stack, the status texts in the chart
// and the chart's events.
#include "control/KymorisOCXCtl.h"
#include "control/KymorisDoc.h"
#include "device/DevComm.h"

#include "dialogs/DispatchTracksChart.h"
#include "dialogs/OscDialogs.h"
#include "target/OscMemReader.h"
#include "target/OscMng.h"

#include "platform/sys/CNum.h"
#include "support/Support.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace kym {

namespace {

constexpr const char* kSource = "KymorisOCXCtl";

std::string fieldText(const char* field, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && field[n])
        ++n;
    return std::string(field, n);
}

// A "%.02f ms" string-table text, locale-independent.
std::string formatTime(unsigned id, double ms)
{
    return cformat(GetResourceString(id), ms);
}

} // namespace

// --- Notifications from the document.

bool CKymorisOCXCtrl::LoadChartFile(const DocNotifyArgument& argument)
{
    if (!HasChart() || FAILED(Chart().Load(argument.text)))
        return false;
    m_opLoaded = true;
    return true;
}

void CKymorisOCXCtrl::Notify(int code, const DocNotifyArgument& argument)
{
    COscMng* mng = argument.manager;
    if (mng && ((code >= kNotifyFillTracks && code <= kNotifyRedisplay) || code == kNotifyClearChart))
        m_manager = mng;
    switch (code) {
    case kNotifyMessage:
        m_opFailed = true;
        MessageBox(argument.text, MB_ICONERROR);
        break;
    case kNotifyNewAcqFailed:
        m_opFailed = true;
        MessageBox(GetResourceString(10008), MB_ICONERROR);
        break;
    case kNotifyFillTracks:
        if (m_manager && HasChart()) {
            m_manager->FillTracks(&Chart());
            ApplyTrackSettings(true);
        }
        break;
    case kNotifyShowAcq:
        m_opLoaded = true;
        m_zoomStack.clear();
        ShowCurrentAcquisition();
        ApplyTrackSettings(true);
        break;
    case kNotifyWatchStart:
        ToggleWatching(false);
        break;
    case kNotifyStopStart:
    case kNotifyStopArm:
        m_polling = true;
        ToggleWatching(code == kNotifyStopArm);
        if (m_manager)
            m_manager->DisarmTrigger();
        break;
    case kNotifyWatchArm:
        ToggleWatching(true);
        break;
    case kNotifyRedisplay:
        if (m_manager && HasChart()) {
            m_manager->FillTracks(&Chart());
            ApplyTrackSettings(true);
            bool anySaved = false;
            for (int i = 0, n = Chart().GetTracksNo(); i < n; ++i) {
                CTrack3 track = Chart().GetTrack(i);
                anySaved |= m_manager->ApplyTrackView(track);
            }
            if (anySaved)
                Chart().Update();
            else
                ViewAll();
        }
        break;
    case kNotifyVerifyFailed: {
        unsigned id = 10031;
        if (argument.value == 2 || argument.value == 3 || argument.value == 4)
            id = 10034;
        else if (argument.value == 6)
            id = 10032;
        else if (argument.value == 7)
            id = 10038;
        MessageBox(GetResourceString(id), MB_ICONERROR);
        break;
    }
    case kNotifyVersionTable: {
        if (!m_document)
            break;
        const VersionTexts v = m_document->GetVersionTexts();
        char text[1024];
        cformatTo(text, sizeof text, GetResourceString(10036), v.driveName.c_str(), v.fileName.c_str(),
                  int(v.driveId1), int(v.fileId1), int(v.driveId2), int(v.fileId2));
        MessageBox(text, MB_ICONERROR);
        break;
    }
    case kNotifyClearChart:
        if (HasChart()) {
            Chart().Reset();
            Chart().RemoveAllTracks();
            StatusTexts(); // no track: no time texts left over from the tracks just removed
        }
        break;
    case kNotifyLoadChart:
        LoadChartFile(argument);
        break;
    case kNotifyIncompatible:
        MessageBox(GetResourceString(10051), MB_ICONEXCLAMATION);
        break;
    case kNotifyUpdatingShow:
        m_updating = std::make_unique<CDlgUpdatingTarget>(OwnerWindow());
        break;
    case kNotifyUpdatingClose:
        m_updating.reset();
        m_lastRunMode = 0;
        break;
    case kNotifySaveChart:
        if (HasChart()) {
            const CPath path(argument.text);
            Chart().Save(path.GetDrive() + path.GetDir() + path.GetName() + ".txt");
        }
        break;
    case kNotifyStoreTracks:
        StoreTrackSettings(false);
        break;
    case kNotifyApplyTracks:
        ApplyTrackSettings(false);
        break;
    default:
        break; // 3, 21 and anything outside 1-20 mean nothing
    }
}

std::optional<std::string> CKymorisOCXCtrl::AskAcquisitionName(const std::string& proposed)
{
    return oscDialogs().AskNewName(OwnerWindow(), proposed);
}

bool CKymorisOCXCtrl::ShowAcquisitionProperties(int page)
{
    AcquisitionRecord* acq = m_manager ? m_manager->CurrentAcquisition() : nullptr;
    if (!acq)
        return false;
    return oscDialogs().AcquisitionProperties(OwnerWindow(), acq, m_manager->IsReverseLinear(), page) == IDOK;
}

// --- Showing an acquisition and exchanging its saved views with the chart.

void CKymorisOCXCtrl::ShowCurrentAcquisition()
{
    if (!HasChart())
        return;
    WaitCursor wait;
    CZuGraphCtl3& chart = Chart();
    chart.RemoveAllTracks();
    const AcquisitionRecord* acq = m_manager ? m_manager->CurrentAcquisition() : nullptr;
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
            track.SetUserData(Variant(int32_t(sig->idx)));
            const std::string note = fieldText(sig->descr, sizeof sig->descr);
            if (!note.empty())
                track.SetNote(note);
            m_manager->ApplyTrackView(track);
        }
        chart.SetDimBuffer(acq->Setup().samples);
    }
    chart.SetViewRange(0.0);
    chart.SetTriggerPos(float(m_manager ? m_manager->GetTriggerPosition() : 0.0));
    SetIndicator(CStateIndicator::Stop);
    StatusTexts();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void CKymorisOCXCtrl::ApplyTrackSettings(bool updateAfter)
{
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    bool allSaved = true;
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        if (!m_manager || !m_manager->ApplyTrackView(track))
            allSaved = false;
    }
    if (!allSaved)
        ViewAll();
    else
        ApplyViewState();
    if (updateAfter) {
        chart.Update();
        StatusTexts();
    }
}

void CKymorisOCXCtrl::StoreTrackSettings(bool withViewState)
{
    if (!HasChart() || !m_manager || !m_manager->CurrentAcquisition())
        return;
    CZuGraphCtl3& chart = Chart();
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        m_manager->StoreTrackView(track);
    }
    if (withViewState)
        StoreViewState();
}

void CKymorisOCXCtrl::StoreViewState()
{
    if (HasChart() && m_manager)
        m_manager->StoreChartView(Chart());
}

void CKymorisOCXCtrl::ApplyViewState()
{
    if (HasChart() && m_manager)
        m_manager->ApplyChartView(Chart());
}

void CKymorisOCXCtrl::StoreTimeBase()
{
    if (HasChart() && m_manager)
        m_manager->SetSavedTimeDiv(Chart().GetTimeDiv() * Chart().GetXScale());
}

void CKymorisOCXCtrl::StatusTexts()
{
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    if (chart.GetMeasureBar() == 1)
        chart.SetUserStringText(2, formatTime(10023, chart.GetTimeDiff()));
    else
        chart.SetUserStringText(2, "");
    if (chart.GetTracksNo() == 0) {
        chart.SetUserStringText(1, "");
        chart.SetUserStringText(2, "");
        return;
    }
    chart.SetUserStringText(1, formatTime(10024, chart.GetTimeDiv()));
}

// --- Zoom.

void CKymorisOCXCtrl::HZoom(bool zoomIn)
{
    if (!HasChart() || Chart().GetTracksNo() == 0)
        return;
    CZuGraphCtl3& chart = Chart();
    const double old = chart.GetViewRange();
    chart.SetViewRange(ZoomStep(old, zoomIn));
    m_zoomStack.push({chart.GetStartViewIndex(), old, 1.0, 1.0, std::nullopt});
    StatusTexts();
    StoreTrackSettings(false);
    StoreTimeBase();
}

void CKymorisOCXCtrl::VZoom(bool zoomIn)
{
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    CTrack3 track = chart.GetSelectedTrack();
    if (!track)
        return;
    const ValueRange before{track.GetMin(), track.GetMax()};
    m_zoomStack.push({chart.GetStartViewIndex(), chart.GetViewRange(), before.min, before.max, track.GetName()});
    const ValueRange after = ZoomTrackRange(before, zoomIn);
    track.SetMin(after.min);
    track.SetMax(after.max);
    chart.Update();
    StoreTrackSettings(false);
}

void CKymorisOCXCtrl::ViewAll()
{
    m_zoomStack.clear();
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    chart.AutoArrange();
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        const ValueRange r = ZoomTrackRange({track.GetMin(), track.GetMax()}, false);
        track.SetMin(r.min);
        track.SetMax(r.max);
    }
    chart.Update();
    StatusTexts();
}

void CKymorisOCXCtrl::CentreTrack()
{
    if (!HasChart())
        return;
    CTrack3 track = Chart().GetSelectedTrack();
    if (!track)
        return;
    const ValueRange r = CentreTrackRange(track.GetMinValue(), track.GetMaxValue());
    // A track without samples has unset extremes, the largest real: no range around them.
    if (!std::isfinite(r.min) || !std::isfinite(r.max))
        return;
    track.SetMin(r.min);
    track.SetMax(r.max);
    Chart().Update();
}

void CKymorisOCXCtrl::UserSettings()
{
    if (!HasChart() || Chart().GetTracksNo() == 0)
        return;
    CZuGraphCtl3& chart = Chart();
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

void CKymorisOCXCtrl::SelectionZoom(int left, int top, int right, int bottom)
{
    if (!HasChart() || Chart().GetTracksNo() == 0)
        return;
    CZuGraphCtl3& chart = Chart();
    const int32_t s = chart.GetStartViewIndex();
    const double old = chart.GetViewRange();
    const double t = chart.MapPixelToTime(right);
    if (right != left)
        chart.UpdateBarPosTime(t);
    const int w = right - left;
    const double f = w == 0 ? 1.0 : double(chart.GetGraphHDim()) / w;
    chart.SetViewRange(old / f);
    // Without a chart height there is no vertical fraction; the record then changes no track.
    const int vdim = chart.GetGraphVDim();
    const double vb = vdim > 0 ? double(bottom) / vdim : 1.0;
    const double vt = vdim > 0 ? double(top) / vdim : 1.0;
    m_zoomStack.push({s, old, vb, vt, std::nullopt});
    if (bottom != top && vdim > 0) {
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

void CKymorisOCXCtrl::Undo()
{
    auto record = m_zoomStack.pop();
    if (!record || !HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    chart.SetViewRange(record->viewRange);
    chart.UpdateBarPosIndex(record->startIndex);
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        if (record->trackName) {
            if (track.GetName() == *record->trackName) {
                track.SetMin(record->b);
                track.SetMax(record->c);
            }
        } else if (record->b != record->c) {
            const ValueRange r = UnselectTrackRange({track.GetMin(), track.GetMax()}, record->b, record->c);
            track.SetMin(r.min);
            track.SetMax(r.max);
        }
    }
    StatusTexts();
    StoreTimeBase();
}

// --- Run watching.

void CKymorisOCXCtrl::ToggleWatching(bool arm)
{
    MessageWindow* messages = m_window ? m_window->Messages() : nullptr;
    if (!m_polling) {
        if (HasChart()) {
            Chart().Reset();
            if (arm)
                Chart().SetAutoscale(1);
        }
        if (messages)
            messages->setTimer(kPollTimer, kPollPeriodMs);
        m_polling = true;
        m_runState = m_lastRunMode = arm ? 2 : 1;
        if (HasChart())
            Chart().SetViewRange(0.0);
        StatusTexts();
        SetIndicator(CStateIndicator::Ready);
    } else {
        if (messages)
            messages->killTimer(kPollTimer);
        m_polling = false;
        m_runState = 0;
        SetIndicator(CStateIndicator::Stop);
    }
}

void CKymorisOCXCtrl::OnPollTimer()
{
    if (!m_polling || !m_manager)
        return;
    switch (m_manager->GetAcqState()) {
    case 2: {
        const bool reading = m_manager->StartMemRead();
        if (m_window && m_window->Messages())
            m_window->Messages()->killTimer(kPollTimer);
        m_polling = false;
        SetIndicator(CStateIndicator::Stop);
        // Only a reader ends a run (its end message); without one the run ends here.
        if (!reading)
            m_runState = 0;
        break;
    }
    case 3:
        SetIndicator(CStateIndicator::Triggered);
        break;
    case 4:
        SetIndicator(CStateIndicator::Ready);
        break;
    default: {
        // A link that has gone answers no later poll either: the run ends with its reason.
        std::string gone;
        if (m_document) {
            std::lock_guard lock(m_document->LinkLock());
            if (const CDevComm* link = m_document->DevComm(); link && link->GetError() == DevError::LinkLost)
                gone = link->GetErrorText();
        }
        if (gone.empty())
            break;
        if (m_window && m_window->Messages())
            m_window->Messages()->killTimer(kPollTimer);
        m_polling = false;
        m_runState = 0;
        SetIndicator(CStateIndicator::Stop);
        MessageBox(GetResourceString(10018) + std::string("\n") + gone, MB_ICONERROR);
        break;
    }
    }
}

void CKymorisOCXCtrl::OnReaderEnd()
{
    SetIndicator(CStateIndicator::Stop);
    m_runState = 0;
    if (!m_manager) {
        ProgramError(kSource, 2);
        return;
    }
    const int status = m_manager->StopMemRead(false);
    if (status != 0) {
        unsigned id = 0;
        if (status == 1 || status == 3)
            id = 10018;
        else if (status == 4)
            id = 10019;
        else if (status == 5)
            id = 10020;
        if (status == COscMemReader::kStatusLinkLost)
            MessageBox(GetResourceString(10018) + std::string("\n") + m_manager->ReadErrorText(), MB_ICONERROR);
        else if (id)
            MessageBox(GetResourceString(id), MB_ICONERROR);
        m_manager->SetLoadingMark(false);
        return;
    }
    if (!HasChart())
        return;
    CZuGraphCtl3& chart = Chart();
    chart.SetTriggerPos(float(m_manager->GetTriggerPosition()));
    m_manager->FillTracks(&chart);
    chart.Update();
    bool anySaved = false;
    double lastTotal = 0.0;
    for (int i = 0, n = chart.GetTracksNo(); i < n; ++i) {
        CTrack3 track = chart.GetTrack(i);
        anySaved |= m_manager->ApplyTrackView(track);
        lastTotal = track.GetTotalTime();
    }
    if (anySaved) {
        chart.SetViewRange(lastTotal);
        ApplyViewState();
        StatusTexts();
    } else {
        ViewAll();
        StatusTexts();
    }
    StoreTrackSettings(true);
    m_manager->SetLoadingMark(false);
}

// --- Commands.

void CKymorisOCXCtrl::OnCommand(unsigned id)
{
    CKymorisDoc* doc = m_document.get();
    if (!doc) {
        ProgramError(kSource, 3);
        return;
    }
    const bool idle = m_runState == 0;
    switch (id) {
    case ID_OPEN_DEF_FILE: {
        FileDialogRequest req;
        req.open = true;
        req.owner = OwnerWindow();
        req.filter = GetResourceString(10053);
        req.flags = OFN_HIDEREADONLY;
        if (auto answer = uiServices().fileDialog(req))
            doc->OpenDefFile(answer->path, 1);
        break;
    }
    case ID_NEW_ACQ:
        StoreTrackSettings(true);
        doc->NewAcquisition({});
        if (HasChart()) {
            Chart().SetTriggerBar(0);
            Chart().Update();
        }
        StoreViewState();
        break;
    case ID_LOAD_ACQ:
        StoreTrackSettings(true);
        doc->LoadAcquisition({});
        StoreTrackSettings(true);
        break;
    case ID_SAVE_ACQ:
        StoreTrackSettings(true);
        doc->SaveAcquisition({});
        break;
    case ID_CONNECT:
        doc->ToggleConnection();
        break;
    case ID_COMM_CONFIG:
        doc->CommSettings();
        break;
    case ID_FILE_PRINT:
        if (HasChart())
            Chart().PrintGraph();
        break;
    case ID_START_ACQ:
        if (HasChart())
            Chart().SetTriggerBar(0);
        StoreViewState();
        StoreTrackSettings(false);
        m_zoomStack.clear();
        doc->StartRun();
        break;
    case ID_ARM_TRIGGER:
        m_zoomStack.clear();
        if (HasChart()) {
            Chart().SetTriggerBar(1);
            Chart().Update();
        }
        StoreViewState();
        StoreTrackSettings(false);
        doc->ArmRun();
        break;
    case ID_RELOAD_RUN:
        if (!idle || m_lastRunMode == 0)
            break;
        m_zoomStack.clear();
        if (HasChart()) {
            Chart().SetTriggerBar(m_lastRunMode == 2 ? 1 : 0);
            Chart().Update();
        }
        StoreViewState();
        StoreTrackSettings(false);
        doc->ReloadRun(m_lastRunMode == 2);
        break;
    case ID_ACQ_PROPERTIES:
        doc->AcquisitionProperties();
        break;
    case ID_HZOOM_IN:
    case ID_HZOOM_OUT:
        HZoom(id == ID_HZOOM_IN);
        break;
    case ID_VZOOM_IN:
    case ID_VZOOM_OUT:
        VZoom(id == ID_VZOOM_IN);
        break;
    case ID_SPLIT_TRACKS:
        m_zoomStack.clear();
        if (HasChart())
            Chart().SetSplitTracks(1);
        break;
    case ID_ACQ_POINTS:
        if (HasChart())
            Chart().SetViewAcquisitions(Chart().GetViewAcquisitions() == 1 ? 0 : 1);
        break;
    case ID_MEASURE_BARS:
        if (HasChart()) {
            Chart().SetMeasureBar(Chart().GetMeasureBar() != 0 ? 0 : 1);
            StatusTexts();
        }
        break;
    case ID_GRID:
        if (HasChart())
            Chart().SetGrid(Chart().GetGrid() != 0 ? 0 : 1);
        break;
    case ID_VIEW_ALL:
        ViewAll();
        break;
    case ID_TRACKS_PROPERTIES:
        if (HasChart()) {
            DispatchTracksChart tracks(Chart().GetDispatch());
            oscDialogs().TracksProperties(OwnerWindow(), &tracks, m_manager, m_selectedTrackName);
        }
        break;
    case ID_UNDO_ZOOM:
        Undo();
        break;
    case ID_CENTER_TRACK:
        CentreTrack();
        break;
    case ID_USER_SETTINGS:
        UserSettings();
        break;
    default:
        break;
    }
}

void CKymorisOCXCtrl::RefreshToolBarStates()
{
    ViewCommandState s;
    s.runState = m_runState;
    s.connected = m_document && m_document->IsConnected();
    s.zoomStackEmpty = m_zoomStack.empty();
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
        const auto rule = UpdateRule(id, s);
        changed |= m_toolbar.SetButtonState(id, rule.value_or(CommandUpdate{}));
    }
    if (changed && m_window)
        m_window->RefreshToolBar();
}

// --- The chart's events.

void CKymorisOCXCtrl::ListDblClick(std::int32_t, std::int32_t)
{
    if (!HasChart())
        return;
    CTrack3 track = Chart().GetSelectedTrack();
    if (!track)
        return;
    m_selectedTrackName = track.GetName();
    RunSynchronously(ID_TRACKS_PROPERTIES);
    m_selectedTrackName.clear();
}

void CKymorisOCXCtrl::GraphRightClick(std::int32_t, std::int32_t)
{
    Undo();
}

void CKymorisOCXCtrl::MoveZeroTrack(std::int32_t)
{
    StoreTrackSettings(false);
}

void CKymorisOCXCtrl::MoveMeasureValueBar(std::int32_t, double)
{
    StatusTexts();
}

void CKymorisOCXCtrl::SelectionRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    SelectionZoom(left, top, right, bottom);
}

} // namespace kym
