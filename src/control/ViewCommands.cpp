/*
 * Decides from a snapshot of the view which commands are enabled and checked, and splits a
 * command's string into prompt and tooltip. UpdateRule keeps nothing between calls, so the caller
 * must gather a fresh snapshot to see a change. The rules for start, arm and undo zoom are the
 * ones that can enable a command during a run.
 */
#include "control/ViewCommands.h"

#include "support/Support.h"

namespace kym {

std::optional<CommandUpdate> UpdateRule(unsigned id, const ViewCommandState& s)
{
    const bool idle = s.runState == 0;
    // With 7 acquisitions one more is allowed; at 8 both commands are disabled.
    const bool canAddAcquisition = idle && s.definitionsLoaded && s.acquisitionCount < kMaxAcquisitionsByCommand;
    switch (id) {
    case ID_OPEN_DEF_FILE:
    case ID_COMM_CONFIG:
    case ID_FILE_PRINT:
    case ID_HZOOM_IN:
    case ID_HZOOM_OUT:
    case ID_SPLIT_TRACKS:
    case ID_TRACKS_PROPERTIES:
        return CommandUpdate{idle, std::nullopt};
    case ID_NEW_ACQ:
    case ID_LOAD_ACQ:
        return CommandUpdate{canAddAcquisition, std::nullopt};
    case ID_SAVE_ACQ:
        return CommandUpdate{idle && s.definitionsLoaded, std::nullopt};
    case ID_CONNECT:
        return CommandUpdate{idle, s.connected};
    case ID_START_ACQ:
        // Stays enabled in run state 1, where it is also checked, but not in state 2. The arm
        // command mirrors this with 1 and 2 swapped.
        return CommandUpdate{s.connected && s.currentSignalCount > 0 && (s.runState == 0 || s.runState == 1),
                             s.runState == 1};
    case ID_ARM_TRIGGER:
        return CommandUpdate{s.connected && s.currentHasTrigger && (s.runState == 0 || s.runState == 2),
                             s.runState == 2};
    case ID_ACQ_PROPERTIES:
        return CommandUpdate{idle && s.definitionsLoaded && s.acquisitionCount > 0 && s.hasCurrentAcquisition &&
                                 s.connected,
                             std::nullopt};
    case ID_VZOOM_IN:
    case ID_VZOOM_OUT:
    case ID_CENTER_TRACK:
        return CommandUpdate{idle && s.trackSelected, std::nullopt};
    case ID_ACQ_POINTS:
        return CommandUpdate{idle, s.viewAcquisitions == 1};
    case ID_MEASURE_BARS:
        return CommandUpdate{idle, s.measureBar == 1};
    case ID_GRID:
        return CommandUpdate{idle, s.grid == 1};
    case ID_VIEW_ALL:
    case ID_USER_SETTINGS:
        return CommandUpdate{idle && s.trackCount > 0, std::nullopt};
    case ID_UNDO_ZOOM:
        return CommandUpdate{!s.zoomStackEmpty, std::nullopt};
    default:
        return std::nullopt;
    }
}

std::string CommandString(unsigned id)
{
    return GetResourceString(id);
}

std::string CommandPrompt(unsigned id)
{
    const std::string s = CommandString(id);
    // Without a newline find gives npos, and substr then returns the whole string.
    return s.substr(0, s.find('\n'));
}

std::string CommandTooltip(unsigned id)
{
    const std::string s = CommandString(id);
    const auto nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

} // namespace kym
