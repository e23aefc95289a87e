// The updating notice: its text, its owner, and the Qt dialog it shows.
#include "control/DlgUpdatingTarget.h"
#include "control/ControlModule.h"
#include "control/qt/ControlModuleQt.h"
#include "control/qt/DlgUpdatingTargetWidget.h"

#include "platform/qt/QtUiServices.h"
#include "settings/ControlStrings.h"
#include "tests/harness/QtHarness.h"

#include <QApplication>
#include <QLabel>
#include <QWindow>

namespace kym {
namespace {

// Checks the notice at two levels: with a recording view that only logs its calls, and with the
// real widget under Qt. In both cases the notice lives in an inner block, because its lifetime is
// what opens and closes the view. The view factory and the services are process-wide, so each test
// sets the ones it depends on.
class RecordingNotice : public UpdatingTargetView {
public:
    explicit RecordingNotice(std::vector<std::string>& log) : m_log(log) {}
    void Open(WindowHandle owner, const std::string& text) override
    {
        m_log.push_back("open " + text + (owner ? " owned" : ""));
    }
    void Close() override { m_log.push_back("close"); }

private:
    // Held by reference: the notice destroys its view, and the log must still be readable
    // afterwards.
    std::vector<std::string>& m_log;
};

TEST(DlgUpdatingTarget, OpensWithItsTextAndClosesWhenDestroyed)
{
    RegisterControlStrings();
    std::vector<std::string> log;
    // Only the address is used, as an owner handle that is not null; the log then ends in "owned".
    int dummy = 0;
    {
        CDlgUpdatingTarget notice(WindowHandle{&dummy}, std::make_unique<RecordingNotice>(log));
        EXPECT_TRUE(notice.IsShown());
        EXPECT_EQ(notice.Text(), "Updating target configuration");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"open Updating target configuration owned", "close"}));

    // Without a factory the notice gets no view; it can still be constructed and reports that it
    // is not shown.
    SetUpdatingTargetViewFactory(nullptr);
    CDlgUpdatingTarget none(WindowHandle{});
    EXPECT_FALSE(none.IsShown());
}

class UpdatingTargetWidget : public test::QtTest {};

TEST_F(UpdatingTargetWidget, ShowsAModelessNoticeCentredOnItsOwner)
{
    // The module start with a display installs it with its services.
    ControlModuleStart();
    InstallModuleServices(ControlModuleServicesQt());
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    // A QPointer turns null when its widget is deleted, so the check after the block can tell
    // deleted from merely hidden.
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
        // QRect::center rounds to whole pixels: a span from 100 to 699 gives 399, not 399.5. Two
        // pixels allow one of rounding in each direction.
        EXPECT_LE((centre - ownerCentre).manhattanLength(), 2);
    }
    EXPECT_TRUE(shown.isNull());
    InstallModuleServices({});
}

// Counts the paint events of every label in the application (the notice's text is one).
class LabelPaints : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && qobject_cast<QLabel*>(o))
            ++count;
        // False lets the event travel on to the label; true would swallow the paint that is being
        // counted.
        return false;
    }
};

TEST_F(UpdatingTargetWidget, HasDrawnItsTextBeforeTheUpdateBlocksTheEventLoop)
{
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    // Qt paints only exposed windows, so the owner has to be on screen before the notice opens
    // over it.
    ASSERT_TRUE(test::pumpUntil([&] { return owner.windowHandle() && owner.windowHandle()->isExposed(); }, 2000));
    LabelPaints paints;
    // A filter on the application object sees the events of all widgets, including a label that
    // does not exist yet.
    qApp->installEventFilter(&paints);
    {
        QtUpdatingTargetView view;
        // Nothing pumps events between this call and the count, so the paint must have happened
        // inside Open.
        view.Open(qtWindow(&owner), "Updating target configuration");
        // The document now talks to the target without returning to the event loop.
        EXPECT_GT(paints.count, 0);
        ASSERT_TRUE(view.dialog());
        EXPECT_TRUE(view.dialog()->isVisible());
    }
    qApp->removeEventFilter(&paints);
}

} // namespace
} // namespace kym
