/*
 * Exercises class registration end to end: a separate registration tool loads a test module and
 * writes class keys to a registry file, and the tests then read that file or create objects
 * through it. The fixture gives each of its tests a folder and registry file and names the file in
 * an environment variable, which reaches both the tool, as a child process, and the code running
 * in the test. Creation tests must register the module first; several then edit the registry to
 * point the class at other files and compare the result code and reason text.
 */
#include <climits>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "TestObject.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registration.h"
#include "platform/sys/CNum.h"

using namespace kym;
using namespace testmodule;

namespace {

// An exit of -1 means the command never started or ended by a signal, which no real exit status
// can equal.
struct ToolRun {
    int exit = -1;
    std::string output;
};

// Runs the command through the shell, which splits it into words, so "-u path" reaches the tool as
// two arguments. Standard error is folded into the output so that messages are found there too.
ToolRun run(const std::string& command)
{
    ToolRun r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.output += buf;
    // The status is packed: an exit code has to be taken out with WEXITSTATUS, and a process
    // killed by a signal has none.
    const int status = ::pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The module path with links resolved, which is the form the tool prints and the registry stores.
std::string realModule()
{
    char resolved[PATH_MAX];
    return ::realpath(KYM_TEST_MODULE, resolved) ? resolved : KYM_TEST_MODULE;
}

// Flattens the tree into one string per key, so that two registries can be compared as sets. Each
// entry is the full path followed by |name=value for its values: key K with the default value v
// becomes "K|=v", and a key without values is just its path. An empty `under` stands for the root
// and adds no leading backslash.
std::set<std::string> allKeys(const RegistryTree& t, const std::string& under = "")
{
    std::set<std::string> out;
    for (const std::string& k : t.subkeys(under)) {
        const std::string path = under.empty() ? k : under + "\\" + k;
        std::string entry = path;
        for (const std::string& v : t.valueNames(path)) entry += "|" + v + "=" + t.value(path, v).value_or("");
        out.insert(entry);
        for (const std::string& s : allKeys(t, path)) out.insert(s);
    }
    return out;
}

// Every test gets a registry file of its own, named by KYMORIS_REGISTRY as the build's is.
class ClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* saved = std::getenv("KYMORIS_REGISTRY");
        // Copied into a string because the pointer from getenv need not stay valid after setenv.
        // An empty optional records that the variable was not set, which differs from being set to
        // an empty text.
        m_saved = saved ? std::optional<std::string>(saved) : std::nullopt;
        // Test name and process id together keep tests running in parallel out of each other's
        // folders; a folder left by an earlier run with the same id is removed first.
        m_dir = std::filesystem::temp_directory_path() /
                cformat("kym-classes-%s-%d", ::testing::UnitTest::GetInstance()->current_test_info()->name(), int(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_registry = (m_dir / "registry.ini").string();
        ::setenv("KYMORIS_REGISTRY", m_registry.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_saved) ::setenv("KYMORIS_REGISTRY", m_saved->c_str(), 1); else ::unsetenv("KYMORIS_REGISTRY");
        std::filesystem::remove_all(m_dir);
    }
    ToolRun regsvr(const std::string& args) { return run(std::string(KYM_REGSVR) + " " + args); }
    RegistryTree snapshot()
    {
        RegistryTree t;
        EXPECT_TRUE(t.load(m_registry)) << t.error();
        return t;
    }

    std::filesystem::path m_dir;
    std::string m_registry;
    std::optional<std::string> m_saved;
};

TEST_F(ClassRegistryTest, RegistrationWritesTheClassKeys)
{
    const ToolRun r = regsvr(KYM_TEST_MODULE);
    ASSERT_EQ(r.exit, 0) << r.output;
    EXPECT_NE(r.output.find("DllRegisterServer in " + realModule() + " succeeded"), std::string::npos) << r.output;

    const std::string clsid = "CLSID\\" + CLSID_TestObject.toString();
    const std::string module = realModule();
    // An empty name stands for the key's default value.
    struct Row {
        std::string key, name, value;
    } rows[] = {
        {"Kymoris.TestObject.1", "", "TestObject Class"},
        {"Kymoris.TestObject.1\\CLSID", "", CLSID_TestObject.toString()},
        {"Kymoris.TestObject", "", "TestObject Class"},
        {"Kymoris.TestObject\\CLSID", "", CLSID_TestObject.toString()},
        {"Kymoris.TestObject\\CurVer", "", "Kymoris.TestObject.1"},
        {clsid, "", "TestObject Class"},
        {clsid + "\\ProgID", "", "Kymoris.TestObject.1"},
        {clsid + "\\VersionIndependentProgID", "", "Kymoris.TestObject"},
        {clsid + "\\InprocServer32", "", module},
        {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsid + "\\ToolboxBitmap32", "", module + ", 101"},
        {clsid + "\\MiscStatus", "", "0"},
        {clsid + "\\MiscStatus\\1", "", "131473"},
        {clsid + "\\TypeLib", "", LIBID_TestLib.toString()},
        {clsid + "\\Version", "", "1.0"},
        {"TypeLib\\" + LIBID_TestLib.toString() + "\\1.0", "", "Kymoris test module 1.0 Type Library"},
        {"TypeLib\\" + LIBID_TestLib.toString() + "\\1.0\\0\\linux", "", module},
        {"Component Categories\\" + CATID_SafeForScripting.toString(), "409", "Controls that are safely scriptable"},
    };
    const RegistryTree t = snapshot();
    for (const Row& row : rows) EXPECT_EQ(t.value(row.key, row.name), row.value) << row.key << " " << row.name;
    for (const char* empty : {"Programmable", "Control", "Insertable"}) {
        EXPECT_TRUE(t.keyExists(clsid + "\\" + empty)) << empty;
        EXPECT_TRUE(t.valueNames(clsid + "\\" + empty).empty()) << empty;
    }
    EXPECT_TRUE(t.keyExists(clsid + "\\Implemented Categories\\" + CATID_SafeForScripting.toString()));
}

TEST_F(ClassRegistryTest, CreatesByProgIdOrClassId)
{
    ASSERT_EQ(regsvr(KYM_TEST_MODULE).exit, 0);
    // The versioned ProgID, the version-independent one in lower case, and the class id all have
    // to reach the same class; the second also shows that key lookup ignores case.
    for (const std::string& name : {std::string("Kymoris.TestObject.1"), std::string("kymoris.testobject"),
                                   CLSID_TestObject.toString()}) {
        SCOPED_TRACE(name);
        HRESULT hr = E_FAIL;
        const auto obj = createInstance<IDispatch>(name, &hr);
        ASSERT_EQ(hr, S_OK) << hresultText(hr);
        EXPECT_EQ(putProperty(obj.get(), 1, Variant(u"41")), S_OK);
        Variant count;
        EXPECT_EQ(getProperty(obj.get(), 1, count), S_OK);
        EXPECT_EQ(count.lVal, 41);
    }
    ComPtr<ITestObject> typed;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, ITestObject::iid, typed.putVoid()), S_OK);
    std::int32_t q = 0, r = 0;
    EXPECT_EQ(typed->Divide(17, 5, &q, &r), S_OK) << "the function table reaches the module's code";
    // 17 / 5 gives quotient 3 and remainder 2, folded into one number: 3 * 10 + 2 = 32.
    EXPECT_EQ(q * 10 + r, 32);

