// The PLC compiler's automation server as Kymoris meets it, for machines without the
// compiler: ProgID "Ladrix.Application", DISPID 2 takes a command line
// "<project.ppj> /GT:<definitions.osc> /Q" (or /GG: for global variables) and appends the
// project's variables to the definitions file as signal records; DISPID 1 reads busy
// until that file is complete. The work runs on a thread of its own, as the real server
// runs in a process of its own.
#include "PlcProject.h"

#include "platform/automation/MemberTable.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registration.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// An automation server that takes a command line, answers at once and appends the project's
// variables to a definitions file on a worker thread. A client calls Execute, polls Busy until it
// is false and can then read LastError. The worker shares only m_busy, which is atomic, and
// m_error, which is guarded by m_mutex. The exported functions at the end create the class through
// its factory and enter it in or remove it from the registry. The DISPIDs in this list are what
// clients call, so they must not be renumbered.
#define KYM_ILADRIXAPP_MEMBERS(X)                                  \
    X(PROPGET, 1, Busy, kym::VARIANT_BOOL, ())                     \
    X(METHOD, 2, Execute, std::int32_t, (kym::BSTR commandLine))   \
    X(PROPGET, 3, LastError, kym::BSTR, ())

namespace ladrix {

KYM_DISPATCH_INTERFACE(ILadrixApplication, ::kym::IDispatch, "{5F0C2E57-8C1B-4C0B-9F4D-2B1D6A3E7C10}",
                       KYM_ILADRIXAPP_MEMBERS);

inline constexpr kym::Guid CLSID_LadrixApplication = kym::Guid::make("{B7E3D1A4-6F25-4E8A-9C3B-1D2E4F5A6B7C}");

namespace {

// Binary mode keeps line ends as they are. An empty file succeeds with an empty text, because only
// the input stream is tested for errors.
bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// Splits "<project> /GT:<file> /Q"; paths may hold blanks, so the switches are found
// from the right.
bool splitCommandLine(const std::string& line, std::string& project, std::string& target, bool& global)
{
    std::string rest = line;
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    // The closing switch is optional and goes first, so that it does not become part of the target
    // path.
    if (rest.size() >= 3 && (rest.compare(rest.size() - 3, 3, " /Q") == 0 || rest.compare(rest.size() - 3, 3, " /q") == 0))
        rest.resize(rest.size() - 3);
    // "my plant.ppj /GT:/t/w.osc" is split at 12: the project is the 12 characters before it, the
    // target starts at 12 + 5 = 17. /GG: is looked for only when there is no /GT:.
    std::size_t at = rest.rfind(" /GT:");
    global = false;
    if (at == std::string::npos) {
        at = rest.rfind(" /GG:");
        global = true;
    }
    if (at == std::string::npos) return false;
    project = rest.substr(0, at);
    target = rest.substr(at + 5);
    return !project.empty() && !target.empty();
}

class LadrixApplication final : public kym::DispatchImpl<ILadrixApplication> {
public:
    ~LadrixApplication() override
    {
        // The worker uses this object, and destroying a thread that was not joined ends the
        // process. The last release therefore waits for a running import.
        if (m_worker.joinable()) m_worker.join();
    }

    kym::HRESULT get_Busy(kym::VARIANT_BOOL* v) override
    {
        *v = m_busy ? kym::VARIANT_TRUE : kym::VARIANT_FALSE;
        return kym::S_OK;
    }

    kym::HRESULT get_LastError(kym::BSTR* v) override
    {
        std::lock_guard lock(m_mutex);
        *v = kym::Bstr::fromBytes(m_error).detach();
        return kym::S_OK;
    }

