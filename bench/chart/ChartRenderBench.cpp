// Full repaint of 8 tracks x 65535 samples into a 1200 x 800 image: the decimated curves
// (first, lowest, highest, last point per pixel column) against every segment, on the
// software canvas and on a QImage through QPainter, and as the window paints, in one run.
#include "chart/ChartRender.h"

#include "platform/qt/QtCanvas.h"
#include "platform/ui/RasterCanvas.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kTracks = 8;
constexpr int kSamples = 65535;
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

kym::ChartModel& chart()
{
    static kym::ChartModel* model = [] {
        auto* m = new kym::ChartModel;
        m->createCollection();
        for (int k = 0; k < kTracks; ++k)
            m->addTrack(u"Track");
        m->putDimBuffer(kSamples);
        std::mt19937 random(3);
        std::vector<double> times(kSamples), values(kSamples);
        for (int i = 0; i < kSamples; ++i)
            times[size_t(i)] = i * 25.0;
        for (int k = 0; k < kTracks; ++k) {
            for (int i = 0; i < kSamples; ++i)
                values[size_t(i)] = std::sin(i * 0.0005 * (k + 1)) * 1000.0 +
                                    std::uniform_real_distribution<double>(-40.0, 40.0)(random);
            m->track(k)->addSamples(kSamples, values.data(), times.data());
        }
        m->autoArrange();
        m->resize(kWidth, kHeight);
        return m;
    }();
    return *model;
}

template <class CanvasT>
void Repaint(benchmark::State& state)
{
    kym::ChartModel& m = chart();
    kym::ChartPaint paint = kym::ChartRender::windowPaint(m);
    paint.decimate = state.range(0) != 0;
    paint.offscreen = false; // the image is the off-screen surface
    paint.slider = {};       // and has no slider to keep out

    CanvasT canvas(kWidth, kHeight);
    for (auto _ : state) {
        kym::ChartRender::paint(canvas, m, paint);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTracks * kSamples);
    state.SetLabel(paint.decimate ? "decimated" : "every segment");
}
BENCHMARK_TEMPLATE(Repaint, kym::RasterCanvas)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Repaint, kym::QtImageCanvas)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// As the window paints: composed in an off-screen image, copied once, the slider kept out.
void WindowPaint(benchmark::State& state)
{
    kym::ChartModel& m = chart();
    kym::ChartPaint paint = kym::ChartRender::windowPaint(m);
    paint.decimate = state.range(0) != 0;
    kym::QtImageCanvas window(kWidth, kHeight);
    for (auto _ : state) {
        kym::ChartRender::paint(window, m, paint);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTracks * kSamples);
    state.SetLabel(paint.decimate ? "decimated" : "every segment");
}
BENCHMARK(WindowPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Text on a QImage needs the application's fonts; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
