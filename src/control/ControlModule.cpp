#include "control/ControlModule.h"

#include "platform/registry/Registration.h"
#include "settings/ControlStrings.h"
#include "settings/Settings.h"
#include "settings/TraceLog.h"
#include "sim/SimTransport.h"

#include <filesystem>
#include <mutex>

namespace kym {

namespace fs = std::filesystem;

const std::string& DemoDefinitionsPath()
{
    static const std::string path =
        FindDemoDefinitions(modulePathOf(reinterpret_cast<const void*>(&DemoDefinitionsPath)), KYM_DEMO_DEFS);
    return path;
}

std::string FindDemoDefinitions(const std::string& moduleFile, const std::string& builtIn)
{
    if (moduleFile.empty())
        return builtIn;
    // Programs are installed in bin/, the control's module in lib/kymoris/, the Python
    // module in lib/python3/dist-packages/kymoris/.
    const fs::path folder = fs::path(moduleFile).parent_path();
    for (const char* up : {"..", "../..", "../../../.."}) {
        const fs::path candidate = (folder / up / "share/kymoris/examples/demo-drive.osc").lexically_normal();
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate.string();
    }
    return builtIn;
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
