/*
 * Keeps the process-wide ProcessServices in a function-local static, built on first use, so static
 * initialisers in other files can already install or read it.
 */
#include "platform/sys/Services.h"

namespace kym {
namespace {

Guarded<ProcessServices>& installed()
{
    static Guarded<ProcessServices> s;
    return s;
}

} // namespace

void InstallProcessServices(ProcessServices services) { installed().set(std::move(services)); }

void ChangeProcessServices(const std::function<void(ProcessServices&)>& change)
{
    // The callback runs with the mutex held, so it must not call these functions itself.
    installed().change(change);
}

ProcessServices InstalledProcessServices() { return installed().get(); }

} // namespace kym
