// What the control's view is watching, also kept as the mode of the last run.
#pragma once

namespace kym {

enum RunState : int {
    kRunIdle = 0,  // nothing (for the last run's mode: no run yet, or the target was updated since)
    kRunStart = 1, // a run started at once
    kRunArm = 2,   // a run armed to wait for its trigger
};

} // namespace kym
