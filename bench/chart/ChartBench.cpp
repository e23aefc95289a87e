// Chart throughput: AddSamples of 8 tracks x 65535 samples, and the chart file written and
// read for the same data, each beside a plain printf / strtod loop over the same numbers.
#include "chart/ChartModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// StrtodText derives the number of header lines to skip from this count, and PrintfText its
// reserve.
constexpr int kTracks = 8;
constexpr int kSamples = 65535;

// Holds one time axis shared by all tracks and one column of values per track, laid out as
// addSamples takes them: two parallel arrays of doubles.
struct Data {
    std::vector<double> times;
    std::vector<std::vector<double>> values;
    Data() : times(kSamples), values(kTracks, std::vector<double>(kSamples))
    {
        for (int i = 0; i < kSamples; ++i) {
            // Times are 25 apart, so the last one is 65534 * 25 = 1638350, well within int.
            times[size_t(i)] = i * 25;
            // Track k has k + 1 times the base frequency and amplitude, so the last one swings
            // between about -8000 and 8000.
            for (int k = 0; k < kTracks; ++k)
                values[size_t(k)][size_t(i)] = std::sin(i * 0.001 * (k + 1)) * 1000.0 * (k + 1);
        }
    }
};

const Data& data()
{
    static const Data d;
    return d;
}

// Brings a chart to the state the save and load benchmarks start from. The collection comes first,
// then its tracks, then the buffer size, and the samples last.
void fill(kym::ChartModel& chart)
{
    chart.createCollection();
    for (int k = 0; k < kTracks; ++k)
        chart.addTrack(u"Track");
    chart.putDimBuffer(kSamples);
    for (int k = 0; k < kTracks; ++k)
        chart.track(k)->addSamples(kSamples, data().values[size_t(k)].data(), data().times.data());
}

// The process id at the end keeps two runs at the same time from writing the same file.
std::string tempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

// Each char becomes one UTF-16 unit with no decoding, so the path must be plain ASCII.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void AddSamples(benchmark::State& state)
{
    kym::ChartModel chart;
    chart.createCollection();
    for (int k = 0; k < kTracks; ++k)
        chart.addTrack(u"Track");
    chart.putDimBuffer(kSamples);
    // The tracks are not cleared between iterations: each one adds another 65535 samples per track
    // to the same chart, whose buffer size was set to that number.
    for (auto _ : state) {
        for (int k = 0; k < kTracks; ++k)
            chart.track(k)->addSamples(kSamples, data().values[size_t(k)].data(), data().times.data());
        benchmark::DoNotOptimize(chart.track(0)->maxValue());
    }
    // One item is one sample of one track, so an iteration counts 8 * 65535 = 524280 items, the
    // same as in AddSamplesOneByOne.
    state.SetItemsProcessed(state.iterations() * kTracks * kSamples);
}
BENCHMARK(AddSamples)->Unit(benchmark::kMillisecond);

// One sample per call, as the chart file reader and scalar callers add them.
void AddSamplesOneByOne(benchmark::State& state)
{
    kym::ChartModel chart;
    // The tracks have already taken a full buffer of samples when timing starts, so the loop does
    // not measure the first filling.
    fill(chart);
    for (auto _ : state) {
        // Time is the outer loop here: all eight tracks get their sample for one time before the
        // next time begins, as in a file read row by row.
        for (int i = 0; i < kSamples; ++i)
            for (int k = 0; k < kTracks; ++k)
                chart.track(k)->addSamples(1, &data().values[size_t(k)][size_t(i)], &data().times[size_t(i)]);
    }
    state.SetItemsProcessed(state.iterations() * kTracks * kSamples);
}
BENCHMARK(AddSamplesOneByOne)->Unit(benchmark::kMillisecond);

void SaveText(benchmark::State& state)
{
    kym::ChartModel chart;
    fill(chart);
    for (auto _ : state)
        benchmark::DoNotOptimize(chart.saveText());
}
BENCHMARK(SaveText)->Unit(benchmark::kMillisecond);

