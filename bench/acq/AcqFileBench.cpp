// Saving and loading an acquisition of 4 channels × 65535 samples, beside a plain copy of
// the same bytes from file to file (the data file and the acquisition file, each read, then
// written and synced the way every file the system writes is). BM_AcqVsCopy reports the
// ratio of the two; the goal is at most 1.2.
#include "acq/AcqData.h"
#include "platform/sys/AtomicFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kym;
namespace fs = std::filesystem;

// Serves the same four int32 signal definitions to the fixture's record and to the one built in
// BM_SaveSettingsOnly. The pointers it returns lead into its own m_signals, so they are good only
// while the Owner lives.
class Owner : public AcqOwner {
public:
    Owner() {
        for (int i = 0; i < 4; ++i) {
            SIGN_REC r{};
            // Numbers run from 1 to 4 while the names run from Signal0 to Signal3: the entry with
            // i = 2 is number 3, named Signal2.
            r.idx = i + 1;
            std::snprintf(r.name, sizeof r.name, "Signal%d", i);
            r.type = kTypeInt32;
            m_signals.push_back(r);
        }
    }
    int AvailableSignalCount() const override { return int(m_signals.size()); }
    // There is no range check, so i must be from 0 to AvailableSignalCount() - 1.
    const SIGN_REC* AvailableSignal(int i) const override { return &m_signals[std::size_t(i)]; }
    int AvailableTriggerSignalCount() const override { return 0; }
    const SIGN_REC* AvailableTriggerSignal(int) const override { return nullptr; }
    const SIGN_REC* FindDefinedSignal(std::string_view name) const override {
        for (const SIGN_REC& r : m_signals)
            if (SignalName(r) == name) return &r;
        return nullptr;
    }
    int MaxSignals() const override { return 4; }

private:
    // A deque leaves existing elements where they are when push_back adds another, so addresses
    // returned by AvailableSignal would survive later additions; a vector could move them.
    std::deque<SIGN_REC> m_signals;
};

struct Fixture {
    Fixture() {
        char tmpl[] = "/tmp/kym-bench-acq-XXXXXX";
        dir = mkdtemp(tmpl);
        acqPath = (dir / "big.acq").string();
        source = std::make_unique<AcquisitionRecord>("/defs/drive.osc");
        source->SetManager(&owner);
        for (int i = 0; i < 4; ++i) source->AddSignal(owner.AvailableSignal(i));
        source->Setup().samples = 65535;
        // The fill loop below indexes 65535 samples in each of four channels, so the signals and
        // the sample count are set before the channels are rebuilt.
        source->RebuildChannels();
        // The product wraps modulo 2^32, which spreads the values over the whole 32-bit range: for
        // i = 2, 5308871522 becomes 1013904226. Adding c keeps the channels from being identical.
        for (int c = 0; c < 4; ++c)
            for (uint32_t i = 0; i < 65535; ++i) source->Channel(c)->samples[i] = i * 2654435761u + uint32_t(c);
        // This first save puts both files on disk, which file_size below, load() and copy() all
        // depend on.
        source->Save(acqPath);
        // Save was given only the .acq path; the samples are expected beside it under the same
        // stem with the extension .osd.
        dataPath = (dir / "big.osd").string();
        // Only the data file is counted, so the byte rates of save, load and copy leave out the
        // small .acq file.
        bytes = fs::file_size(dataPath);
    }
    ~Fixture() { fs::remove_all(dir); }

    bool save() { return source->Save(acqPath); }
    // A new record for every call means that nothing from an earlier load is reused; building and
    // destroying it is part of the measured time. The name matches the stem of big.acq.
    int load() {
        AcquisitionRecord acq("/defs/drive.osc");
        acq.SetName("big");
        acq.SetManager(&owner);
        return acq.Load(acqPath);
    }
    // The same bytes as the pair, file for file.
    bool copy() { return copyFile(dataPath, dir / "copy.osd") && copyFile(acqPath, dir / "copy.acq"); }
    static bool copyFile(const std::string& from, const fs::path& to) {
        std::FILE* in = std::fopen(from.c_str(), "rb");
        if (!in) return false;
        std::vector<char> buf(fs::file_size(from));
        std::size_t got = std::fread(buf.data(), 1, buf.size(), in);
        std::fclose(in);
        AtomicFileWriter out(to.string());
        // The chain stops at the first failure: after a short read the writer is never opened, and
        // after a failed write nothing is committed.
        return got == buf.size() && out.open() && out.write(buf.data(), buf.size()) && out.commit();
    }

    fs::path dir;
    std::string acqPath, dataPath;
    std::uintmax_t bytes = 0;
    // Declared before source, so it is destroyed after the record that was given its address.
    Owner owner;
    std::unique_ptr<AcquisitionRecord> source;
};

// Built at the first call and kept until the program exits, so the benchmarks share one directory
// and one set of samples.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Save(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fixture().save());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().bytes));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The same save with no samples: what the acquisition file and the block heads cost, so
// BM_Save minus this is the data file's sample part.
void BM_SaveSettingsOnly(benchmark::State& state) {
    AcquisitionRecord acq("/defs/drive.osc");
    acq.SetManager(&fixture().owner);
    for (int i = 0; i < 4; ++i) acq.AddSignal(fixture().owner.AvailableSignal(i));
    // Set before RebuildChannels, so the channels are rebuilt for zero samples while the four
    // signals stay.
    acq.Setup().samples = 0;
    acq.RebuildChannels();
    const std::string path = (fixture().dir / "small.acq").string();
    for (auto _ : state) benchmark::DoNotOptimize(acq.Save(path));
}
BENCHMARK(BM_SaveSettingsOnly)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fixture().load());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().bytes));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_CopyFile(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fixture().copy());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture().bytes));
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond);

// One save and one load against two copies, timed in the same iteration.
void BM_AcqVsCopy(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    double acqSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        benchmark::DoNotOptimize(fixture().save());
        benchmark::DoNotOptimize(fixture().load());
        auto t1 = clock::now();
        benchmark::DoNotOptimize(fixture().copy());
        benchmark::DoNotOptimize(fixture().copy());
        auto t2 = clock::now();
        acqSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // kAvgIterations divides the total by the iteration count, giving milliseconds per iteration.
    // The ratio below needs no such flag, being total over total: 3.0 s against 2.5 s gives 1.2.
    state.counters["acq_ms"] = benchmark::Counter(acqSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["copy_ms"] = benchmark::Counter(copySeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = copySeconds > 0 ? acqSeconds / copySeconds : 0;
}
BENCHMARK(BM_AcqVsCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
