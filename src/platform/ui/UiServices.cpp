/*
 * Splits file dialog filter strings, completes file names, and holds the process-wide choice of UI
 * services. Installed services are kept as a pointer in the shared ProcessServices record, so
 * uiServices() looks there first and falls back to a scripted object of its own. The switch for a
 * control's own dialogs is a separate flag that installing services does not touch.
 */
#include "platform/ui/UiServices.h"

#include "platform/ui/ScriptedUiServices.h"
#include "platform/sys/Services.h"

namespace kym {

Printer::~Printer() = default;
UiServices::~UiServices() = default;

std::vector<FileFilter> parseFileFilter(std::string_view filter)
{
    // The parts are views into the caller's string; only the FileFilter entries built below copy
    // text. "Text|*.txt;*.log||" gives two parts, then the empty part between the closing bars
    // ends the loop.
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t bar = filter.find('|');
        std::string_view part = filter.substr(0, bar);
        if (part.empty())
            break; // "||" or the end of the string
        parts.push_back(part);
        if (bar == std::string_view::npos)
            break;
        filter.remove_prefix(bar + 1);
    }
    std::vector<FileFilter> out;
    // Stepping by pairs leaves out a last description that has no patterns.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f{std::string(parts[i]), {}};
        std::string_view pats = parts[i + 1];
        while (!pats.empty()) {
            std::size_t semi = pats.find(';');
            std::string_view p = pats.substr(0, semi);
            while (!p.empty() && p.front() == ' ')
                p.remove_prefix(1);
            while (!p.empty() && p.back() == ' ')
                p.remove_suffix(1);
            if (!p.empty())
                f.patterns.emplace_back(p);
            if (semi == std::string_view::npos)
                break;
            pats.remove_prefix(semi + 1);
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::string withDefaultExtension(std::string_view name, std::string_view ext)
{
    std::string out(name);
    if (ext.empty() || name.empty())
        return out;
    std::size_t slash = name.find_last_of("/\\");
    // Only the part after the last slash is checked, so a dot in a folder name does not count:
    // "my.dir/run" with "acq" becomes "my.dir/run.acq", while "run.1" stays as it is.
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (base.empty() || base.find('.') != std::string_view::npos)
        return out;
    out += '.';
    out += ext;
    return out;
}

namespace {

bool g_controlDialogs = true;

} // namespace

UiServices& uiServices()
{
    if (UiServices* installed = InstalledProcessServices().ui)
        return *installed;
    // Built on the first call that finds nothing installed, then kept, so its recorded texts last
    // across later installs and removals.
    static ScriptedUiServices headless;
    return headless;
}

void setUiServices(UiServices* services)
{
    ChangeProcessServices([&](ProcessServices& s) { s.ui = services; });
}

bool uiServicesInstalled()
{
    return InstalledProcessServices().ui != nullptr;
}

void setControlDialogsEnabled(bool enabled)
{
    g_controlDialogs = enabled;
}

bool controlDialogsEnabled()
{
    return g_controlDialogs;
}

} // namespace kym