// The same lines made with snprintf("%f") into one string.
void PrintfText(benchmark::State& state)
{
    for (auto _ : state) {
        std::string out;
        // Sixteen bytes a field is enough to avoid regrowth: the longest time, 1638350.000000,
        // takes 14 characters and the longest value with its tab 13, so a row needs at most 14 + 8
        // * 13 + 2 = 120 of its 144 bytes.
        out.reserve(size_t(kSamples) * (kTracks + 1) * 16);
        char buf[400];
        for (int i = 0; i < kSamples; ++i) {
            // snprintf runs before append reads buf, and its return value is the length to append.
            // That length is right only if the text fitted; the longest "%f" of a double, about
            // 317 characters, does.
            out.append(buf, size_t(std::snprintf(buf, sizeof buf, "%f", data().times[size_t(i)])));
            for (int k = 0; k < kTracks; ++k)
                out.append(buf, size_t(std::snprintf(buf, sizeof buf, "\t%f", data().values[size_t(k)][size_t(i)])));
            out.append("\r\n");
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(PrintfText)->Unit(benchmark::kMillisecond);

void SaveFile(benchmark::State& state)
{
    kym::ChartModel chart;
    fill(chart);
    std::string path = tempPath("bench-chart-save-");
    for (auto _ : state)
        chart.save(wide(path));
    std::filesystem::remove(path);
}
BENCHMARK(SaveFile)->Unit(benchmark::kMillisecond);

// fprintf to a file, without the chart's flush to disk.
void FprintfFile(benchmark::State& state)
{
    std::string path = tempPath("bench-chart-fprintf-");
    for (auto _ : state) {
        // "wb" truncates the file, so every iteration writes the same amount from the start, and
        // keeps the "\r\n" as written.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < kSamples; ++i) {
            std::fprintf(f, "%f", data().times[size_t(i)]);
            for (int k = 0; k < kTracks; ++k)
                std::fprintf(f, "\t%f", data().values[size_t(k)][size_t(i)]);
            std::fputs("\r\n", f);
        }
        std::fclose(f);
    }
    std::filesystem::remove(path);
}
BENCHMARK(FprintfFile)->Unit(benchmark::kMillisecond);

void LoadText(benchmark::State& state)
{
    kym::ChartModel source;
    fill(source);
    const std::string text = source.saveText();
    kym::ChartModel chart;
    // The target starts with a collection but no tracks of its own, and the same chart takes the
    // text again in every iteration.
    chart.createCollection();
    for (auto _ : state)
        benchmark::DoNotOptimize(chart.loadText(text));
}
BENCHMARK(LoadText)->Unit(benchmark::kMillisecond);

// strtod over the same fields, tab by tab.
void StrtodText(benchmark::State& state)
{
    kym::ChartModel source;
    fill(source);
    const std::string text = source.saveText();
    for (auto _ : state) {
        // The sum uses every parsed number, so the strtod calls cannot be dropped as unused.
        double sum = 0;
        const char* p = text.c_str();
        // Moves past kTracks + 2 = 10 line ends to reach the first row of numbers. The text must
        // have that many lines, because strchr's result is used without a null test.
        for (int skip = 0; skip < kTracks + 2; ++skip)
            p = std::strchr(p, '\n') + 1;
        char* end = nullptr;
        // Stops at the string's terminating zero. Only numbers, tabs and line ends may follow the
        // header, since strtod leaves end at p for anything else and p would stop advancing.
        while (*p) {
            sum += std::strtod(p, &end);
            p = end;
            while (*p == '\t' || *p == '\r' || *p == '\n')
                ++p;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(StrtodText)->Unit(benchmark::kMillisecond);

void LoadFile(benchmark::State& state)
{
    kym::ChartModel source;
    fill(source);
    std::string path = tempPath("bench-chart-load-");
    // The file is written once, before timing, so the loop measures only load.
    source.save(wide(path));
    kym::ChartModel chart;
    chart.createCollection();
    for (auto _ : state)
        chart.load(wide(path));
    std::filesystem::remove(path);
}
BENCHMARK(LoadFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
