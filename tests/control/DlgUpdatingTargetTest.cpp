// The updating notice: its text, its owner, and the Qt dialog it shows.
#include "control/DlgUpdatingTarget.h"
#include "control/qt/ControlModuleQt.h"
#include "control/qt/DlgUpdatingTargetWidget.h"

#include "platform/qt/QtUiServices.h"
#include "settings/ControlStrings.h"
#include "tests/harness/QtHarness.h"

#include <QLabel>

namespace kym {
namespace {

class RecordingNotice : public UpdatingTargetView {
public:
    explicit RecordingNotice(std::vector<std::string>& log) : m_log(log) {}
    void Open(WindowHandle owner, const std::string& text) override
    {
        m_log.push_back("open " + text + (owner ? " owned" : ""));
    }
    void Close() override { m_log.push_back("close"); }

private:
    std::vector<std::string>& m_log;
};

TEST(DlgUpdatingTarget, OpensWithItsTextAndClosesWhenDestroyed)
{
    RegisterControlStrings();
    std::vector<std::string> log;
    int dummy = 0;
    {
        CDlgUpdatingTarget notice(WindowHandle{&dummy}, std::make_unique<RecordingNotice>(log));
        EXPECT_TRUE(notice.IsShown());
        EXPECT_EQ(notice.Text(), "Updating target configuration");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"open Updating target configuration owned", "close"}));

    SetUpdatingTargetViewFactory(nullptr);
    CDlgUpdatingTarget none(WindowHandle{});
    EXPECT_FALSE(none.IsShown());
}

class UpdatingTargetWidget : public test::QtTest {};

TEST_F(UpdatingTargetWidget, ShowsAModelessNoticeCentredOnItsOwner)
{
    // The module start with a display installs it.
    ControlModuleStartQt();
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    QPointer<DlgUpdatingTargetWidget> shown;
    {
        CDlgUpdatingTarget notice(qtWindow(&owner));
        shown = owner.findChild<DlgUpdatingTargetWidget*>();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_FALSE(shown->isModal());
        EXPECT_EQ(shown->label()->text(), "Updating target configuration");
        const QPoint centre = shown->geometry().center();
        const QPoint ownerCentre = QRect(owner.mapToGlobal(QPoint(0, 0)), owner.size()).center();
        EXPECT_LE((centre - ownerCentre).manhattanLength(), 2);
    }
    EXPECT_TRUE(shown.isNull());
    SetUpdatingTargetViewFactory(nullptr);
}

} // namespace
} // namespace kym
