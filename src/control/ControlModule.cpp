/*
 * Prepares the settings path, strings, trace log and demo transport once per process, and locates
 * the demo definitions relative to this module's own file, found through a function address inside
 * it.
 */
#include "control/ControlModule.h"

#include "platform/registry/Registration.h"
#include "settings/ControlStrings.h"
#include "settings/Settings.h"
#include "settings/TraceLog.h"
#include "sim/SimTransport.h"

#include <mutex>

namespace kym {

const std::string& DemoDefinitionsPath()
{
    static const std::string path =
        FindDemoDefinitions(modulePathOf(reinterpret_cast<const void*>(&DemoDefinitionsPath)));
    return path;
}

std::string FindDemoDefinitions(const std::string& moduleFile)
{
    return shippedFile(moduleFile, "examples/demo-drive.osc");
}

void ControlModuleStart()
{
    static std::once_flag once;
    // A concurrent caller waits here until the first has finished every step.
    std::call_once(once, [] {
        RegisterControlStrings();
        IniPath();
        TraceModuleStart();
        sim::RegisterSimTransport(DemoDefinitionsPath());
    });
}

} // namespace kym
