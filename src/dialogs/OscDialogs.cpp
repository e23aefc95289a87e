/*
 * Keeps one pointer to the installed dialogs and falls back to a stateless object that cancels
 * each request.
 */
#include "dialogs/OscDialogs.h"

namespace kym {
namespace {

class HeadlessOscDialogs : public OscDialogs {
public:
    int AcquisitionProperties(WindowHandle, AcquisitionRecord*, bool, int) override { return IDCANCEL; }
    std::optional<std::string> AskNewName(WindowHandle, const std::string&) override { return std::nullopt; }
    int TracksProperties(WindowHandle, TracksChart*, COscMng*, const std::string&) override { return IDCANCEL; }
};

HeadlessOscDialogs g_headless;
OscDialogs* g_installed = nullptr;

} // namespace

OscDialogs& oscDialogs()
{
    // Decided on each call, so switching the dialogs off or on needs no new installation.
    return g_installed && controlDialogsEnabled() ? *g_installed : g_headless;
}

void setOscDialogs(OscDialogs* dialogs) { g_installed = dialogs; }

} // namespace kym
