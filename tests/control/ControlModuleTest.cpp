// The control module's start: where the "SIM:" demo target finds its definitions, and the
// services it installs.
#include "control/ControlModule.h"
#include "control/ModuleServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kym {
namespace {

namespace fs = std::filesystem;

// Builds throwaway directory trees and asks for the demo definitions from several module paths,
// then installs a set of services and watches which part picks up which one. The first test works
// only on paths and files it creates itself. The second changes process-wide state, so it ends by
// installing an empty set, after which the dialogs, the progress view and the notice are checked
// again.
TEST(ControlModule, TheDemoDriveIsFoundBesideAnInstalledModule)
{
    // The process id keeps two test runs on one machine out of each other's tree; a tree left
    // under the same id is removed first.
    const fs::path root = fs::path(testing::TempDir()) / ("kymmodule-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path installed = root / "prefix/share/kymoris/examples/demo-drive.osc";
    fs::create_directories(installed.parent_path());
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before any lookup.
    std::ofstream(installed) << "VER\tVXD1\t3\t12\n";
    fs::create_directories(root / "prefix/lib/kymoris");
    fs::create_directories(root / "prefix/bin");
    const fs::path built = root / "build/share/kymoris/examples/demo-drive.osc";
    fs::create_directories(built.parent_path());
    std::ofstream(built) << "VER\tVXD1\t3\t12\n";
    fs::create_directories(root / "build/lib");
    // Nothing is created under bare/share, so the last row has no file to find and must get the
    // path an installation would use.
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

namespace kym {
namespace {

// What the module installs reaches every part that uses it, and a later install replaces it.
TEST(ModuleServices, EachServiceReachesItsPart)
{
    struct NoDialogs : OscDialogs {
        int AcquisitionProperties(WindowHandle, AcquisitionRecord*, bool, int) override { return IDOK; }
        std::optional<std::string> AskNewName(WindowHandle, const std::string&) override { return "named"; }
        int TracksProperties(WindowHandle, TracksChart*, COscMng*, const std::string&) override { return IDOK; }
    } dialogs;
    int notices = 0;
    ModuleServices s;
    s.dialogs = &dialogs;
    // The lambda returns a null view: the count shows that the factory was asked without any
    // window being needed.
    s.updatingNotice = [&notices] {
        ++notices;
        return std::unique_ptr<UpdatingTargetView>();
    };
    s.progress.createView = [] { return std::unique_ptr<AcqProgressView>(); };
    InstallModuleServices(s);
    EXPECT_EQ(oscDialogs().AskNewName({}, "x"), "named");
    { CDlgUpdatingTarget notice(WindowHandle{}); }
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(GetAcqProgressPlatform().createView);
    EXPECT_EQ(InstalledModuleServices().dialogs, &dialogs);

    // The installed set points to the local dialogs and captures the local counter by reference,
    // so it has to be replaced before this test returns.
    InstallModuleServices({});
    EXPECT_NE(&oscDialogs(), static_cast<OscDialogs*>(&dialogs));
    EXPECT_FALSE(GetAcqProgressPlatform().createView);
    { CDlgUpdatingTarget notice(WindowHandle{}); }
    // Still 1: the second notice no longer went through the replaced lambda.
    EXPECT_EQ(notices, 1);
}

} // namespace
} // namespace kym
