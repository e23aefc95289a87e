// The ZuGraph3 module's class factory and registration, behind its exported entry points.
// Registration writes the control's keys (ProgIDs, class id, in-process server, toolbox
// bitmap, misc status, type library) into the class registry and removes them again.
#pragma once

#include "platform/automation/Automation.h"

namespace kym {

HRESULT zuGraph3GetClassObject(const Guid& clsid, const Guid& iid, void** object);
HRESULT zuGraph3CanUnloadNow();
HRESULT zuGraph3Register();
HRESULT zuGraph3Unregister();

} // namespace kym
