// Full repaint of 8 tracks x 65535 and x 1,000,000 samples into a 1200 x 800 image: the
// curves from the min/max pyramid, decimated from the samples alone (first, lowest,
// highest, last point per pixel column) and every segment, on the software canvas and on a
// QImage through QPainter; as the window paints, and repaints when nothing has changed;
// and a zoom and a pan step, in one run.
// The counters give the samples and blocks a repaint reads, and the pyramid's memory
// beside the samples'.
#include "chart/ChartRender.h"

#include "platform/qt/QtCanvas.h"
#include "platform/ui/RasterCanvas.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kTracks = 8;
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

kym::ChartModel& chart(int samples)
{
    static std::map<int, kym::ChartModel*> models;
    kym::ChartModel*& model = models[samples];
    if (model)
        return *model;
    auto* m = new kym::ChartModel;
    m->createCollection();
    for (int k = 0; k < kTracks; ++k)
        m->addTrack(u"Track");
    m->putDimBuffer(samples);
    std::mt19937 random(3);
    std::vector<double> times(static_cast<size_t>(samples)), values(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        times[size_t(i)] = i * 25.0;
    // The same curves at every size, sampled more densely: the picture, and so the pixels
    // to draw, stay those of 65,535 samples.
    const double phase = 65535.0 / samples;
    for (int k = 0; k < kTracks; ++k) {
        for (int i = 0; i < samples; ++i)
            values[size_t(i)] = std::sin(i * phase * 0.0005 * (k + 1)) * 1000.0 +
                                std::uniform_real_distribution<double>(-40.0, 40.0)(random);
        m->track(k)->addSamples(samples, values.data(), times.data());
    }
    m->autoArrange();
    m->resize(kWidth, kHeight);
    model = m;
    return *m;
}

// Which curves: 2 from the pyramid, 1 decimated from the samples, 0 every segment.
void setCurves(kym::ChartPaint& paint, int64_t mode)
{
    paint.decimate = mode != 0;
    paint.envelope = mode == 2;
}

const char* curvesLabel(int64_t mode)
{
    return mode == 2 ? "pyramid" : mode == 1 ? "decimated" : "every segment";
}

void countReads(benchmark::State& state, const kym::ChartPaintResult& r, kym::ChartModel& m)
{
    state.counters["samples_read"] = double(r.samplesRead);
    state.counters["blocks_read"] = double(r.blocksRead);
    size_t pyramid = 0;
    for (int k = 0; k < m.tracksNo(); ++k)
        if (const kym::TrackEnvelope* e = m.track(k)->envelope())
            pyramid += e->bytes();
    const double samples = double(m.tracksNo()) * m.dimBuffer() * 2 * sizeof(double);
    state.counters["pyramid_percent"] = 100.0 * double(pyramid) / samples;
}

template <class CanvasT>
void Repaint(benchmark::State& state)
{
    kym::ChartModel& m = chart(int(state.range(1)));
    kym::ChartPaint paint = kym::ChartRender::windowPaint(m);
    setCurves(paint, state.range(0));
    paint.offscreen = false; // the image is the off-screen surface
    paint.slider = {};       // and has no slider to keep out

    CanvasT canvas(kWidth, kHeight);
    kym::ChartPaintResult r;
    for (auto _ : state) {
        r = kym::ChartRender::paint(canvas, m, paint);
        benchmark::ClobberMemory();
    }
    countReads(state, r, m);
    state.SetLabel(curvesLabel(state.range(0)));
}
BENCHMARK_TEMPLATE(Repaint, kym::RasterCanvas)
    ->ArgsProduct({{2, 1, 0}, {65535, 1000000}})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Repaint, kym::QtImageCanvas)
    ->ArgsProduct({{2, 1, 0}, {65535, 1000000}})->Unit(benchmark::kMillisecond);

// As the window paints: composed in an off-screen image, copied once, the slider kept out.
void WindowPaint(benchmark::State& state)
{
    kym::ChartModel& m = chart(int(state.range(1)));
    kym::ChartPaint paint = kym::ChartRender::windowPaint(m);
    setCurves(paint, state.range(0));
    kym::QtImageCanvas window(kWidth, kHeight);
    kym::ChartPaintResult r;
    for (auto _ : state) {
        r = kym::ChartRender::paint(window, m, paint);
        benchmark::ClobberMemory();
    }
    countReads(state, r, m);
    state.SetLabel(curvesLabel(state.range(0)));
}
BENCHMARK(WindowPaint)->ArgsProduct({{2, 1}, {65535, 1000000}})->Unit(benchmark::kMillisecond);

// As the window repaints a chart nothing has changed in: its kept frame, copied again
// once the key of everything it was drawn from is found the same.
void WindowRepaintUnchanged(benchmark::State& state)
{
    kym::ChartModel& m = chart(int(state.range(0)));
    kym::ChartPaint paint = kym::ChartRender::windowPaint(m);
    kym::QtImageCanvas window(kWidth, kHeight);
    kym::ChartFrameCache frames;
    kym::ChartPaintResult r = kym::ChartRender::paint(window, m, paint, frames);
    for (auto _ : state) {
        r = kym::ChartRender::paint(window, m, paint, frames);
        benchmark::ClobberMemory();
    }
    state.counters["from_cache"] = r.fromCache ? 1 : 0;
}
BENCHMARK(WindowRepaintUnchanged)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A zoom step (the view range in and out by a tenth, in turn) or a pan step (the view a
// fortieth of the ring back and forth), each followed by the window's repaint.
void ViewStep(benchmark::State& state)
{
    kym::ChartModel& m = chart(int(state.range(1)));
    const bool zoom = state.range(0) == 0;
    const double range = m.viewRange();
    const int32_t start = m.startViewIndex();
    kym::ChartPaint paint = kym::ChartRender::windowPaint(m);
    kym::QtImageCanvas window(kWidth, kHeight);
    kym::ChartPaintResult r;
    bool in = true;
    for (auto _ : state) {
        if (zoom)
            m.putViewRange(in ? range * 0.9 : range);
        else
            m.putStartViewIndex(in ? start - m.dimBuffer() / 40 : start);
        in = !in;
        r = kym::ChartRender::paint(window, m, paint);
        benchmark::ClobberMemory();
    }
    m.putViewRange(range);
    m.putStartViewIndex(start);
    countReads(state, r, m);
    state.SetLabel(zoom ? "zoom" : "pan");
}
BENCHMARK(ViewStep)->ArgsProduct({{0, 1}, {65535, 1000000}})->Unit(benchmark::kMillisecond);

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
