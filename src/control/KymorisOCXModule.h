// The KymorisOCX module behind its four exported entry points: the class factories of the
// control and of its property page, the module's start (strings, windowing), and its
// registration: type library, both classes, and the two safety categories.
#pragma once

#include "platform/automation/Automation.h"

namespace kym {

// The module's start: the control module's (settings, tracing, strings, the demo target,
// the Qt dialogs), the control's type names and page caption, and its windowing.
void KymorisOCXModuleStart();

HRESULT kymorisOcxGetClassObject(const Guid& clsid, const Guid& iid, void** object);
HRESULT kymorisOcxRegister();
HRESULT kymorisOcxUnregister();

} // namespace kym
