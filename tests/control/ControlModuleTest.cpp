// The control module's start: where the "SIM:" demo target finds its definitions.
#include "control/ControlModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kym {
namespace {

namespace fs = std::filesystem;

// The definitions lie under prefix/share. They are expected for a module two folders below the
// prefix (lib/kymoris) and for a program one folder below it (bin); the other rows expect the
// built-in path back.
TEST(ControlModule, TheDemoDriveIsFoundBesideAnInstalledModule)
{
    const fs::path root = fs::path(testing::TempDir()) / ("kymmodule-" + std::to_string(::getpid()));
    // A process id can come round again, so leftovers of an earlier run are cleared first.
    fs::remove_all(root);
    const fs::path installed = root / "prefix/share/kymoris/examples/demo-drive.osc";
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "VER\tVXD1\t3\t12\n";
    fs::create_directories(root / "prefix/lib/kymoris");
    fs::create_directories(root / "prefix/bin");
    fs::create_directories(root / "build/lib");
    // Compared as text only; the test does not create this file.
    const std::string builtIn = "/source/examples/demo-drive.osc";
    struct Row {
        const char* name;
        fs::path module;
        std::string expected;
    };
    // Just the folders of these modules are created, not the modules, so the lookup has to work
    // from the path alone.
    const Row rows[] = {
        {"the control's module in lib/kymoris", root / "prefix/lib/kymoris/libKymorisOCX.so", installed.string()},
        {"a program in bin", root / "prefix/bin/kymoris-capture", installed.string()},
        {"the build tree", root / "build/lib/libKymorisOCX.so", builtIn},
        {"no module path", fs::path(), builtIn},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindDemoDefinitions(row.module.string(), builtIn), row.expected);
    }
    fs::remove_all(root);
}

} // namespace
} // namespace kym
