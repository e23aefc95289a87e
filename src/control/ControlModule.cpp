#include "control/ControlModule.h"

#include "settings/ControlStrings.h"
#include "settings/Settings.h"
#include "settings/TraceLog.h"
#include "sim/SimTransport.h"

#include <mutex>

namespace kym {

const std::string& DemoDefinitionsPath()
{
    static const std::string path = KYM_DEMO_DEFS;
    return path;
}

void ControlModuleStart()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterControlStrings();
        IniPath();
        TraceModuleStart();
        sim::RegisterSimTransport(DemoDefinitionsPath());
    });
}

} // namespace kym
