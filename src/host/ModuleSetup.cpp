/*
 * Registers the program's COM modules when their classes cannot be reached yet. moduleFolders
 * derives the search folders from the running program's own location; registerMissingModules skips
 * a known module whose ProgID leads to an existing file and otherwise calls DllRegisterServer in
 * the first copy it finds.
 */
#include "host/ModuleSetup.h"

#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registration.h"
#include "platform/registry/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace kym {

namespace {

struct KnownModule {
    const char* file;
    const char* progId;
};

const KnownModule kModules[] = {
    {"libZuGraph3.so", "ZuGraph3.ZuGraphCtl3"},
    {"libKymorisOCX.so", "KYMORISOCX.KymorisOCXCtrl.1"},
    {"libLadrixStandIn.so", "Ladrix.Application"},
};

bool isFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string programFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink adds no terminating zero, so the returned length sets the string; /opt/k/bin/prog
    // then gives /opt/k/bin.
    std::string path(buf, std::size_t(n));
    return path.substr(0, path.find_last_of('/'));
}

} // namespace

std::vector<std::string> moduleFolders()
{
    const std::string bin = programFolder();
    if (bin.empty()) return {};
    return {bin + "/../lib/kymoris", bin + "/../lib"};
}

std::vector<std::string> registerMissingModules(const std::vector<std::string>& folders)
{
    std::vector<std::string> report;
    RegistryTree tree;
    (void)tree.load(registryPath()); // a missing registry is an empty one
    for (const KnownModule& m : kModules) {
        if (auto clsid = clsidFromProgId(tree, m.progId)) {
            // A registration whose module file is gone counts as missing, so the module is looked
            // for again.
            if (auto server = inprocServer(tree, *clsid); server && isFile(*server)) continue;
        }
        for (const std::string& folder : folders) {
            const std::string path = folder + "/" + m.file;
            if (!isFile(path)) continue;
            char real[PATH_MAX];
            // realpath resolves the ../ and symbolic links, so the module is loaded by its
            // absolute path; if it fails, the path found is used.
            const std::string module = ::realpath(path.c_str(), real) ? std::string(real) : path;
            auto reg = reinterpret_cast<DllRegisterServerFn>(moduleEntryPoint(module, "DllRegisterServer"));
            const HRESULT hr = reg ? reg() : CO_E_DLLNOTFOUND;
            report.push_back((SUCCEEDED(hr) ? "registered " : "could not register ") + module +
                             (SUCCEEDED(hr) ? "" : " (" + hresultText(hr) + (reg ? "" : ": " + lastModuleError()) + ")"));
            // The first folder with the file decides, even when registration failed; a module
            // found nowhere adds no line.
            break;
        }
    }
    return report;
}

} // namespace kym
