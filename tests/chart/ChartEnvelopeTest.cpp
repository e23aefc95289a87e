// The min/max pyramid beside a track's ring, and the curves drawn from it: every block must
// summarise exactly the slots under it however the ring was filled, and the curve drawn
// with whole blocks standing in for their samples must cover exactly the pixels of the
// curve drawn segment by segment, at every zoom and position of the view.
#include "ChartPaintFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace kym {
namespace {

using test::PaintedChart;

// Every block of every level against the slots it covers.
void expectEnvelopeMatchesRing(Track3& t, const char* what)
{
    const TrackEnvelope* e = t.envelope();
    ASSERT_NE(e, nullptr) << what;
    const int32_t dim = t.dimBuffer();
    ASSERT_GE(e->levels(), 1) << what;
    int mismatches = 0;
    for (int level = 0; level < e->levels(); ++level) {
        const int32_t size = TrackEnvelope::blockSize(level);
        for (int32_t b = 0; int64_t(b) * size < dim; ++b) {
            const int32_t s = b * size, end = std::min(dim, s + size);
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            uint8_t flags = 0;
            for (int32_t i = s; i < end; ++i) {
                double v = t.valueAt(i);
                if (std::isnan(v)) {
                    flags |= TrackEnvelope::kHasNaN;
                    continue;
                }
                if (v == kGapValue)
                    flags |= TrackEnvelope::kHasGap;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            for (int32_t i = s + 1; i < end; ++i)
                if (t.timeAt(i) < t.timeAt(i - 1))
                    flags |= TrackEnvelope::kUnordered;
            const TrackEnvelope::Block& k = e->block(level, b);
            bool same = k.min == lo && k.max == hi && k.flags == flags && k.firstTime == t.timeAt(s) &&
                        std::memcmp(&k.last, &t.values()[end - 1], sizeof(double)) == 0;
            if (!same && mismatches++ == 0)
                ADD_FAILURE() << what << ": level " << level << " block " << b;
        }
    }
    // The top level is one block over the whole ring.
    EXPECT_GE(int64_t(TrackEnvelope::blockSize(e->levels() - 1)), dim) << what;
}

TEST(TrackEnvelope, FollowsTheRingThroughWrapResetAndNewSizes)
{
    std::mt19937 random(11);
    Track3 t;
    t.putDimBuffer(1000); // not a power of two: the last block of each level is cut short
    expectEnvelopeMatchesRing(t, "new track");
    int64_t n = 0;
    auto add = [&](int count) {
        std::vector<double> v(static_cast<size_t>(count)), tm(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i, ++n) {
            int k = int(random() % 50);
            v[size_t(i)] = k == 0 ? kGapValue : k == 1 ? std::nan("") : std::sin(double(n) * 0.1) * 7 + k;
            tm[size_t(i)] = double(n) - (k == 2 ? 5 : 0); // now and then a time out of order
        }
        t.addSamples(count, v.data(), tm.data());
    };
    add(1);
    expectEnvelopeMatchesRing(t, "one sample");
    add(700);
    expectEnvelopeMatchesRing(t, "part filled");
    add(299);
    expectEnvelopeMatchesRing(t, "exactly full");
    add(1);
    expectEnvelopeMatchesRing(t, "one more: wrapped");
    for (int i = 0; i < 40; ++i)
        add(int(random() % 90) + 1);
    expectEnvelopeMatchesRing(t, "many small adds across the wrap");
    add(2500); // more than the ring in one call
    expectEnvelopeMatchesRing(t, "more than the ring");
    t.reset();
    expectEnvelopeMatchesRing(t, "reset");
    add(333);
    t.putDimBuffer(4096);
    expectEnvelopeMatchesRing(t, "new size");
    add(5000);
    expectEnvelopeMatchesRing(t, "new size, wrapped");
    t.putDimBuffer(1);
    add(3);
    expectEnvelopeMatchesRing(t, "one slot");
}

TEST(TrackEnvelope, CostsLittleBesideTheSamples)
{
    Track3 t;
    t.putDimBuffer(1000000);
    ASSERT_NE(t.envelope(), nullptr);
    const double samples = 1000000.0 * 2 * sizeof(double);
    EXPECT_LT(double(t.envelope()->bytes()), 0.15 * samples);
}

struct Case {
    const char* name;
    int samples;
    std::function<double(int, std::mt19937&)> value;
    int digital = 0;
    int dimBuffer = 0; // a ring smaller than the samples: wrapped
    bool trigger = false;
    int timeStep = 1;  // 0: times that sometimes run backwards
    double (*time)(int) = nullptr; // in place of timeStep
};

// Bursts of 500 samples a time unit apart, 3000 units between them: columns of all widths
// follow one another, so one column's width says little of the next one's.
double bursts(int i)
{
    return double(i / 500) * 3500 + i % 500;
}

// Times that run back once, where only the blocks over both halves of a large block see
// it: by two units, so both sides can share a column, and by many columns.
double backBy2(int i)
{
    return i < 32768 ? i : i - 2;
}

double backBy700(int i)
{
    return i < 40960 ? i : i - 700;
}

// One time far in the past, its neighbours on both sides in order: only the blocks over
// both halves of the largest block see it.
double glitch(int i)
{
    return i == 32768 ? 0 : i;
}

double noise(int, std::mt19937& r)
{
    return std::uniform_real_distribution<double>(-1.0, 1.0)(r);
}

// Flat, with single-sample spikes up and down.
double spikes(int i, std::mt19937& r)
{
    int k = int(r() % 1301);
    if (k == 0)
        return 50.0;
    if (k == 1)
        return -50.0;
    return (i / 3000) % 2 ? 0.2 : 0.0;
}

double steps(int i, std::mt19937&)
{
    return double((i / 7777) % 5) * 3.0;
}

// Lines that end (drawn from the newest sample back) on an extreme just after a gap, of
// lengths from under a column to many columns, the extreme reached there first or touched
// a few samples later: the last pixel of a line is where the pyramid must look into its
// blocks.
double plateaus(int i, std::mt19937& r)
{
    const int cycle = i / 2113, k = i % 2113;
    const int length = 33 + (cycle * 7) % 60 + (cycle % 5 == 0 ? 400 : 0);
    const double extreme = cycle % 2 ? -5.0 : 5.0;
    if (k < 13)
        return kGapValue;
    if (k < 13 + length)
        return extreme;
    if (cycle % 3 != 0 && k == 13 + length + 1 + (cycle * 5) % 40)
        return extreme;
    return noise(i, r);
}

double nans(int i, std::mt19937& r)
{
    return r() % 997 == 0 ? std::nan("") : std::sin(i * 0.001) * 4 + noise(i, r) * 0.1;
}

double gappy(int i, std::mt19937& r)
{
    if (r() % 3001 == 0 || (i >= 34000 && i < 37000))
        return kGapValue;
    return noise(i, r) * ((i / 1200) % 3 + 1);
}

const Case kCases[] = {
    {"noise", 60000, noise},
    {"noise, digital", 60000, noise, 1},
    {"spikes", 60000, spikes},
    {"spikes, digital", 60000, spikes, 1},
    {"steps", 60000, steps},
    {"plateaus before gaps", 60000, plateaus},
    {"plateaus before gaps, digital", 60000, plateaus, 1},
    {"NaN samples", 40000, nans},
    {"gaps", 60000, gappy},
    {"wrapped ring", 70000, spikes, 0, 50021},
    {"wrapped ring, digital", 70000, plateaus, 1, 32768},
    {"trigger sample in view", 60000, noise, 0, 0, true},
    {"times out of order", 40000, noise, 0, 0, false, 0},
    {"bursts", 60000, noise, 0, 0, false, 1, bursts},
    {"bursts, digital", 60000, spikes, 1, 0, false, 1, bursts},
    {"times back by 2 once", 70000, noise, 0, 0, false, 1, backBy2},
    {"times back by 700 once", 70000, spikes, 0, 0, false, 1, backBy700},
    {"times back once, wrapped", 90000, noise, 0, 65536, false, 1, backBy2},
    {"one time far back", 60000, noise, 0, 0, false, 1, glitch},
    {"one time far back, digital", 60000, plateaus, 1, 0, false, 1, glitch},
};

// Views of all the samples, of parts of them and of a few, at the newest sample and
// further back in the ring; several put 8 to 100 samples on a column, where a column holds
// only a few blocks of the lowest level and its edges cut through the others.
struct View {
    double range; // of the total time
    double back;  // StartViewIndex this far back from the newest sample, of the ring
};
const View kViews[] = {{1.0, 0.0},   {1.7, 0.0},   {3.3, 0.1},     {0.31, 0.0},  {0.31, 0.45},
                       {0.047, 0.2}, {0.0021, 0.61}, {1.0, 0.5},   {0.15, 0.3},  {0.19, 0.0},
                       {0.27, 0.77}, {0.45, 0.12},   {0.63, 0.0},  {0.83, 0.33}, {1.37, 0.0}};

TEST(ChartEnvelope, SamePixelsAsEverySegmentAtEveryZoom)
{
    for (const Case& k : kCases) {
        std::mt19937 random(5);
        PaintedChart c(1060, 460);
        c.model.putMeasureBar(0);
        c.model.putTriggerBar(k.trigger ? 1 : 0);
        c.model.putViewTrackMarkers(0);
        c.model.putGrid(0);
        std::vector<double> times(size_t(k.samples)), values(size_t(k.samples));
        for (int i = 0; i < k.samples; ++i) {
            times[size_t(i)] = k.time       ? k.time(i)
                               : k.timeStep ? double(i) * k.timeStep + (i % 13 == 0 ? 0.5 : 0)
                                            : double(i) - (i % 101 == 50 ? 3 : 0);
            values[size_t(i)] = k.value(i, random);
        }
        const int dim = k.dimBuffer ? k.dimBuffer : k.samples;
        Track3& t = c.add({});
        c.setDimBuffer(dim);
        t.putDigitalView(k.digital);
        // In pieces, so the pyramid catches up several times on the way.
        for (int from = 0; from < k.samples; from += 9999) {
            int n = std::min(9999, k.samples - from);
            t.addSamples(n, values.data() + from, times.data() + from);
            if (from == 0)
                c.paintDirect();
        }
        t.setRange(-8, 8); // gaps would stretch the window to the largest 4-byte real
        if (k.trigger)
            c.model.putTriggerPos(float(times[size_t(k.samples - k.samples / 3)]));
        long long blocks = 0;
        for (const View& v : kViews) {
            c.model.putViewRange(t.totalTime() * v.range);
            c.model.putStartViewIndex(dim - int(dim * v.back));
            ChartPaint p;
            p.offscreen = false;
            p.decimate = false;
            auto every = c.paint(p);
            const ChartPaintResult everyResult = c.lastResult;
            p.decimate = true;
            auto drawn = c.paint(p);
            blocks += c.lastResult.blocksRead;

            const Bitmap& a = every->bitmap();
            const Bitmap& b = drawn->bitmap();
            int differing = 0;
            Point first{-1, -1};
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y) && differing++ == 0)
                        first = {x, y};
            EXPECT_EQ(differing, 0) << k.name << ", view " << v.range << " back " << v.back << ": first at ("
                                    << first.x << ", " << first.y << ")";
            EXPECT_EQ(c.lastResult.trigger, everyResult.trigger) << k.name;
            EXPECT_EQ(c.lastResult.triggerDistance, everyResult.triggerDistance) << k.name;
            EXPECT_GT(test::countColour(*every, {0, 0, a.width(), a.height()}, t.color()), 150) << k.name << ", view " << v.range << " back " << v.back;
        }
        // Out-of-order times keep every block they touch out of use; the others use blocks.
        if (k.timeStep) {
            EXPECT_GT(blocks, 100) << k.name;
        }
    }
}

