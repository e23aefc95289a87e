// The chart control's window painting through the chart's drawing: the real module,
// created by ProgID and hosted, with four tracks, grid and cursors. Leaves a screenshot
// for people to look at (under Xvfb it is the real window).
#include "chart/ZuGraph3Lib.h"

#include "platform/qt/HostedControl.h"
#include "platform/registry/ClassRegistry.h"

#include "tests/harness/QtHarness.h"

#include <QImage>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <vector>

namespace kym {
namespace {

ComPtr<ITrack3> track(IZuGraphCtl3& ctl, int32_t index)
{
    Variant which(index);
    ComPtr<IDispatch> d;
    EXPECT_EQ(ctl.get_Track(which, d.put()), S_OK);
    ComPtr<ITrack3> t;
    if (d)
        d->QueryInterface(ITrack3::iid, t.putVoid());
    return t;
}

int count(const QImage& img, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == colour ? 1 : 0;
    return n;
}

class ChartWindowPaint : public test::QtTest {};

TEST_F(ChartWindowPaint, FourTracksWithGridAndCursors)
{
    ComPtr<IZuGraphCtl3> ctl = createInstance<IZuGraphCtl3>("ZuGraph3.ZuGraphCtl3");
    ASSERT_TRUE(ctl);
    std::string error;
    auto hosted = HostedControl::host(ctl.get(), 800, 600, &error);
    ASSERT_TRUE(hosted) << error;
    hosted->setTitle("Chart: four tracks");

    const int n = 4000;
    for (const char16_t* name : {u"Speed", u"Torque", u"Current", u"Position"}) {
        Bstr b(name);
        ASSERT_EQ(ctl->AddTrack(b.get()), S_OK);
    }
    ctl->put_DimBuffer(n);
    std::vector<double> times(n), values(n);
    for (int i = 0; i < n; ++i)
        times[size_t(i)] = i * 10.0;
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < n; ++i)
            values[size_t(i)] = k == 1 ? ((i / 500) % 2 ? 1.0 : -1.0) : std::sin(i * 0.003 * (k + 1)) * (k + 1);
        ComPtr<ITrack3> t = track(*ctl, k);
        ASSERT_TRUE(t);
        if (k == 1)
            t->put_DigitalView(1);
        else
            t->put_DigitalView(0);
        ASSERT_EQ(t->AddSamples(n, values.data(), times.data()), S_OK);
    }
    ctl->AutoArrange();
    ctl->put_Grid(1);
    ctl->put_MeasureBar(1);
    ctl->put_TriggerPos(20000.0f);
    hosted->pump(100);

    QImage shot = hosted->controlWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(800, 600));
    // Graph (30, 10, 770, 485): white inside, the cursor markers in the top margin.
    EXPECT_GT(count(shot, qRgb(255, 255, 255)), 100000);
    EXPECT_EQ(shot.pixel(30, 3), qRgb(0, 0, 255));   // blue marker over the left edge
    EXPECT_EQ(shot.pixel(769, 3), qRgb(255, 0, 0));  // red marker over the right edge
    for (QRgb c : {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(0, 255, 0)})
        EXPECT_GT(count(shot, c), 300) << std::hex << c;
    EXPECT_GT(count(shot, qRgb(192, 192, 192)), 1000); // the dotted grid

    const auto dir = std::filesystem::path(KYM_SCREENSHOT_DIR);
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(hosted->screenshot((dir / "chart-four-tracks.png").string(), &error)) << error;
    hosted.reset();
}

} // namespace
} // namespace kym
