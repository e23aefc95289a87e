/*
 * Checks the registry tree in memory, its text form, and the editor that reads a file, changes its
 * tree and writes it back. The tree tests set keys and values and look them up again, some after a
 * trip through serialize and parse. The editor tests work on real files in a temporary folder of
 * their own: open an editor, test ok, change the tree, commit.
 */
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "platform/sys/CNum.h"
#include "tests/harness/ScopedEnv.h"

using namespace kym;

namespace {

// The process id keeps test processes that run at once apart, and leftovers under the same name
// are deleted first. The caller removes the folder when it is done.
std::filesystem::path freshDir(const char* name)
{
    auto dir = std::filesystem::temp_directory_path() / cformat("kym-registry-%s-%d", name, int(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(RegistryTree, KeysAndValuesIgnoreCase)
{
    RegistryTree t;
    t.setValue("CLSID\\{ABC}\\InprocServer32", "", "/lib/x.so");
    t.setValue("clsid\\{abc}\\inprocserver32", "ThreadingModel", "Apartment");
    EXPECT_TRUE(t.keyExists("CLSID"));
    EXPECT_TRUE(t.keyExists("Clsid\\{Abc}"));
    EXPECT_EQ(t.value("CLSID\\{ABC}\\INPROCSERVER32"), "/lib/x.so");
    EXPECT_EQ(t.value("CLSID\\{ABC}\\InprocServer32", "threadingmodel"), "Apartment");
    EXPECT_EQ(t.subkeys("CLSID"), std::vector<std::string>{"{ABC}"});
    EXPECT_EQ(t.subkeys("clsid\\{abc}"), std::vector<std::string>{"InprocServer32"});
    EXPECT_FALSE(t.value("CLSID\\{ABC}"));
    EXPECT_EQ(t.value("\\CLSID\\\\{ABC}\\InprocServer32\\"), "/lib/x.so") << "empty parts are ignored";

    t.createKey("CLSID\\{DEF}\\Programmable");
    EXPECT_TRUE(t.deleteTree("clsid\\{ABC}"));
    EXPECT_FALSE(t.keyExists("CLSID\\{ABC}\\InprocServer32"));
    EXPECT_TRUE(t.keyExists("CLSID\\{DEF}\\Programmable"));

    // The 1 is the number of leading levels to keep: Programmable goes, then {DEF}, which is now
    // empty too, and the walk stops at CLSID although nothing is left below it.
    t.pruneEmpty("CLSID\\{DEF}\\Programmable", 1);
    EXPECT_FALSE(t.keyExists("CLSID\\{DEF}"));
    EXPECT_TRUE(t.keyExists("CLSID")) << "the first level is kept";
}

TEST(RegistryTree, SubkeysAreFoundPastSiblingsThatSortBetween)
{
    // "Kymoris.TestObject.1" sorts between "Kymoris.TestObject" and its subkeys.
    RegistryTree t;
    // In byte order '.' (0x2E) comes before '\' (0x5C), so a lookup that checks only the next
    // entry for a subkey would meet the .1 key and miss CLSID.
    t.setValue("Kymoris.TestObject\\CLSID", "", "{ABC}");
    t.setValue("Kymoris.TestObject.1\\CLSID", "", "{ABC}");
    t.pruneEmpty("Kymoris.TestObject", 0);
    EXPECT_TRUE(t.keyExists("Kymoris.TestObject")) << "a key with subkeys is not empty";
    EXPECT_EQ(t.subkeys("Kymoris.TestObject"), std::vector<std::string>{"CLSID"});

    EXPECT_TRUE(t.deleteTree("Kymoris.TestObject"));
    EXPECT_FALSE(t.keyExists("Kymoris.TestObject\\CLSID"));
    EXPECT_EQ(t.value("Kymoris.TestObject.1\\CLSID"), "{ABC}");
    RegistryTree back;
    ASSERT_TRUE(back.parse(t.serialize()));
    EXPECT_FALSE(back.keyExists("Kymoris.TestObject"));
}

TEST(RegistryTree, TextRoundTripKeepsAwkwardNamesAndValues)
{
    RegistryTree t;
    // An empty name means the key's default value, which the text form spells @, so a value really
    // named @ must be written differently or the two would merge.
    t.setValue("A[1]\\b=c", "", "default");
    t.setValue("A[1]\\b=c", "@", "a value named @");
    t.setValue("A[1]\\b=c", "x=y;z", "line\nbreak and 100% and = and [x]");
    t.setValue("A[1]\\b=c", ";comment-like", "\xC2\xB5s");
    t.createKey("Empty\\Key");
    RegistryTree back;
    ASSERT_TRUE(back.parse(t.serialize())) << back.error();
    EXPECT_EQ(back.serialize(), t.serialize());
    EXPECT_EQ(back.value("a[1]\\B=C"), "default");
    EXPECT_EQ(back.value("a[1]\\B=C", "@"), "a value named @");
    EXPECT_EQ(back.value("a[1]\\B=C", "x=y;z"), "line\nbreak and 100% and = and [x]");
    EXPECT_EQ(back.value("a[1]\\B=C", ";comment-like"), "\xC2\xB5s");
    EXPECT_TRUE(back.keyExists("Empty\\Key"));
}

TEST(RegistryTree, RefusesLinesItDoesNotKnow)
{
    // The escape rows fail for different reasons: %4 breaks off after one digit, while %+1 is long
    // enough but holds a sign that a strtol-style conversion would accept.
    struct Row {
        const char* name;
        const char* text;
    } rows[] = {
        {"value before any key", "a=b\n"},
        {"line without '='", "[K]\njunk\n"},
        {"unclosed key", "[K\n"},
        {"bad escape", "[K]\na=%4\n"},
        {"escape with a sign", "[K]\na=%+1\n"},
        {"empty key", "[]\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RegistryTree t;
        EXPECT_FALSE(t.parse(r.text));
        EXPECT_NE(t.error().find("line"), std::string::npos) << t.error();
    }
    RegistryTree ok;
    // The \r of each line end must be dropped, or the value would read as v plus \r.
    EXPECT_TRUE(ok.parse("; comment\r\n\r\n[K]\r\n@=v\r\n"));
    EXPECT_EQ(ok.value("k"), "v");
}

TEST(RegistryEditor, ConcurrentWritersKeepEveryKey)
{
    const auto dir = freshDir("concurrent");
    const std::string path = (dir / "sub" / "registry.ini").string();
    constexpr int kThreads = 8, kEdits = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int e = 0; e < kEdits; ++e) {
                // Each edit opens its own editor, so 80 rounds of read, change and commit compete.
                // If two rounds could start from the same file state, the later commit would drop
                // the other's key.
                RegistryEditor ed(path);
                ASSERT_TRUE(ed.ok()) << ed.error();
                ed.tree().setValue(cformat("W%d\\E%d", t, e), "", "x");
                ASSERT_TRUE(ed.commit()) << ed.error();
            }
        });
    for (auto& w : writers) w.join();
    RegistryTree t;
    ASSERT_TRUE(t.load(path));
    for (int w = 0; w < kThreads; ++w) EXPECT_EQ(t.subkeys(cformat("W%d", w)).size(), std::size_t(kEdits)) << w;
    std::filesystem::remove_all(dir);
}

TEST(RegistryEditor, CorruptFileIsNotOverwritten)
{
    const auto dir = freshDir("corrupt");
    const std::string path = (dir / "registry.ini").string();
    std::ofstream(path) << "[K]\nnot a value\n";
    RegistryEditor ed(path);
    EXPECT_FALSE(ed.ok());
    EXPECT_NE(ed.error().find("line 2"), std::string::npos) << ed.error();
    EXPECT_FALSE(ed.commit());
    std::ifstream in(path);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(second, "not a value");
    std::filesystem::remove_all(dir);
}

TEST(RegistryPath, EnvironmentChoosesTheFile)
{
    {
        const test::ScopedEnv registry("KYMORIS_REGISTRY", "/tmp/elsewhere.ini");
        EXPECT_EQ(registryPath(), "/tmp/elsewhere.ini");
    }
    // A value in this variable is taken as the whole path, so it has to be out of the way before
    // XDG_CONFIG_HOME can decide.
    const test::ScopedEnv registry("KYMORIS_REGISTRY", std::nullopt);
    const test::ScopedEnv config("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(registryPath(), "/tmp/xdg/kymoris/registry.ini");
}

} // namespace