TEST(ChartEnvelope, ZoomedOutRepaintReadsAFewValuesPerColumn)
{
    PaintedChart c(1060, 460);
    const int n = 1 << 20;
    std::vector<double> times(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    std::mt19937 random(2);
    for (int i = 0; i < n; ++i) {
        times[size_t(i)] = i;
        values[size_t(i)] = noise(i, random);
    }
    Track3& t = c.add({});
    c.setDimBuffer(n);
    t.addSamples(n, values.data(), times.data());
    c.model.putViewRange(t.totalTime());
    c.paintDirect();
    const int columns = c.plot().width();
    EXPECT_LT(c.lastResult.samplesRead + c.lastResult.blocksRead, 80LL * columns);
    EXPECT_GT(c.lastResult.blocksRead, columns);
}

} // namespace
} // namespace kym

namespace kym {
namespace {

// Putting Min rescans the ring; read from the pyramid it must give what the scan gives,
// which takes a NaN or the unset value by their place in the ring.
TEST(TrackEnvelope, RescanGivesTheScansExtremes)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        std::vector<double> head; // then 90 samples of a ramp
    };
    const Row rows[] = {
        {"plain", {}},
        {"gap and infinities", {kGapValue, -inf}},
        {"NaN first", {nan}},
        {"NaN later", {1, nan}},
        {"the unset value", {kUnset}},
        {"unset then more", {kUnset, inf}},
        {"infinity", {inf}},
    };
    for (const Row& r : rows) {
        std::vector<double> v = r.head, tm;
        for (int i = 0; i < 90; ++i)
            v.push_back(5 + std::sin(i * 0.3) * i * 0.01);
        for (size_t i = 0; i < v.size(); ++i)
            tm.push_back(double(i));
        // The ring is marked wrapped before it is full, so the rescan also meets the zeros
        // of the slots never written: the scan's own rules over the samples, then the ring.
        std::vector<double> ring = v;
        ring.resize(v.size() + 37, 0.0);
        double lo = kUnset, hi = kUnset;
        for (int pass = 0; pass < 2; ++pass)
            for (double x : pass == 0 ? v : ring) {
                if (x < lo || lo == kUnset)
                    lo = x;
                if (x > hi || hi == kUnset)
                    hi = x;
            }
        Track3 t;
        t.putDimBuffer(int32_t(ring.size()));
        t.addSamples(int32_t(v.size()), v.data(), tm.data());
        t.setWrapped(true);
        t.putMin(-1);
        auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        EXPECT_TRUE(same(t.minValue(), lo)) << r.name << ": " << t.minValue() << " for " << lo;
        EXPECT_TRUE(same(t.maxValue(), hi)) << r.name << ": " << t.maxValue() << " for " << hi;
    }
}

} // namespace
} // namespace kym

