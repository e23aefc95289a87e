/*
 * Decides which dialogs callers get: the installed ones while the control's dialogs are enabled,
 * otherwise a stateless fallback that declines every request.
 */
#include "dialogs/OscDialogs.h"

#include "platform/sys/Services.h"

namespace kym {
namespace {

class HeadlessOscDialogs : public OscDialogs {
public:
    int AcquisitionProperties(WindowHandle, AcquisitionRecord*, bool, int) override { return IDCANCEL; }
    std::optional<std::string> AskNewName(WindowHandle, const std::string&) override { return std::nullopt; }
    int TracksProperties(WindowHandle, TracksChart*, COscMng*, const std::string&) override { return IDCANCEL; }
};

HeadlessOscDialogs g_headless;

} // namespace

OscDialogs& oscDialogs()
{
    OscDialogs* installed = InstalledProcessServices().dialogs;
    // Decided anew on each call, so a kept reference would miss a later switch or installation.
    return installed && controlDialogsEnabled() ? *installed : g_headless;
}

void setOscDialogs(OscDialogs* dialogs)
{
    ChangeProcessServices([&](ProcessServices& s) { s.dialogs = dialogs; });
}

} // namespace kym
