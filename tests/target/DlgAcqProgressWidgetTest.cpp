// The progress dialog's Qt widget driven by its logic: what it shows, its timer, Cancel.
#include "target/qt/DlgAcqProgressWidget.h"

#include "target/OscMemReader.h"
#include "tests/harness/QtHarness.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>

namespace kym {
namespace {

// Searches Qt's top-level widgets by type, because the test itself holds only the logic object. A
// hidden dialog is skipped, so nullptr means that none is on screen.
DlgAcqProgressWidget* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<DlgAcqProgressWidget*>(w); d && d->isVisible()) return d;
    return nullptr;
}

class DlgAcqProgressWidgetTest : public test::QtTest {
protected:
    void SetUp() override { InstallQtAcqProgress(); }
    // The platform outlives a single test, so an empty one replaces the Qt one that SetUp
    // installed.
    void TearDown() override { SetAcqProgressPlatform({}); }
};

TEST_F(DlgAcqProgressWidgetTest, ShowsTheReadOutAndCancelsIt) {
    COscMemReader reader;
    {
        CDlgAcqProgress dlg(&reader, 4 * 8192);
        ASSERT_TRUE(dlg.Create());
        // Borrowed pointer: the widget goes with dlg, so w must not be used after the inner block.
        DlgAcqProgressWidget* w = shownDialog();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->windowTitle().isEmpty());
        EXPECT_FALSE(w->isModal());
        EXPECT_EQ(w->parentWidget(), nullptr);
        EXPECT_NE(w->findChild<QLabel*>()->text().indexOf("Data acquisition in progress"), -1);
        EXPECT_EQ(w->bar()->objectName(), "1049");
        EXPECT_EQ(w->bar()->maximum(), 4 * 8192);
        EXPECT_EQ(w->cancelButton()->text(), "Cancel");
        // Timer 1 moves the bar to the reader's progress.
        w->bar()->setValue(77);
        // The reader is never started, so its progress is 0. The planted 77 can only fall back to
        // 0 once the timer has fired and copied that progress.
        EXPECT_TRUE(test::pumpUntil([&] { return w->bar()->value() == 0; }, 5000));
        if (const char* shot = std::getenv("KYM_SCREENSHOT_DIR"))
            test::saveScreenshot(*w, std::string(shot) + "/acq-progress.png");
        // The note of a failing packet shows under the text, and goes again.
        EXPECT_FALSE(w->note()->isVisible());
        // The arguments are the seconds waited, the packet's number and the number of packets, in
        // the order the text below shows them.
        w->SetNote(AcqProgressRepeatNote(12, 37, 656));
        EXPECT_TRUE(w->note()->isVisible());
        EXPECT_EQ(w->note()->text(), QString::fromUtf8("No answer from the drive for 12 s \u2014 asking again (packet 37 of 656)"));
        if (const char* shot = std::getenv("KYM_SCREENSHOT_DIR"))
            test::saveScreenshot(*w, std::string(shot) + "/acq-progress-repeating.png");
        w->SetNote({});
        EXPECT_FALSE(w->note()->isVisible());

        // click() has run the connected handler by the time it returns, so the cancel flag is
        // checked without pumping events.
        w->cancelButton()->click();
        EXPECT_TRUE(reader.IsCancelled());
        EXPECT_TRUE(w->isVisible()) << "it stays until the read-out has stopped";
    }
    EXPECT_EQ(shownDialog(), nullptr) << "destroyed with its logic";
}

} // namespace
} // namespace kym
