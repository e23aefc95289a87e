// Many samples per pixel column: the decimated curve (first, lowest, highest and last point
// of each column) must cover exactly the pixels of the curve drawn segment by segment.
#include "ChartPaintFixture.h"

#include <cmath>
#include <functional>
#include <random>

namespace kym {
namespace {

using test::PaintedChart;

struct Case {
    const char* name;
    int samples;
    std::function<double(int, std::mt19937&)> value;
    int digital = 0;
    bool points = false;
    bool printing = false;
    int dimBuffer = 0;     // a ring smaller than the samples: wrapped
    double viewRange = 0;  // 0: all samples
};

double noise(int, std::mt19937& r)
{
    return std::uniform_real_distribution<double>(-1.0, 1.0)(r);
}

// Mostly flat, with single-sample spikes up and down and runs that end on an extreme.
double spikes(int i, std::mt19937& r)
{
    int k = int(r() % 97);
    if (k == 0)
        return 50.0;
    if (k == 1)
        return -50.0;
    return (i / 300) % 2 ? 0.2 : 0.0;
}

double steps(int i, std::mt19937&)
{
    return double((i / 777) % 5) * 3.0 - (i % 1000 == 999 ? 8.0 : 0.0);
}

// Gaps alone, in short runs and just before and after extremes.
double gappy(int i, std::mt19937& r)
{
    if (r() % 7 == 0 || (i / 50) % 9 == 0)
        return kGapValue;
    return noise(i, r) * ((i / 120) % 3 + 1);
}

// Sparse and dense in one view: few samples per column on the left, many on the right.
double mixed(int i, std::mt19937& r)
{
    return std::sin(i * 0.05) * 10.0 + noise(i, r);
}

const Case kCases[] = {
    {"noise", 65535, noise},
    {"noise, digital", 65535, noise, 1},
    {"spikes", 65535, spikes},
    {"spikes, digital", 65535, spikes, 1},
    {"steps", 65535, steps},
    {"steps, digital", 65535, steps, 1},
    {"gaps", 40000, gappy},
    {"gaps, digital", 40000, gappy, 1},
    {"points", 20000, noise, 0, true},
    {"printing pen", 20000, spikes, 0, false, true},
    {"wrapped ring", 30000, mixed, 0, false, false, 12345},
    {"part of the view", 65535, mixed, 0, false, false, 0, 9000},
    {"few per column", 3000, noise},
};

TEST(ChartDecimation, SamePixelsAsEverySegment)
{
    for (const Case& k : kCases) {
        std::mt19937 random(7);
        PaintedChart c(1060, 460);
        c.model.putMeasureBar(0);
        c.model.putTriggerBar(0);
        c.model.putViewTrackMarkers(0);
        c.model.putGrid(0);
        c.model.putViewAcquisitions(k.points ? 1 : 0);
        std::vector<double> times(size_t(k.samples)), values(size_t(k.samples));
        for (int i = 0; i < k.samples; ++i) {
            // Times with uneven steps put a varying number of samples on each column.
            times[size_t(i)] = double(i) * 3 + (i % 11 == 0 ? 1 : 0);
            values[size_t(i)] = k.value(i, random);
        }
        Track3& t = c.add({});
        c.setDimBuffer(k.dimBuffer ? k.dimBuffer : k.samples);
        t.putDigitalView(k.digital);
        t.addSamples(k.samples, values.data(), times.data());
        c.model.putViewRange(k.viewRange ? k.viewRange : t.totalTime());

        ChartPaint p;
        p.offscreen = false;
        p.printing = k.printing;
        p.decimate = false;
        auto every = c.paint(p);
        p.decimate = true;
        auto decimated = c.paint(p);

        const Bitmap& a = every->bitmap();
        const Bitmap& b = decimated->bitmap();
        int differing = 0;
        Point first{-1, -1};
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y) && differing++ == 0)
                    first = {x, y};
        EXPECT_EQ(differing, 0) << k.name << ": first at (" << first.x << ", " << first.y << ")";
        // The test means something only if the curve is there and decimation did work.
        EXPECT_GT(test::countColour(*every, {0, 0, a.width(), a.height()}, t.color()), 500) << k.name;
        if (k.samples >= 20000 && !k.viewRange) {
            EXPECT_LT(decimated->calls(CanvasOp::LineTo).size() * 3, every->calls(CanvasOp::LineTo).size()) << k.name;
        }
    }
}

} // namespace
} // namespace kym
