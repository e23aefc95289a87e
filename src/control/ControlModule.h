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

// The demo drive's definitions for a module at `moduleFile`: share/kymoris/examples beside
// its bin/, lib/ or lib/kymoris/ folder, in an install or in the build tree (shippedFile).
std::string FindDemoDefinitions(const std::string& moduleFile);

} // namespace kym
