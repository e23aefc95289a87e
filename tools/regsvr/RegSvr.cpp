// kymoris-regsvr [-u] MODULE.so: runs a module's self-registration (or unregistration)
// against the registry KYMORIS_REGISTRY names and says how it went.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/automation/HResult.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registry.h"
#include "ToolCli.h"

#include <vector>

namespace {

void usageText(std::FILE* to)
{
    std::fprintf(to, "usage: kymoris-regsvr [-u] MODULE.so\n"
                     "  registers the classes of MODULE.so (-u: unregisters them)\n"
                     "  registry: $KYMORIS_REGISTRY, else ~/.config/kymoris/registry.ini\n"
                     "  --help, --version\n");
}

int usage()
{
    usageText(stderr);
    return 2;
}

int run(int argc, char** argv)
{
    bool unregister = false;
    std::vector<std::string> modules;
    kym::tool::CommandLine cli("kymoris-regsvr", usageText);
    cli.app().add_flag("-u", unregister);
    cli.app().add_option("MODULE", modules);
    if (const int rc = cli.parse(argc, argv); rc >= 0)
        return rc;
    if (modules.size() > 1) {
        std::fprintf(stderr, "kymoris-regsvr: one module at a time, not also %s\n", modules[1].c_str());
        return usage();
    }
    if (modules.empty()) return usage();
    const char* module = modules[0].c_str();

    char resolved[PATH_MAX];
    if (!::realpath(module, resolved)) {
        std::fprintf(stderr, "kymoris-regsvr: %s: %s\n", module, std::strerror(errno));
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<kym::DllRegisterServerFn>(kym::moduleEntryPoint(resolved, entry));
    if (!fn) {
        std::fprintf(stderr, "kymoris-regsvr: %s\n", kym::lastModuleError().c_str());
        return 1;
    }
    const kym::HRESULT hr = fn();
    if (kym::FAILED(hr)) {
        std::fprintf(stderr, "kymoris-regsvr: %s in %s failed: %s (0x%08X)\n", entry, resolved,
                     kym::hresultText(hr).c_str(), static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("%s in %s succeeded (registry %s).\n", entry, resolved, kym::registryPath().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return kym::tool::finishOutput("kymoris-regsvr", run(argc, argv));
}
