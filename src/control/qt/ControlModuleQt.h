// The control module's start where there is a display: ControlModuleStart, then the Qt
// dialogs the logic shows (the updating notice, the read-out's progress and the link's
// settings dialog).
// Thread-safe; later calls do nothing.
#pragma once

namespace kym {

void ControlModuleStartQt();

} // namespace kym
