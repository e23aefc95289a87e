// The port the control opens its dialogs through: the installed dialogs answer while the
// control's dialogs are on; with none installed, or switched off by a scripted container,
// every dialog answers Cancel without asking the installed ones.
#include "dialogs/OscDialogs.h"

#include <gtest/gtest.h>

namespace kym {
namespace {

// Answers OK to every dialog and counts how often it was asked.
class AnsweringDialogs : public OscDialogs {
public:
    int AcquisitionProperties(WindowHandle, AcquisitionRecord*, bool, int) override
    {
        ++asked;
        return IDOK;
    }
    std::optional<std::string> AskNewName(WindowHandle, const std::string&) override
    {
        ++asked;
        return "Typed";
    }
    int TracksProperties(WindowHandle, TracksChart*, COscMng*, const std::string&) override
    {
        ++asked;
        return IDOK;
    }
    int asked = 0;
};

TEST(OscDialogsPort, AnswersCancelUnlessDialogsAreInstalledAndOn)
{
    struct Row {
        const char* name;
        bool installed;
        bool enabled;
        bool answered; // by the installed dialogs
    } rows[] = {
        {"installed", true, true, true},
        {"installed, switched off", true, false, false},
        {"installed, back on", true, true, true},
        {"nothing installed", false, true, false},
        {"nothing installed, off", false, false, false},
    };
    for (const Row& r : rows) {
        AnsweringDialogs dialogs;
        setOscDialogs(r.installed ? &dialogs : nullptr);
        setControlDialogsEnabled(r.enabled);
        OscDialogs& port = oscDialogs();
        EXPECT_EQ(port.AcquisitionProperties({}, nullptr, false, 0), r.answered ? IDOK : IDCANCEL) << r.name;
        EXPECT_EQ(port.AskNewName({}, "Acquisition2"), r.answered ? std::optional<std::string>("Typed") : std::nullopt)
            << r.name;
        EXPECT_EQ(port.TracksProperties({}, nullptr, nullptr, {}), r.answered ? IDOK : IDCANCEL) << r.name;
        EXPECT_EQ(dialogs.asked, r.answered ? 3 : 0) << r.name;
    }
    setOscDialogs(nullptr);
    setControlDialogsEnabled(true);
}

} // namespace
} // namespace kym