    // A non-null outer object asks for aggregation, which this class refuses.
    ComPtr<IUnknown> other;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, typed.get(), CLSCTX_INPROC_SERVER, IUnknown::iid, other.putVoid()),
              CLASS_E_NOAGGREGATION);
}

TEST_F(ClassRegistryTest, CreationFailuresHaveTheirReasons)
{
    ASSERT_EQ(regsvr(KYM_TEST_MODULE).exit, 0);
    {
        RegistryEditor ed;
        ASSERT_TRUE(ed.ok());
        // Two classes whose modules cannot be loaded: AA has an absolute path to a file that does
        // not exist, CC a bare file name. Both give CO_E_DLLNOTFOUND, so only the error text tells
        // them apart.
        ed.tree().setValue("CLSID\\{00000000-0000-0000-0000-0000000000AA}\\InprocServer32", "",
                           (m_dir / "missing.so").string());
        ed.tree().setValue("Missing.Module\\CLSID", "", "{00000000-0000-0000-0000-0000000000AA}");
        ed.tree().setValue("CLSID\\{00000000-0000-0000-0000-0000000000CC}\\InprocServer32", "", "libkymtestmodule.so");
        ed.tree().setValue("Relative.Module\\CLSID", "", "{00000000-0000-0000-0000-0000000000CC}");
        ASSERT_TRUE(ed.commit());
    }
    struct Row {
        const char* name;
        std::string target;
        HRESULT hr;
    } rows[] = {
        {"class without a factory", kNoFactoryProgId, CLASS_E_CLASSNOTAVAILABLE},
        {"class id nobody registered", "{00000000-0000-0000-0000-0000000000BB}", REGDB_E_CLASSNOTREG},
        {"ProgID nobody registered", "Nobody.Registered", REGDB_E_CLASSNOTREG},
        {"module that is not there", "Missing.Module", CO_E_DLLNOTFOUND},
        {"module by a relative path", "Relative.Module", CO_E_DLLNOTFOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HRESULT hr = S_OK;
        EXPECT_FALSE(createInstance<IDispatch>(row.target, &hr));
        EXPECT_EQ(hr, row.hr) << hresultText(hr);
    }
    // The last module error is overwritten by later failures, so this check relies on the relative
    // path being the last row.
    EXPECT_NE(lastModuleError().find("absolute path"), std::string::npos) << lastModuleError();

    EXPECT_EQ(std::filesystem::status(m_registry).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Adds the group's write bit, turning 0600 into 0620. The class itself is still registered, so
    // the mode alone causes the refusal. This comes last because creation fails from here on.
    std::filesystem::permissions(m_registry, std::filesystem::perms::group_write, std::filesystem::perm_options::add);
    HRESULT hr = S_OK;
    EXPECT_FALSE(createInstance<IDispatch>(kProgId, &hr)) << "others could have put any module in";
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_NE(lastModuleError().find("others may write it"), std::string::npos) << lastModuleError();
}

// Another user's part: a module or a registry that someone else could have put in place is
// refused with a reason that names it; the same module the user alone may change loads.
TEST_F(ClassRegistryTest, ModulesAndRegistriesOthersCouldChangeAreRefused)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(regsvr(KYM_TEST_MODULE).exit, 0);
    const bool root = ::geteuid() == 0;
    const std::string inproc = "CLSID\\" + CLSID_TestObject.toString() + "\\InprocServer32";
    // The modes differ only in write bits: 0775 lets the group write, 0757 lets others write, and
    // 0755 leaves writing to the owner. The accepted row stands last, because the part after the
    // loop needs a class that loads.
    struct Row {
        const char* name;
        fs::perms mode;
        bool otherOwner; // the module file belongs to another user
        bool otherLink;  // the registered path is another user's link to the module
        HRESULT hr;
        const char* reason;
    } rows[] = {
        {"group-writable module", fs::perms(0775), false, false, E_ACCESSDENIED, "others may write it"},
        {"world-writable module", fs::perms(0757), false, false, E_ACCESSDENIED, "others may write it"},
        {"another user's module", fs::perms(0755), true, false, E_ACCESSDENIED, "belongs to another user"},
        {"another user's link", fs::perms(0755), false, true, E_ACCESSDENIED, "a link that belongs to another user"},
        {"the user's own module", fs::perms(0755), false, false, S_OK, ""},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if ((row.otherOwner || row.otherLink) && !root) {
            std::printf("skipped \"%s\": only root can make a file of another user\n", row.name);
            continue;
        }
        // A path of its own per row: a module once loaded stays loaded.
        const fs::path copy = m_dir / cformat("module%d.so", n++);
        fs::copy_file(realModule(), copy);
        fs::permissions(copy, row.mode);
        if (row.otherOwner) {
            ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
        }
        fs::path registered = copy;
        if (row.otherLink) {
            // n has already moved on, so as root the fourth row copies module3.so and links to it
            // from link4.so.
            registered = m_dir / cformat("link%d.so", n);
            fs::create_symlink(copy, registered);
            // lchown changes the link itself. chown would follow it and give away the module, and
            // the row would then test the wrong owner.
            ASSERT_EQ(::lchown(registered.c_str(), 65534, 65534), 0);
        }
        {
            RegistryEditor ed;
            ed.tree().setValue(inproc, "", registered.string());
            ASSERT_TRUE(ed.commit());
        }
        HRESULT hr = E_FAIL;
        const auto obj = createInstance<IDispatch>(kProgId, &hr);
        EXPECT_EQ(hr, row.hr) << hresultText(hr);
        if (row.hr != S_OK) {
            // The reason starts with the registered path, so for the link row it names the link
            // and not its target.
            EXPECT_NE(lastModuleError().find(registered.string() + ": " + row.reason), std::string::npos)
                << lastModuleError();
        }
    }

    // The registry in a folder anyone may write is refused; a sticky one (as /tmp is) keeps
    // others from replacing the user's file and is fine.
    for (const auto& [mode, hr] : {std::pair{fs::perms(0777), E_ACCESSDENIED}, std::pair{fs::perms(01777), S_OK}}) {
        const fs::path shared = m_dir / cformat("shared%o", unsigned(mode));
        fs::create_directories(shared);
        // The mode is set in a separate step because the umask would strip bits while the folder
        // is created. The registry copied into it still names the module of the last row above,
        // the one that loads, so only the folder decides the outcome.
        fs::permissions(shared, mode);
        const fs::path registry = shared / "registry.ini";
        fs::copy_file(m_registry, registry);
        ::setenv("KYMORIS_REGISTRY", registry.c_str(), 1);
        HRESULT got = E_FAIL;
        createInstance<IDispatch>(kProgId, &got);
        EXPECT_EQ(got, hr) << std::oct << unsigned(mode) << ": " << hresultText(got);
        if (hr != S_OK) {
            EXPECT_NE(lastModuleError().find(registry.string() + ": its folder " + shared.string() +
                                             " may be written by anyone"),
                      std::string::npos)
                << lastModuleError();
        }
    }
}

// A folder anywhere above a module or the registry that anyone may write (and is not
// sticky), or that belongs to another user, could put another file in its place: refused,
// the reason naming that folder.
TEST_F(ClassRegistryTest, FoldersAboveModulesAndRegistriesAreCheckedUpToTheRoot)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(regsvr(KYM_TEST_MODULE).exit, 0);
    const bool root = ::geteuid() == 0;
    const std::string inproc = "CLSID\\" + CLSID_TestObject.toString() + "\\InprocServer32";
    // The reason is the expected text after the folder's name; its first character is what the
    // checks below test, so an empty string reads as accepted.
    struct Row {
        const char* name;
        fs::perms mode;   // of the folder two levels above the file
        bool otherOwner;  // that folder belongs to another user
        bool throughLink; // the file is reached through a link from a closed folder
        const char* reason; // empty: accepted
    } rows[] = {
        {"world-writable", fs::perms(0777), false, false, "may be written by anyone"},
        {"world-writable behind a link", fs::perms(0777), false, true, "may be written by anyone"},
        {"sticky and world-writable", fs::perms(01777), false, false, ""},
        {"another user's", fs::perms(0755), true, false, "belongs to another user"},
        {"closed", fs::perms(0755), false, false, ""},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.otherOwner && !root) {
            std::printf("skipped \"%s\": only root can make a folder of another user\n", row.name);
            continue;
        }
        const fs::path above = m_dir / cformat("above%d", n++);
        // The file sits in above/lib/kymoris and only `above` gets the row's mode or owner, so a
        // check of the file's own folder would not notice it.
        const fs::path folder = above / "lib" / "kymoris";
        fs::create_directories(folder);
        fs::permissions(above, row.mode);
        if (row.otherOwner) {
            ASSERT_EQ(::chown(above.c_str(), 65534, 65534), 0);
        }
        fs::path module = folder / "module.so";
        fs::copy_file(realModule(), module);
        fs::path registry = folder / "registry.ini";
        fs::copy_file(m_registry, registry);
        if (row.throughLink) {
            // n has already been advanced: the second row uses above1 for the files and links2 for
            // the links. The paths now lead through links2, which keeps its default mode, so a
            // refusal shows that the folders of the link's target are checked too.
            fs::create_directory(m_dir / cformat("links%d", n));
            fs::create_symlink(module, m_dir / cformat("links%d", n) / "module.so");
            fs::create_symlink(registry, m_dir / cformat("links%d", n) / "registry.ini");
            module = m_dir / cformat("links%d", n) / "module.so";
            registry = m_dir / cformat("links%d", n) / "registry.ini";
        }
        std::string why;
        EXPECT_EQ(moduleIsTrusted(module.string(), &why), !*row.reason) << why;
        if (*row.reason) {
            EXPECT_EQ(why, module.string() + ": its folder " + above.string() + " " + row.reason + "; it is not loaded");
        }
        // Cleared so that text left from the module check cannot pass for the registry's reason.
        why.clear();
        EXPECT_EQ(registryIsTrusted(registry.string(), &why), !*row.reason) << why;
        if (*row.reason) {
            EXPECT_NE(why.find(registry.string() + ": its folder " + above.string() + " " + row.reason), std::string::npos)
                << why;
        }
        // And through the registry, as a container creates the class.
        {
            // This edits the test's main registry, not the copy made above, so a refusal can only
            // come from the module's folders.
            RegistryEditor ed;
            ed.tree().setValue(inproc, "", module.string());
            ASSERT_TRUE(ed.commit());
        }
        HRESULT hr = E_FAIL;
        const auto obj = createInstance<IDispatch>(kProgId, &hr);
        EXPECT_EQ(hr, *row.reason ? E_ACCESSDENIED : S_OK) << hresultText(hr);
        if (*row.reason) {
            EXPECT_NE(lastModuleError().find(above.string()), std::string::npos) << lastModuleError();
        }
    }
}