namespace kym {
namespace {

// The searches by time as plain scans, to hold the ones that step over blocks against.
double scanSampleFromTime(const Track3& tr, double t)
{
    const int32_t w = tr.writeIndex(), dim = tr.dimBuffer();
    int32_t found = -1, next = -1;
    for (int32_t i = w; i >= 0 && found < 0; --i)
        if (tr.timeAt(i) <= t) {
            found = i;
            next = i == w ? i : i + 1;
        }
    for (int32_t i = dim - 1; tr.wrapped() && found < 0 && i > w; --i)
        if (tr.timeAt(i) <= t) {
            found = i;
            next = i == dim - 1 ? i : i + 1;
        }
    if (found < 0)
        return 0.0;
    double vi = tr.valueAt(found), vn = tr.valueAt(next), ti = tr.timeAt(found), tn = tr.timeAt(next);
    return vn != vi && (tn - ti) * 0.5 <= t - ti ? vn : vi;
}

double scanNearestSampleTime(const Track3& tr, double t)
{
    int32_t last = tr.ringSpan() - 1, i = 0;
    bool seen = false;
    for (; i < last; ++i) {
        if (tr.timeAt(i) <= t)
            seen = true;
        if (seen && tr.timeAt(i) >= t)
            break;
    }
    if (!seen && tr.timeAt(i) > t)
        return tr.timeAt(0);
    double a = tr.timeAt(std::max(i - 1, int32_t(0))), b = tr.timeAt(i);
    return a + (b - a) * 0.5 > t ? a : b;
}

TEST(TrackEnvelope, SearchesByTimeFindWhatAScanFinds)
{
    struct Row {
        const char* name;
        int dim, samples;
        int disorder; // every so many samples a time steps back (0: never)
        int repeat;   // times repeat in runs of this length
    };
    const Row rows[] = {
        {"in order", 5000, 4000, 0, 1},
        {"wrapped", 3000, 7777, 0, 1},
        {"repeated times", 4096, 4096, 0, 40},
        {"now and then back", 5000, 5000, 333, 1},
        {"wrapped, back", 2048, 5000, 97, 3},
    };
    std::mt19937 random(9);
    for (const Row& r : rows) {
        Track3 t;
        t.putDimBuffer(r.dim);
        std::vector<double> v, tm;
        for (int i = 0; i < r.samples; ++i) {
            v.push_back(double(random() % 5));
            tm.push_back(double(i / r.repeat) * 10 - (r.disorder && i % r.disorder == 0 ? 500 : 0));
        }
        t.addSamples(int32_t(v.size()), v.data(), tm.data());
        const double last = tm.back();
        for (int k = 0; k < 300; ++k) {
            // At sample times (the last of a block among them), between them, before the
            // first and after the last.
            double q = k % 3 == 0 ? tm[size_t((k / 3 % 2 ? 31 + 32 * (random() % 100) : random()) % tm.size())]
                                  : double(int(random() % uint32_t(last + 400)) - 200) + 0.5;
            EXPECT_EQ(t.sampleFromTime(q), scanSampleFromTime(t, q)) << r.name << " at " << q;
            EXPECT_EQ(t.nearestSampleTime(q), scanNearestSampleTime(t, q)) << r.name << " at " << q;
        }
    }
}

} // namespace
} // namespace kym
