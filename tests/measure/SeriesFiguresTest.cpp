// The figures of a series against closed forms: whole periods of a sine and a square, a
// ramp, a constant, one sample, gaps, and ranges that cut the series.
#include "measure/SeriesFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace kym {
namespace {

struct Series {
    std::vector<double> t;
    std::vector<double> v;
    SeriesView view() const { return SeriesView(t, v); }
};

// n samples dt apart from time 0.
Series sampled(int n, double dt, const std::function<double(int)>& value)
{
    Series s;
    for (int i = 0; i < n; ++i) {
        s.t.push_back(i * dt);
        s.v.push_back(value(i));
    }
    return s;
}

struct Expected {
    std::size_t samples;
    std::optional<double> min, max, mean, rms, atFrom, atTo, frequency;
};

struct Case {
    std::string name;
    Series series;
    double from;
    double to;
    Expected want;
};

constexpr double kPi = std::numbers::pi;
constexpr double kNone = std::nan("");

std::vector<Case> cases()
{
    std::vector<Case> c;
    // 5 periods of 40 samples, 3 V around 1 V: peaks on samples, whole periods.
    c.push_back({"sine", sampled(200, 0.5, [](int i) { return 1.0 + 3.0 * std::sin(2 * kPi * i / 40); }), 0, 99.5,
                 {200, -2.0, 4.0, 1.0, std::sqrt(1.0 + 4.5), 1.0, 1.0 + 3.0 * std::sin(2 * kPi * 199 / 40), 1.0 / 20}});
    // Low half first: a rising edge every period, crossing the mean halfway between samples.
    c.push_back({"square", sampled(100, 1.0, [](int i) { return i % 10 < 5 ? -1.0 : 1.0; }), 0, 99,
                 {100, -1.0, 1.0, 0.0, 1.0, -1.0, 1.0, 0.1}});
    // Cursors on two rising crossings three periods apart: the rising edge at either end is
    // not seen whole, the falling edges between them still span two periods.
    c.push_back({"sine between crossings", sampled(200, 0.5, [](int i) { return std::sin(2 * kPi * i / 40); }), 20, 80,
                 {121, -1.0, 1.0, kNone, kNone, kNone, kNone, 1.0 / 20}});
    // A ramp crosses its mean once: no frequency.
    c.push_back({"ramp", sampled(11, 1.0, [](int i) { return 2.0 * i; }), 0, 10,
                 {11, 0.0, 20.0, 10.0, std::sqrt(4.0 * 385 / 11), 0.0, 20.0, std::nullopt}});
    c.push_back({"constant", sampled(50, 1.0, [](int) { return -0.1; }), 0, 49,
                 {50, -0.1, -0.1, -0.1, 0.1, -0.1, -0.1, std::nullopt}});
    c.push_back({"single sample", sampled(1, 1.0, [](int) { return 7.5; }), -1, 1,
                 {1, 7.5, 7.5, 7.5, 7.5, 7.5, 7.5, std::nullopt}});
    c.push_back({"nothing in the range", sampled(10, 1.0, [](int i) { return double(i); }), 20, 30,
                 {0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
    // Between cursors: both ends included; a cursor between samples starts at the next one.
    c.push_back({"ramp between cursors", sampled(11, 1.0, [](int i) { return 2.0 * i; }), 7.5, 3,
                 {5, 6.0, 14.0, 10.0, std::sqrt((36.0 + 64 + 100 + 144 + 196) / 5), 6.0, 14.0, std::nullopt}});
    // Three and a half periods of the square between cursors: three rising edges, two
    // whole periods between them.
    c.push_back({"square between cursors", sampled(100, 1.0, [](int i) { return i % 10 < 5 ? -1.0 : 1.0; }), 20, 54,
                 {35, -1.0, 1.0, -1.0 / 7, 1.0, -1.0, -1.0, 0.1}});
    // Two rising edges are one period, fewer than two: empty.
    c.push_back({"square, one period", sampled(100, 1.0, [](int i) { return i % 10 < 5 ? -1.0 : 1.0; }), 0, 19,
                 {20, -1.0, 1.0, 0.0, 1.0, -1.0, 1.0, std::nullopt}});
    // Noise of ±0.1 V at every mean crossing of a 1 V sine stays inside the band.
    c.push_back({"noisy sine", sampled(400, 1.0, [](int i) {
                     double v = std::sin(2 * kPi * i / 100);
                     return std::abs(v) < 0.2 ? v + (i % 2 ? 0.1 : -0.1) : v;
                 }),
                 0, 399, {400, kNone, kNone, kNone, kNone, kNone, kNone, 0.01}});
    return c;
}

void expectFigure(const char* what, const std::optional<double>& got, const std::optional<double>& want)
{
    if (want && std::isnan(*want))
        return; // not asked in this case
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) {
        EXPECT_NEAR(*got, *want, 1e-9 * std::max(1.0, std::abs(*want))) << what;
    }
}

TEST(SeriesFigures, TableOfSeriesMatchesClosedForms)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        SeriesFigures f = measureSeries(c.series.view(), c.from, c.to);
        EXPECT_EQ(f.samples, c.want.samples);
        expectFigure("min", f.min, c.want.min);
        expectFigure("max", f.max, c.want.max);
        expectFigure("mean", f.mean, c.want.mean);
        expectFigure("rms", f.rms, c.want.rms);
        expectFigure("atFrom", f.atFrom, c.want.atFrom);
        expectFigure("atTo", f.atTo, c.want.atTo);
        expectFigure("frequency", f.frequency, c.want.frequency);
        if (c.want.min && c.want.max && !std::isnan(*c.want.min)) {
            expectFigure("peakToPeak", f.peakToPeak, *c.want.max - *c.want.min);
        }
        if (c.want.atFrom && c.want.atTo && !std::isnan(*c.want.atFrom)) {
            expectFigure("delta", f.delta, *c.want.atTo - *c.want.atFrom);
        }
        if (!c.want.min) {
            EXPECT_FALSE(f.peakToPeak || f.delta);
        }
    }
}

TEST(SeriesFigures, GapsAreLeftOutAndBreakThePeriods)
{
    // Six periods of a square; the gap swallows the rising edge at 30 and the samples 28..32.
    Series s = sampled(60, 1.0, [](int i) { return i % 10 < 5 ? -1.0 : 1.0; });
    for (int i = 28; i <= 32; ++i)
        s.v[size_t(i)] = kSeriesGap;
    s.v[0] = kSeriesGap;
    SeriesFigures f = measureSeries(s.view(), 0, 59);
    EXPECT_EQ(f.samples, 54u);
    EXPECT_EQ(*f.min, -1.0);
    EXPECT_EQ(*f.max, 1.0);
    EXPECT_EQ(*f.atFrom, -1.0); // sample 1: sample 0 is a gap
    // Edges at 4.5, 14.5, 24.5 before the gap and 34.5, 44.5, 54.5 after it: 2 + 2 periods
    // over 20 + 20 time units, the 10 across the gap not counted.
    ASSERT_TRUE(f.frequency);
    EXPECT_DOUBLE_EQ(*f.frequency, 0.1);

    // A gap inside the only two periods leaves too few on either side.
    Series t = sampled(35, 1.0, [](int i) { return i % 10 < 5 ? -1.0 : 1.0; });
    EXPECT_TRUE(measureSeries(t.view(), 0, 34).frequency);
    t.v[12] = kSeriesGap;
    EXPECT_FALSE(measureSeries(t.view(), 0, 34).frequency);

    // Nothing but gaps: no figures at all.
    Series g = sampled(5, 1.0, [](int) { return kSeriesGap; });
    SeriesFigures none = measureSeries(g.view(), 0, 4);
    EXPECT_EQ(none.samples, 0u);
    EXPECT_FALSE(none.min || none.mean || none.atFrom || none.frequency);
}

TEST(SeriesFigures, RingReadInTwoRunsEqualsOneRun)
{
    Series whole = sampled(100, 1.0, [](int i) { return std::sin(2 * kPi * i / 20) + 0.01 * i; });
    // As a ring: the newest 37 samples were written over the start of the buffer.
    std::vector<double> ringT(100), ringV(100);
    for (int i = 0; i < 100; ++i) {
        ringT[size_t((i + 37) % 100)] = whole.t[size_t(i)];
        ringV[size_t((i + 37) % 100)] = whole.v[size_t(i)];
    }
    SeriesView ring({ringT.data() + 37, ringV.data() + 37, 63}, {ringT.data(), ringV.data(), 37});
    ASSERT_EQ(ring.size(), 100u);
    for (auto [from, to] : {std::pair{0.0, 99.0}, std::pair{50.0, 70.0}, std::pair{10.0, 62.0}}) {
        SeriesFigures a = measureSeries(whole.view(), from, to);
        SeriesFigures b = measureSeries(ring, from, to);
        EXPECT_EQ(a.samples, b.samples);
        EXPECT_EQ(*a.mean, *b.mean);
        EXPECT_EQ(*a.rms, *b.rms);
        EXPECT_EQ(*a.atFrom, *b.atFrom);
        EXPECT_EQ(*a.atTo, *b.atTo);
        EXPECT_EQ(a.frequency, b.frequency);
    }
}

TEST(SeriesFigures, MeanOfALargeOffsetKeepsItsDigits)
{
    // 1e9 + small ripple: a plain running sum would lose the ripple's mean.
    Series s = sampled(100000, 1.0, [](int i) { return 1e9 + (i % 2 ? 0.25 : -0.25) + 0.5; });
    SeriesFigures f = measureSeries(s.view(), 0, 1e6);
    EXPECT_DOUBLE_EQ(*f.mean, 1e9 + 0.5);
    EXPECT_DOUBLE_EQ(*f.peakToPeak, 0.5);
}

} // namespace
} // namespace kym