TEST_F(ClassRegistryTest, RegistrationReplacesTheClassKeyWhole)
{
    const std::string clsid = "CLSID\\" + CLSID_TestObject.toString();
    {
        // Seeds the class with a subkey and a name that a merging registration could leave behind;
        // after registering, the subkey must be gone and the name replaced.
        RegistryEditor ed;
        ed.tree().setValue(clsid + "\\Stale", "", "left from before");
        ed.tree().setValue(clsid, "", "Old name");
        ASSERT_TRUE(ed.commit());
    }
    ASSERT_EQ(regsvr(KYM_TEST_MODULE).exit, 0);
    const RegistryTree t = snapshot();
    EXPECT_FALSE(t.keyExists(clsid + "\\Stale"));
    EXPECT_EQ(t.value(clsid), "TestObject Class");
}

TEST_F(ClassRegistryTest, UnregisterRemovesExactlyWhatRegistrationWrote)
{
    {
        RegistryEditor ed;
        // Entries of another class and library, with ids that differ from each other in the last
        // digit only. They must come through registering and unregistering unchanged.
        ed.tree().setValue("Other.Class.1\\CLSID", "", "{11111111-2222-3333-4444-555555555555}");
        ed.tree().setValue("CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", "", "/elsewhere.so");
        ed.tree().setValue("TypeLib\\{11111111-2222-3333-4444-555555555556}\\1.0", "", "Other library");
        ASSERT_TRUE(ed.commit());
    }
    const std::set<std::string> before = allKeys(snapshot());
    ASSERT_EQ(regsvr(KYM_TEST_MODULE).exit, 0);
    // Creating the object proves the registration worked before it is taken back. It also loads
    // the module into this process, so the failures at the end show that creation goes by the
    // registry and not by what is already loaded.
    ASSERT_TRUE(createInstance<IDispatch>(kProgId));

    const ToolRun r = regsvr("-u " + std::string(KYM_TEST_MODULE));
    ASSERT_EQ(r.exit, 0) << r.output;
    EXPECT_NE(r.output.find("DllUnregisterServer"), std::string::npos);

    std::set<std::string> after = allKeys(snapshot());
    // The category is shared by every class that is safe for scripting; it stays.
    const std::string category = "Component Categories\\" + CATID_SafeForScripting.toString();
    // erase returns the number of entries removed, so 1 also proves that the key is still there
    // with exactly this text.
    EXPECT_EQ(after.erase(category + "|409=Controls that are safely scriptable"), 1u);
    after.erase("Component Categories");
    EXPECT_EQ(after, before);

    HRESULT hr = S_OK;
    EXPECT_FALSE(createInstance<IDispatch>(kProgId, &hr));
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    ComPtr<IUnknown> p;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.putVoid()),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ClassRegistryTest, RegsvrReportsFailures)
{
    const std::string text = (m_dir / "not-a-module.so").string();
    std::ofstream(text) << "text";
    struct Row {
        const char* name;
        std::string args;
        int exit;
        const char* says;
    } rows[] = {
        {"no module", "", 2, "usage"},
        {"two modules", std::string(KYM_TEST_MODULE) + " " + KYM_TEST_MODULE, 2, "usage"},
        {"unknown option", "-x " + std::string(KYM_TEST_MODULE), 2, "usage"},
        {"missing file", (m_dir / "nothing.so").string(), 1, "No such file"},
        {"not a shared object", text, 1, "not-a-module.so"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ToolRun r = regsvr(row.args);
        EXPECT_EQ(r.exit, row.exit) << r.output;
        EXPECT_NE(r.output.find(row.says), std::string::npos) << r.output;
    }
    {
        // A valid file comes first, so the line appended afterwards is the one thing wrong with
        // it, and it alone must make the registration fail.
        RegistryEditor ed;
        ed.tree().setValue("K", "", "v");
        ASSERT_TRUE(ed.commit());
    }
    std::ofstream(m_registry, std::ios::app) << "garbage line\n";
    const ToolRun r = regsvr(KYM_TEST_MODULE);
    EXPECT_EQ(r.exit, 1) << r.output;
    EXPECT_NE(r.output.find("could not register its classes"), std::string::npos) << r.output;
}

// An event sink that keeps each event as text, so one comparison checks code and text together:
// Changed with 5 and five becomes "5 five".
struct Recorder : DispatchImpl<ITestObjectEvents> {
    std::vector<std::string> seen;
    HRESULT Changed(std::int32_t code, BSTR text) override
    {
        seen.push_back(std::to_string(code) + " " + Bstr(text).toUtf8());
        return S_OK;
    }
    HRESULT Ticked(std::int32_t code) override
    {
        seen.push_back("tick " + std::to_string(code));
        return S_OK;
    }
};

TEST_F(ClassRegistryTest, ModuleObjectFiresEventsToASink)
{
    ASSERT_EQ(regsvr(KYM_TEST_MODULE).exit, 0);
    const auto obj = createInstance<IDispatch>(kProgId);
    ASSERT_TRUE(obj);
    ComPtr<IConnectionPoint> cp;
    ASSERT_EQ(obj.as<IConnectionPointContainer>()->FindConnectionPoint(ITestObjectEvents::iid, cp.put()), S_OK);
    const auto sink = makeObject<Recorder>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(cp->Advise(static_cast<ITestObjectEvents*>(sink.get()), &cookie), S_OK);
    EXPECT_EQ(callMethod(obj.get(), 12, {5, "five"}), S_OK);
    EXPECT_EQ(sink->seen, std::vector<std::string>{"5 five"});
    EXPECT_EQ(cp->Unadvise(cookie), S_OK);
    EXPECT_EQ(callMethod(obj.get(), 12, {6, "six"}), S_OK);
    EXPECT_EQ(sink->seen.size(), 1u);
}

} // namespace

