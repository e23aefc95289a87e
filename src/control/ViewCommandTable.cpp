// The control's command table: for every command of its window, what it runs and the update
// rule of its toolbar button. OnCommand and the toolbar refresh both read this one table.
#include "control/KymorisOCXView.h"

#include "dialogs/DispatchTracksChart.h"
#include "dialogs/OscDialogs.h"
#include "settings/ControlStrings.h"
#include "support/Support.h"

#include <algorithm>

namespace kym {

// One row per command: its identifier, what it runs and its button's rule, null for a command
// without a button. The lambdas capture nothing and get the view and document as arguments; being
// written inside a member function, they may use the view's private members. The table is static,
// so the span and pointers into it stay valid.
std::span<const CKymorisOCXView::ViewCommandEntry> CKymorisOCXView::Commands()
{
    using V = CKymorisOCXView;
    using D = CKymorisDoc;
    static constexpr ViewCommandEntry kTable[] = {
        {ID_OPEN_DEF_FILE,
         [](V& v, D& doc) {
             FileDialogRequest req;
             req.open = true;
             req.owner = v.OwnerWindow();
             req.filter = GetResourceString(ctlres::DefFileFilter);
             req.flags = OFN_HIDEREADONLY;
             // No answer from the dialog leaves the loaded definitions as they are.
             if (auto answer = uiServices().fileDialog(req))
                 doc.OpenDefFile(answer->path, 1);
         },
         viewrule::Idle},
        {ID_NEW_ACQ,
         [](V& v, D& doc) {
             // The track settings are stored before the document adds the acquisition; the view
             // state is stored last, after the trigger bar was switched off.
             v.StoreTrackSettings(true);
             doc.NewAcquisition({});
             if (v.HasChart()) {
                 v.Chart().SetTriggerBar(0);
                 v.Chart().Update();
             }
             v.StoreViewState();
         },
         viewrule::CanAddAcquisition},
        {ID_LOAD_ACQ,
         [](V& v, D& doc) {
             v.StoreTrackSettings(true);
             doc.LoadAcquisition({});
             // Stored a second time because loading may have changed what the first call saw.
             v.StoreTrackSettings(true);
         },
         viewrule::CanAddAcquisition},
        {ID_SAVE_ACQ,
         [](V& v, D& doc) {
             v.StoreTrackSettings(true);
             doc.SaveAcquisition({});
         },
         viewrule::IdleWithDefinitions},
        {ID_START_ACQ,
         [](V& v, D& doc) {
             // A plain start runs without the trigger bar, where ID_ARM_TRIGGER turns it on. The
             // run is started last, after the settings are stored and the zoom steps dropped; with
             // an empty stack the undo button is disabled.
             if (v.HasChart())
                 v.Chart().SetTriggerBar(0);
             v.StoreViewState();
             v.StoreTrackSettings(false);
             v.m_zoomStack.clear();
             doc.StartRun();
         },
         viewrule::Start},
        {ID_CONNECT, [](V&, D& doc) { doc.ToggleConnection(); }, viewrule::Connection},
        {ID_COMM_CONFIG, [](V&, D& doc) { doc.CommSettings(); }, viewrule::Idle},
        {ID_HZOOM_IN, [](V& v, D&) { v.HZoom(true); }, viewrule::Idle},
        {ID_HZOOM_OUT, [](V& v, D&) { v.HZoom(false); }, viewrule::Idle},
        {ID_ARM_TRIGGER,
         [](V& v, D& doc) {
             v.m_zoomStack.clear();
             if (v.HasChart()) {
                 v.Chart().SetTriggerBar(1);
                 v.Chart().Update();
             }
             v.StoreViewState();
             v.StoreTrackSettings(false);
             doc.ArmRun();
         },
         viewrule::Arm},
        {ID_SPLIT_TRACKS,
         [](V& v, D&) {
             v.m_zoomStack.clear();
             if (v.HasChart())
                 v.Chart().SetSplitTracks(1); // never turns splitting off
             v.SyncReferenceTracks();
         },
         viewrule::Idle},
        {ID_MEASURE_BARS,
         [](V& v, D&) {
             if (v.HasChart()) {
                 // Any nonzero value switches to 0, yet the button is checked just for 1. A value
                 // of 2 would thus show unchecked and go to 0 on the next click.
                 v.Chart().SetMeasureBar(v.Chart().GetMeasureBar() != 0 ? 0 : 1);
                 v.StatusTexts();
             }
         },
         viewrule::MeasureBars},
        {ID_ACQ_POINTS,
         [](V& v, D&) {
             // Unlike the measure bars and the grid, this compares with 1: both 0 and 2 become 1,
             // and 1 becomes 0, which agrees with the rule's check mark.
             if (v.HasChart())
                 v.Chart().SetViewAcquisitions(v.Chart().GetViewAcquisitions() == 1 ? 0 : 1);
         },
         viewrule::AcquisitionPoints},
        {ID_VIEW_ALL, [](V& v, D&) { v.ViewAll(); }, viewrule::IdleWithTracks},
        {ID_ACQ_PROPERTIES, [](V&, D& doc) { doc.AcquisitionProperties(); }, viewrule::AcquisitionProperties},
        {ID_TRACKS_PROPERTIES,
         [](V& v, D&) {
             v.ShowTracksProperties();
             v.SyncReferenceTracks();
         },
         viewrule::Idle},
        {ID_VZOOM_OUT, [](V& v, D&) { v.VZoom(false); }, viewrule::IdleWithSelectedTrack},
        {ID_VZOOM_IN, [](V& v, D&) { v.VZoom(true); }, viewrule::IdleWithSelectedTrack},
        {ID_GRID,
         [](V& v, D&) {
             if (v.HasChart())
                 v.Chart().SetGrid(v.Chart().GetGrid() != 0 ? 0 : 1);
         },
         viewrule::Grid},
        {ID_UNDO_ZOOM, [](V& v, D&) { v.Undo(); }, viewrule::ZoomToUndo},
        {ID_CENTER_TRACK, [](V& v, D&) { v.CentreTrack(); }, viewrule::IdleWithSelectedTrack},
        {ID_USER_SETTINGS, [](V& v, D&) { v.UserSettings(); }, viewrule::IdleWithTracks},
        {ID_FILE_PRINT,
         [](V& v, D&) {
             if (v.HasChart())
                 v.Chart().PrintGraph();
         },
         viewrule::Idle},
        {ID_REPEAT, [](V& v, D&) { v.SetRepeat(!v.IsRepeating()); }, viewrule::Repeat},
        {ID_STOP, [](V& v, D&) { v.Stop(); }, viewrule::Stop},
        {ID_SHOW_REFERENCE,
         [](V& v, D&) {
             // Works as a toggle: a reference on show is cleared with an empty name, otherwise the
             // current acquisition becomes the reference. With neither, nothing happens.
             if (!v.ReferenceName().empty())
                 v.SetReference({});
             else if (v.m_manager && v.m_manager->CurrentAcquisition())
                 v.SetReference(v.m_manager->CurrentAcquisitionName());
         },
         viewrule::Reference},
        // Not on the toolbar: StartRepeat, and the next run of a repetition.
        {ID_REPEAT_ON, [](V& v, D&) { v.SetRepeat(true); }, nullptr},
        {ID_REPEAT_NEXT, [](V& v, D&) { v.RepeatNext(); }, nullptr},
        // Not on the toolbar (ReloadAcquisition): no rule.
        {ID_RELOAD_RUN,
         [](V& v, D& doc) {
             // With no rule to disable it, this command checks for itself: it needs an idle view
             // and a known mode of the last run. A last mode of kRunArm gives trigger bar 1 and
             // ReloadRun(true); kRunStart gives 0 and false.
             if (v.m_runState != kRunIdle || v.m_lastRunMode == kRunIdle)
                 return;
             v.m_zoomStack.clear();
             if (v.HasChart()) {
                 v.Chart().SetTriggerBar(v.m_lastRunMode == kRunArm ? 1 : 0);
                 v.Chart().Update();
             }
             v.StoreViewState();
             v.StoreTrackSettings(false);
             doc.ReloadRun(v.m_lastRunMode == kRunArm);
         },
         nullptr},
    };
    return kTable;
}

// Null for an identifier that is not in the table, so callers must test the result. Should two
// rows share an identifier, the first one wins.
const CKymorisOCXView::ViewCommandEntry* CKymorisOCXView::FindCommand(unsigned id)
{
    const auto table = Commands();
    const auto it = std::find_if(table.begin(), table.end(), [id](const ViewCommandEntry& c) { return c.id == id; });
    return it == table.end() ? nullptr : &*it;
}

} // namespace kym
