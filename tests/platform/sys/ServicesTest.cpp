#include "platform/sys/Services.h"

#include "platform/ui/ScriptedUiServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kym {
namespace {

ProcessServices servicesOf(UiServices* ui, const std::string& name)
{
    ProcessServices s;
    s.ui = ui;
    s.devConfigDialog = [name](const std::string&, std::string& chosen) {
        chosen = name;
        return true;
    };
    return s;
}

std::string chosenBy(const ProcessServices& s)
{
    std::string chosen;
    if (s.devConfigDialog)
        s.devConfigDialog("", chosen);
    return chosen;
}

// A per-hook change touches its own field only; a whole install replaces everything.
TEST(ProcessServices, ChangeKeepsTheOtherFieldsInstallReplacesAll)
{
    ScriptedUiServices ui;
    InstallProcessServices(servicesOf(&ui, "first"));
    ChangeProcessServices([](ProcessServices& s) { s.ui = nullptr; });
    EXPECT_EQ(InstalledProcessServices().ui, nullptr);
    EXPECT_EQ(chosenBy(InstalledProcessServices()), "first");

    InstallProcessServices({});
    EXPECT_EQ(InstalledProcessServices().ui, nullptr);
    EXPECT_FALSE(InstalledProcessServices().devConfigDialog);
}

// Readers on other threads never see a struct half-installed: the UI and the dialog they copy
// always come from the same install (ThreadSanitizer also checks the copies themselves).
TEST(ProcessServices, ReadersSeeOneWholeInstall)
{
    ScriptedUiServices a, b;
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const ProcessServices s = InstalledProcessServices();
                const std::string chosen = chosenBy(s);
                if ((s.ui == &a && chosen != "a") || (s.ui == &b && chosen != "b"))
                    ++mixed;
            }
        });
    for (int i = 0; i < 2000; ++i)
        InstallProcessServices(i % 2 ? servicesOf(&a, "a") : servicesOf(&b, "b"));
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(mixed, 0);
    InstallProcessServices({});
}

} // namespace
} // namespace kym
