// The About box and the splash: texts from the version data, the splash's shape and how
// it closes, and the company text's hover band.
#include "host/AboutBox.h"
#include "host/HostVersion.h"
#include "host/LinkStatic.h"

#include "tests/harness/QtHarness.h"

#include <QRegularExpression>
#include <cstdlib>
#include <QTest>

using namespace kym;
using namespace kym::test;

namespace {

// Drives real CAboutBox dialogs, built with true for the splash and false for the About box, and
// checks them through their accessors and simulated mouse input. Each test makes its own boxes, so
// no dialog state passes between tests. Where a change comes from a timer or a hover event, the
// test pumps the event loop until it shows or a limit runs out.
class AboutBox : public QtTest {};

TEST_F(AboutBox, ShowsTheVersionDataWithPoints)
{
    CAboutBox box(false);
    EXPECT_EQ(box.versionText(), QStringLiteral("Version : %1.0").arg(KYM_HOST_VERSION));
    // The day allows a leading space, so both "Jan  5 2024" and "Jan 15 2024" match.
    EXPECT_TRUE(QRegularExpression("^Build : [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$")
                    .match(box.buildText())
                    .hasMatch())
        << box.buildText().toStdString();
    EXPECT_EQ(box.legalText(), KYM_HOST_LEGAL_COPYRIGHT);
    EXPECT_EQ(box.companyText(), KYM_HOST_COMPANY_NAME);
    EXPECT_EQ(box.windowTitle(), "About");
}

TEST_F(AboutBox, SplashHasNoCaptionAndEndsBelowThePicture)
{
    // The long display time keeps the splash from closing itself during the checks.
    CAboutBox box(true, 60000);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    const QRect p = box.pictureRect();
    // QRect::bottom() is top + height - 1, so this asks for the same margin below the picture as
    // above it: top 10 and height 100 give 10 + 109 + 1 = 120.
    EXPECT_EQ(box.height(), p.top() + p.bottom() + 1);
    CAboutBox about(false);
    EXPECT_LT(box.height(), about.height());
}

TEST_F(AboutBox, SplashClosesByItselfOrAtAClickTheAboutBoxIgnoresClicks)
{
    {
        CAboutBox box(true, 50);
        box.show();
        EXPECT_TRUE(pumpUntil([&] { return box.result() == QDialog::Accepted && !box.isVisible(); }, 3000));
    }
    {
        CAboutBox box(true, 60000);
        box.show();
        QTest::mouseClick(&box, Qt::LeftButton, {}, box.pictureRect().center());
        EXPECT_FALSE(box.isVisible());
    }
    {
        CAboutBox box(false);
        box.show();
        QTest::mouseClick(&box, Qt::LeftButton, {}, box.pictureRect().center());
        EXPECT_TRUE(box.isVisible());
    }
}

TEST_F(AboutBox, CompanyTextTurnsRedOnlyOverTheText)
{
    CAboutBox box(false);
    box.show();
    CLinkStatic* link = box.companyLink();
    const QRect band = link->textBand();
    ASSERT_GT(link->width(), band.width()); // empty sides to test
    // Half of the band's left edge is inside the widget but left of the text.
    QTest::mouseMove(link, QPoint(band.left() / 2, link->height() / 2));
    pumpFor(10);
    EXPECT_FALSE(link->hovered());
    QTest::mouseMove(link, band.center());
    pumpUntil([&] { return link->hovered(); }, 500);
    EXPECT_TRUE(link->hovered());
    QTest::mouseMove(link, QPoint(link->width() - 2, link->height() / 2));
    pumpUntil([&] { return !link->hovered(); }, 500);
    EXPECT_FALSE(link->hovered());
}

} // namespace

namespace {

#ifdef KYM_SCREENSHOTS
// Pictures for people to look at, not a test: scripts/widget-screenshots builds this into a
// program of its own (host_screenshots) and runs it under Xvfb with KYM_HOST_ARTEFACTS=<folder>.
TEST_F(AboutBox, Screenshots)
{
    const char* folder = std::getenv("KYM_HOST_ARTEFACTS");
    ASSERT_NE(folder, nullptr) << "set KYM_HOST_ARTEFACTS to a folder to get the pictures";
    for (bool splash : {true, false}) {
        CAboutBox box(splash, 60000);
        box.show();
        pumpFor(300);
        EXPECT_TRUE(saveScreenshot(box, std::string(folder) + (splash ? "/splash.png" : "/about.png")));
    }
}
#endif

} // namespace