    // 0 when the import started; 1 for a command line without /GT: or /GG:, 2 while an
    // import is still running.
    kym::HRESULT Execute(kym::BSTR commandLine, std::int32_t* result) override
    {
        if (m_busy) {
            *result = 2;
            return kym::S_OK;
        }
        // A finished worker still has to be joined before m_worker can take a new thread. The wait
        // is short, since clearing m_busy is the last thing the worker does.
        if (m_worker.joinable()) m_worker.join();
        std::string project, target;
        bool global = false;
        if (!splitCommandLine(kym::Bstr(commandLine).toUtf8(), project, target, global)) {
            setError("the command line names no /GT: or /GG: file");
            *result = 1;
            return kym::S_OK;
        }
        setError({});
        // Set before the thread starts, so a client that polls directly after Execute cannot read
        // false and take the import for finished.
        m_busy = true;
        // The strings are captured by value because the locals are gone once Execute returns.
        m_worker = std::thread([this, project, target, global] {
            // The error is stored before m_busy is cleared, so a client that sees the server idle
            // reads the outcome of this import.
            setError(import(project, target, global));
            m_busy = false;
        });
        *result = 0;
        return kym::S_OK;
    }

private:
    // Returns an empty text on success, otherwise the text for LastError. The project is read and
    // parsed before the target is opened for writing, so a faulty project leaves the definitions
    // as they were.
    static std::string import(const std::string& projectPath, const std::string& target, bool global)
    {
        std::string text, definitions;
        if (!readFile(projectPath, text)) return "cannot read the project " + projectPath;
        PlcProject project;
        if (const kym::Status parsed = parsePlcProject(text, project); !parsed)
            return projectPath + ": " + parsed.reason;
        if (!readFile(target, definitions)) return "cannot read the definitions file " + target;
        std::string records = signalRecords(project, global, definitions);
        // If the file does not end with a line break, one is added first so that the first new
        // record does not run into the last line.
        if (!definitions.empty() && definitions.back() != '\n') records.insert(0, "\n");
        std::ofstream out(target, std::ios::binary | std::ios::app);
        out << records;
        // Closing writes out what is still buffered, so the stream is tested only afterwards.
        out.close();
        if (!out) return "cannot write the definitions file " + target;
        return {};
    }

    void setError(std::string e)
    {
        // An empty text clears the last error without printing. The output happens before the lock
        // is taken, so readers of LastError do not wait for it.
        if (!e.empty()) std::fprintf(stderr, "Ladrix stand-in: %s\n", e.c_str());
        std::lock_guard lock(m_mutex);
        m_error = std::move(e);
    }

    std::atomic<bool> m_busy{false};
    std::thread m_worker;
    std::mutex m_mutex;
    std::string m_error;
};

kym::ClassRegistration applicationClass()
{
    kym::ClassRegistration c;
    c.clsid = CLSID_LadrixApplication;
    c.typeName = "Ladrix Application (Kymoris stand-in)";
    // Clients create the server by this name, so it has to match the string CPlcImport passes to
    // createInstance.
    c.progId = "Ladrix.Application";
    // The address of a function in this library tells modulePathOf which module file to register.
    c.modulePath = kym::modulePathOf(reinterpret_cast<const void*>(&applicationClass));
    c.threadingModel = "Apartment";
    c.programmable = true;
    return c;
}

// Adding and removing use the same description, so both concern the same class id and ProgID.
kym::HRESULT changeRegistration(bool add)
{
    return kym::editRegistry([add](kym::RegistryTree& tree) {
        add ? kym::registerClass(tree, applicationClass()) : kym::unregisterClass(tree, applicationClass());
    });
}

} // namespace
} // namespace ladrix

extern "C" {

KYM_EXPORT kym::HRESULT DllGetClassObject(const kym::Guid& clsid, const kym::Guid& iid, void** object)
{
    if (!object) return kym::E_POINTER;
    *object = nullptr;
    // This module offers one class; a request for another is refused, with the result pointer
    // already cleared.
    if (clsid != ladrix::CLSID_LadrixApplication) return kym::CLASS_E_CLASSNOTAVAILABLE;
    return kym::classFactoryFor<ladrix::LadrixApplication>(iid, object);
}

KYM_EXPORT kym::HRESULT DllCanUnloadNow() { return kym::canUnloadNow(); }
KYM_EXPORT kym::HRESULT DllRegisterServer() { return ladrix::changeRegistration(true); }
KYM_EXPORT kym::HRESULT DllUnregisterServer() { return ladrix::changeRegistration(false); }

} // extern "C"
