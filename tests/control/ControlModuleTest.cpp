// The control module's start: where the "SIM:" demo target finds its definitions.
#include "control/ControlModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kym {
namespace {

namespace fs = std::filesystem;

TEST(ControlModule, TheDemoDriveIsFoundBesideAnInstalledModule)
{
    const fs::path root = fs::path(testing::TempDir()) / ("kymmodule-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path installed = root / "prefix/share/kymoris/examples/demo-drive.osc";
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "VER\tVXD1\t3\t12\n";
    fs::create_directories(root / "prefix/lib/kymoris");
    fs::create_directories(root / "prefix/bin");
    const fs::path built = root / "build/share/kymoris/examples/demo-drive.osc";
    fs::create_directories(built.parent_path());
    std::ofstream(built) << "VER\tVXD1\t3\t12\n";
    fs::create_directories(root / "build/lib");
    fs::create_directories(root / "bare/bin");
    struct Row {
        const char* name;
        fs::path module;
        std::string expected;
    };
    const Row rows[] = {
        {"the control's module in lib/kymoris", root / "prefix/lib/kymoris/libKymorisOCX.so", installed.string()},
        {"a program in bin", root / "prefix/bin/kymoris-capture", installed.string()},
        {"the build tree", root / "build/lib/libKymorisOCX.so", built.string()},
        {"a program in the build tree", root / "build/bin/kymoris-capture", built.string()},
        {"nowhere: where an install has it", root / "bare/bin/kymoris-capture",
         (root / "bare/share/kymoris/examples/demo-drive.osc").string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindDemoDefinitions(row.module.string()), row.expected);
    }
    fs::remove_all(root);
}

} // namespace
} // namespace kym
