// CKymorisOCXView: the control's graph view, the view controller behind its window: the
// chart and its set-up, the toolbar with the state indicator, zoom with its undo stack, track
// settings and saved views, run watching and the end of a read-out, the command table. It is
// the document's view (DocumentObserver and the document's questions) and the chart's event
// sink. It reaches its window only through ViewWindow, so it runs (and is tested) without one.
// Apartment-threaded: the control's thread only.
#pragma once

#include "control/DlgUpdatingTarget.h"
#include "control/KymorisDoc.h"
#include "control/RunState.h"
#include "control/ScopeToolBar.h"
#include "control/ZoomStack.h"

#include "graphic/ZuGraphCtrl.h"
#include "graphic/ZuGraphEventIntf.h"

#include "platform/ui/MessageWindow.h"

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kym {

// What the view needs of the control's window.
class ViewWindow {
public:
    // The window that owns message boxes and dialogs; null without a window.
    virtual WindowHandle OwnerWindow() const = 0;
    // The message window (timers, commands, private messages); null without a window.
    virtual MessageWindow* Messages() const = 0;
    // Button states or the indicator changed: show them.
    virtual void RefreshToolBar() = 0;

protected:
    ~ViewWindow() = default;
};

class CKymorisOCXView final : public CKymorisDocView, public CZuGraphEventIntf {
public:
    static constexpr unsigned kPollTimer = 2;
    static constexpr unsigned kPollPeriodMs = 100;
    static constexpr uint32_t WM_SET_INDICATOR = 0x0A00;

    explicit CKymorisOCXView(ViewWindow& window) : m_window(window) {}
    CKymorisOCXView(const CKymorisOCXView&) = delete;
    CKymorisOCXView& operator=(const CKymorisOCXView&) = delete;

    // The document whose view this is; not owned, null once it is gone.
    void SetDocument(CKymorisDoc* document) { m_document = document; }

    // One command of the control's window: what it runs and the rule of its toolbar button.
    struct ViewCommandEntry {
        unsigned id;
        void (*run)(CKymorisOCXView& view, CKymorisDoc& doc);
        UpdateRuleFn rule; // nullptr: no rule, the button stays enabled
    };
    // Every command of the view, in the order of the command identifiers.
    static std::span<const ViewCommandEntry> Commands();
    // The entry of `id`; nullptr for an id the view does not handle.
    static const ViewCommandEntry* FindCommand(unsigned id);
    // Runs command `id` from the table (nothing for an unknown id).
    void OnCommand(unsigned id);
    void RefreshToolBarStates();

    // --- The chart in the control's window.
    // Creates the chart inside `parent` and sets it up (colours, no drag and drop, the time
    // scale, the two status strings); false when the chart cannot be had.
    bool CreateChart(WindowHandle parent);
    void MoveChart(const Rect& rect);
    // Keeps the list's height and column widths in the settings for the next start.
    void StoreTrackListLayout();
    static constexpr int32_t kTrackListColumnsMax = 64;
    // The window goes: the updating notice, the manager and the chart go with it.
    void Detach();

    // --- Repeated captures: after each capture is read out and shown the drive is armed (or
    // started) again with the same set-up until Stop. RepeatKeep in the settings chooses
    // whether each capture replaces the current one or is kept as a new acquisition.
    // Turns the repetition on (a run begins when none is watched: armed when the current
    // acquisition has a trigger signal, else started) or off (the run in hand ends as it will).
    void SetRepeat(bool on);
    bool IsRepeating() const { return m_repeat; }
    // Captures read out and shown since the repetition began (kept once it has ended).
    int RepeatCount() const { return m_repeatCount; }
    // Ends the repetition and disarms a watched run; a read-out in hand is finished and shown.
    void Stop();

    // --- The reference: a capture's tracks drawn dimmed behind the current capture's,
    // aligned at each one's time origin (its trigger, or its first sample without a trigger
    // signal). The samples are copied when it is chosen, so the reference outlives the
    // acquisition being captured into again or closed.
    // The acquisition of that exact name becomes the reference; false (nothing changes) when
    // none has that name or it holds no samples. An empty name switches the reference off.
    bool SetReference(const std::string& acquisitionName);
    // The name of the acquisition the reference was taken from; empty when none is shown.
    const std::string& ReferenceName() const { return m_reference.source; }
    // Whether a chart track is one of the reference's.
    static bool IsReferenceTrack(CTrack3& track);

    // --- State the control and the tests look at.
    bool IsPolling() const { return m_polling; }
    int GetRunState() const { return m_runState; }
    int GetLastRunMode() const { return m_lastRunMode; }
    COscMng* GetManager() const { return m_manager; }
    CZuGraphCtl3& Chart() { return m_chart.GetControl(); }
    bool HasChart() const { return m_chart.IsCreated(); }
    CScopeToolBar& ToolBar() { return m_toolbar; }
    const CScopeToolBar& ToolBar() const { return m_toolbar; }
    ZoomUndoStack& ZoomStack() { return m_zoomStack; }
    const ZoomUndoStack& ZoomStack() const { return m_zoomStack; }

    // What the document reported while a named new or load ran (the control's results).
    void BeginNamedOperation() { m_opFailed = m_opLoaded = false; }
    bool NamedOperationFailed() const { return m_opFailed; }
    bool NamedOperationLoaded() const { return m_opLoaded; }

    // --- The graph view's operations.
    void OnPollTimer();
    void OnReaderEnd();
    // Shows `state` in the indicator through the window's private message (at once without
    // a window); OnIndicatorMessage is that message's handling.
    void SetIndicator(int state, std::intptr_t value = 0);
    void OnIndicatorMessage(int state, std::intptr_t value);
    void HZoom(bool zoomIn);
    void VZoom(bool zoomIn);
    void ViewAll();
    void CentreTrack();
    void UserSettings();
    void SelectionZoom(int left, int top, int right, int bottom);
    void Undo();
    void StatusTexts();
    void ShowCurrentAcquisition();
    // Applies the saved track settings; when some track had none: view all.
    void ApplyTrackSettings(bool updateAfter);
    void StoreTrackSettings(bool withViewState);
    void StoreViewState();
    void ApplyViewState();
    void StoreTimeBase();
    void ToggleWatching(bool arm);
    // The tracks whose range the user has not set are fitted to their samples; the others keep theirs.
    void FitUnsetTracks();
    bool IsTrackRangeFitted(const std::string& name) const { return m_fittedTracks.count(name) != 0; }
    // The tracks properties dialog; a range changed there counts as the user's.
    void ShowTracksProperties();
    // Runs command `id` now, through the window when there is one.
    void RunSynchronously(unsigned id);
    void MessageBox(const std::string& text, unsigned type);

    // DocumentObserver
    void ErrorShown(const std::string& text) override;
    void NewAcquisitionFailed() override;
    void TracksToFill(COscMng& manager) override;
    void AcquisitionShown(COscMng& manager) override;
    void RepeatAcquisitionMade(COscMng& manager) override;
    void WatchStarted(COscMng& manager, RunKind kind) override;
    void WatchStopped(COscMng& manager, RunKind kind) override;
    void AcquisitionRedisplayed(COscMng& manager) override;
    void VerifyFailed(VerifyResult result) override;
    void VersionsDiffer(const VersionTexts& texts) override;
    void ChartCleared(COscMng& manager) override;
    bool ChartToLoad(const std::string& chartFile) override;
    void DefinitionsIncompatible() override;
    void UpdatingStarted() override;
    void UpdatingEnded() override;
    void ChartToSave(const std::string& acquisitionFile) override;
    void TrackSettingsToStore() override;
    void TrackSettingsToApply() override;

    // CKymorisDocView
    WindowHandle OwnerWindow() const override { return m_window.OwnerWindow(); }
    int RunState() const override { return m_runState; }
    MessageWindow* ReaderNotifyWindow() override { return m_window.Messages(); }
    std::optional<std::string> AskAcquisitionName(const std::string& proposed) override;
    bool ShowAcquisitionProperties(int page) override;

    // CZuGraphEventIntf
    void ListDblClick(std::int32_t x, std::int32_t y) override;
    void GraphRightClick(std::int32_t x, std::int32_t y) override;
    void MoveZeroTrack(std::int32_t index) override;
    void MoveMeasureValueBar(std::int32_t bar, double value) override;
    void SelectionRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;

private:
    // After a capture is shown: the next run of the repetition, or its end.
    void RepeatNext();
    // Runs the start or arm command's steps (as its toolbar button does).
    void BeginRepeatedRun();
    // A new acquisition for the next capture, when the current one holds one to keep.
    bool KeepNextCapture();
    // The reference's tracks: added first (the collection's first tracks are drawn first,
    // behind), filled on the current capture's sample times, and kept on their counterparts'
    // value ranges.
    void AddReferenceTracks();
    void FillReferenceTracks();
    void SyncReferenceTracks();
    // Removes the reference's tracks (the chart file of an acquisition holds its own only).
    void RemoveReferenceTracks();
    // The current acquisition shown again from scratch, with the reference behind it.
    void Redisplay();
    void UpdateIndicatorNote();

    struct ReferenceCapture {
        std::string source;             // the acquisition's name; empty: no reference
        std::vector<std::string> names; // signal names (the chart's track names)
        std::vector<std::string> units;
        std::vector<std::vector<double>> values;
        std::vector<std::vector<double>> timeMs; // from the capture's time origin
    };

    ViewWindow& m_window;
    CKymorisDoc* m_document = nullptr;
    CZuGraphCtrl m_chart;
    bool m_polling = false;
    int m_runState = kRunIdle;
    int m_lastRunMode = kRunIdle;
    CScopeToolBar m_toolbar;
    std::string m_selectedTrackName;
    COscMng* m_manager = nullptr;
    ZoomUndoStack m_zoomStack;
    std::unique_ptr<CDlgUpdatingTarget> m_updating;
    bool m_opFailed = false;
    bool m_opLoaded = false;
    bool m_repeat = false;
    bool m_repeatArm = false;
    int m_repeatCount = 0;
    // The capture before stays on show while the drive records the next one.
    bool m_keptOnShow = false;
    // The acquisition made for the next repeated capture, until a capture is read into it.
    const AcquisitionRecord* m_madeForRepeat = nullptr;
    ReferenceCapture m_reference;
    // Tracks on show whose range follows their samples (fitted, never set by the user).
    std::set<std::string> m_fittedTracks;
    int32_t m_pendingListHeight = 0;
    bool m_layoutShown = false;
};

} // namespace kym
