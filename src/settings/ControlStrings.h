// The control's string table (acquisitions, definitions, target link, control).
#pragma once

namespace kym {

// Adds the control's strings to this module's table; safe to call more than once.
void RegisterControlStrings();

} // namespace kym
