/*
 * Decides how toolbar buttons look and splits command strings into their two texts. Each rule is a
 * pure function of the ViewCommandState snapshot, so it touches neither view nor document, and the
 * result depends on how fresh the snapshot is. An empty checked value means that the rule has no
 * opinion on the check mark.
 */
#include "control/ViewCommands.h"

#include "support/Support.h"

namespace kym {

namespace viewrule {

CommandUpdate Idle(const ViewCommandState& s)
{
    return {s.runState == kRunIdle, std::nullopt};
}

CommandUpdate CanAddAcquisition(const ViewCommandState& s)
{
    // With 7 acquisitions one more may be added; at 8 the button is disabled.
    return {s.runState == kRunIdle && s.definitionsLoaded && s.acquisitionCount < kMaxAcquisitionsByCommand, std::nullopt};
}

CommandUpdate IdleWithDefinitions(const ViewCommandState& s)
{
    return {s.runState == kRunIdle && s.definitionsLoaded, std::nullopt};
}

CommandUpdate Connection(const ViewCommandState& s)
{
    return {s.runState == kRunIdle, s.connected};
}

CommandUpdate Start(const ViewCommandState& s)
{
    // Stays enabled during its own run, but losing the connection disables it while it remains
    // checked.
    return {s.connected && s.currentSignalCount > 0 && (s.runState == kRunIdle || s.runState == kRunStart), s.runState == kRunStart};
}

CommandUpdate Arm(const ViewCommandState& s)
{
    return {s.connected && s.currentHasTrigger && (s.runState == kRunIdle || s.runState == kRunArm), s.runState == kRunArm};
}

CommandUpdate AcquisitionProperties(const ViewCommandState& s)
{
    return {s.runState == kRunIdle && s.definitionsLoaded && s.acquisitionCount > 0 && s.hasCurrentAcquisition &&
                s.connected,
            std::nullopt};
}

CommandUpdate IdleWithSelectedTrack(const ViewCommandState& s)
{
    return {s.runState == kRunIdle && s.trackSelected, std::nullopt};
}

CommandUpdate IdleWithTracks(const ViewCommandState& s)
{
    return {s.runState == kRunIdle && s.trackCount > 0, std::nullopt};
}

CommandUpdate AcquisitionPoints(const ViewCommandState& s)
{
    return {s.runState == kRunIdle, s.viewAcquisitions == 1};
}

CommandUpdate MeasureBars(const ViewCommandState& s)
{
    return {s.runState == kRunIdle, s.measureBar == 1};
}

CommandUpdate Grid(const ViewCommandState& s)
{
    return {s.runState == kRunIdle, s.grid == 1};
}

CommandUpdate ZoomToUndo(const ViewCommandState& s)
{
    // Ignores the run state: a step on the stack is enough, even during a run.
    return {!s.zoomStackEmpty, std::nullopt};
}

CommandUpdate Repeat(const ViewCommandState& s)
{
    // Repeating alone is enough, so a repetition can still be switched off after the connection is
    // lost.
    return {s.repeating || (s.connected && s.currentSignalCount > 0), s.repeating};
}

CommandUpdate Stop(const ViewCommandState& s)
{
    return {s.repeating || s.runState != kRunIdle, std::nullopt};
}

CommandUpdate Reference(const ViewCommandState& s)
{
    return {s.referenceShown || (s.runState == kRunIdle && s.hasCurrentAcquisition), s.referenceShown};
}

} // namespace viewrule

std::string CommandString(unsigned id)
{
    return GetResourceString(id);
}

std::string CommandPrompt(unsigned id)
{
    const std::string s = CommandString(id);
    // Without a newline, find gives npos and the whole string is returned. "Open a file\nOpen" has
    // it at 11, giving "Open a file" here and "Open" from CommandTooltip.
    return s.substr(0, s.find('\n'));
}

std::string CommandTooltip(unsigned id)
{
    const std::string s = CommandString(id);
    const auto nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

} // namespace kym
