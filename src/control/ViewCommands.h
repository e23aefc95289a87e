// The control's window commands: their identifiers, the string of each (status prompt, a
// newline, the tooltip), the toolbar's button order and the named update rules that decide a
// button's enabled and checked state from what the view sees. Which command runs what under
// which rule is the control's command table (CKymorisOCXView::Commands). Plain values; no
// threads.
#pragma once

#include "control/RunState.h"

#include <array>
#include <optional>
#include <string>

namespace kym {

enum ViewCommand : unsigned {
    ID_OPEN_DEF_FILE = 33001,
    ID_NEW_ACQ = 33002,
    ID_LOAD_ACQ = 33003,
    ID_SAVE_ACQ = 33004,
    ID_START_ACQ = 33005,
    ID_CONNECT = 33006,
    ID_COMM_CONFIG = 33007,
    ID_HZOOM_IN = 33008,
    ID_HZOOM_OUT = 33009,
    ID_ARM_TRIGGER = 33010,
    ID_SPLIT_TRACKS = 33011,
    ID_MEASURE_BARS = 33012,
    ID_ACQ_POINTS = 33013,
    ID_VIEW_ALL = 33014,
    ID_ACQ_PROPERTIES = 33015,
    ID_TRACKS_PROPERTIES = 33016,
    ID_VZOOM_OUT = 33017,
    ID_VZOOM_IN = 33018,
    ID_GRID = 33019,
    ID_UNDO_ZOOM = 33021,
    ID_CENTER_TRACK = 33023,
    ID_USER_SETTINGS = 33024,
    ID_REPEAT = 33025,
    ID_STOP = 33026,
    ID_SHOW_REFERENCE = 33027,
    ID_REPEAT_ON = 33028,   // posted by StartRepeat; no button
    ID_REPEAT_NEXT = 33029, // posted after a repeated capture is shown; no button
    ID_FILE_PRINT = 57607,
    ID_RELOAD_RUN = 59393,
};

// Toolbar resource 128: its 29 entries (0 is a separator), with Repeat, Stop and Show as
// reference beside Start and Arm.
inline constexpr std::array<unsigned, 32> kToolbarButtons = {
    ID_OPEN_DEF_FILE, ID_NEW_ACQ, ID_LOAD_ACQ, ID_SAVE_ACQ, 0,
    ID_CONNECT, ID_COMM_CONFIG, 0,
    ID_FILE_PRINT, 0,
    ID_START_ACQ, ID_ARM_TRIGGER, ID_REPEAT, ID_STOP, ID_SHOW_REFERENCE, 0,
    ID_SPLIT_TRACKS, ID_MEASURE_BARS, ID_ACQ_POINTS, ID_GRID, ID_TRACKS_PROPERTIES, 0,
    ID_HZOOM_IN, ID_HZOOM_OUT, ID_VZOOM_IN, ID_VZOOM_OUT, ID_UNDO_ZOOM, ID_CENTER_TRACK, ID_VIEW_ALL,
    ID_USER_SETTINGS, 0,
    ID_ACQ_PROPERTIES,
};

// The most acquisitions the new and load commands allow.
inline constexpr int kMaxAcquisitionsByCommand = 8;

// What the update rules look at, gathered once per refresh.
struct ViewCommandState {
    int runState = kRunIdle;
    bool definitionsLoaded = false;
    int acquisitionCount = 0;
    bool hasCurrentAcquisition = false;
    int currentSignalCount = 0;
    bool currentHasTrigger = false;
    bool connected = false;
    bool trackSelected = false;
    int trackCount = 0;
    bool zoomStackEmpty = true;
    int viewAcquisitions = 0; // the chart's values
    int measureBar = 0;
    int grid = 0;
    bool repeating = false;
    bool referenceShown = false;
};

struct CommandUpdate {
    bool enabled = true;
    std::optional<bool> checked; // none: the rule says nothing of it
};

using UpdateRuleFn = CommandUpdate (*)(const ViewCommandState&);

// The update rules the commands share.
namespace viewrule {
CommandUpdate Idle(const ViewCommandState& s);
// Idle, definitions loaded and fewer than kMaxAcquisitionsByCommand acquisitions.
CommandUpdate CanAddAcquisition(const ViewCommandState& s);
CommandUpdate IdleWithDefinitions(const ViewCommandState& s);
// Idle; checked while connected.
CommandUpdate Connection(const ViewCommandState& s);
// Connected with signals, not during an arm run; checked during a start run.
CommandUpdate Start(const ViewCommandState& s);
// Connected with a trigger signal, not during a start run; checked during an arm run.
CommandUpdate Arm(const ViewCommandState& s);
CommandUpdate AcquisitionProperties(const ViewCommandState& s);
CommandUpdate IdleWithSelectedTrack(const ViewCommandState& s);
CommandUpdate IdleWithTracks(const ViewCommandState& s);
// Idle; checked when the chart's value is exactly 1.
CommandUpdate AcquisitionPoints(const ViewCommandState& s);
CommandUpdate MeasureBars(const ViewCommandState& s);
CommandUpdate Grid(const ViewCommandState& s);
CommandUpdate ZoomToUndo(const ViewCommandState& s);
// Connected with signals, or repeating; checked while repeating.
CommandUpdate Repeat(const ViewCommandState& s);
// While a run is watched or read, or repeating.
CommandUpdate Stop(const ViewCommandState& s);
// A current acquisition or a reference on show; checked while one is shown.
CommandUpdate Reference(const ViewCommandState& s);
} // namespace viewrule

// The command's string: the whole (status prompt, tooltip) and its two parts. The tooltip
// is the part after the first newline, or the whole string when it has none.
std::string CommandString(unsigned id);
std::string CommandPrompt(unsigned id);
std::string CommandTooltip(unsigned id);

} // namespace kym