namespace {

TEST_F(ClassRegistryTest, ModuleCanUnloadOnlyWithoutLiveObjects)
{
    ASSERT_EQ(regsvr(KYM_TEST_MODULE).exit, 0);
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(moduleEntryPoint(realModule(), "DllCanUnloadNow"));
    ASSERT_TRUE(canUnload) << lastModuleError();
    {
        const auto obj = createInstance<IDispatch>(kProgId);
        ASSERT_TRUE(obj);
        // S_FALSE is a success code too, so the result is compared with the exact value.
        EXPECT_EQ(canUnload(), S_FALSE);
    }
    EXPECT_EQ(canUnload(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, IClassFactory::iid, factory.putVoid()), S_OK);
    factory->LockServer(true);
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(false);
    // The factory is still held here, so a reference to it does not count against unloading, while
    // a lock taken through it does.
    EXPECT_EQ(canUnload(), S_OK);
}

TEST(Registration, CategoryDescriptionIsCutAt127Characters)
{
    RegistryTree t;
    std::string text;
    // Each character takes two bytes in UTF-8, so the limit of 127 characters lies at byte 254 of
    // 400. Counting bytes instead would cut at 127, in the middle of the 64th character.
    for (int i = 0; i < 200; ++i) text += "\xC2\xB5";
    registerCategory(t, CATID_SafeForInitializing, 0x409, text);
    const auto stored = t.value("Component Categories\\" + CATID_SafeForInitializing.toString(), "409");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, text.substr(0, 254));
}

} // namespace
