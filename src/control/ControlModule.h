// The start of the oscilloscope control's module, run once per process by whatever loads
// the control's logic (libKymorisOCX.so, kymoris-capture): the settings file path and the
// trace log, the control's strings, and the built-in demo target on "SIM:".
// Thread-safe; later calls do nothing.
#pragma once

#include <string>

namespace kym {

void ControlModuleStart();

// The definitions file the "SIM:" demo target plays when its configuration names none.
const std::string& DemoDefinitionsPath();

} // namespace kym
