// Definitions load and signal lookups at the scale of a large PLC export: N signals and
// N parameters, every signal looked up by name and by number.
#include "defs/OscDefFile.h"
#include "platform/sys/CNum.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Builds tab-separated text in the order parameters, one SYS line, signals, one OPT line. The same
// n gives the same text every time.
std::string makeDefinitions(int n) {
    std::string text = "VER\tVXD1\t3\t12\nAPPVER\t1\n";
    // An estimate for one parameter line plus one signal line; text that outgrows it only costs a
    // reallocation.
    text.reserve(static_cast<std::size_t>(n) * 230);
    for (int i = 0; i < n; ++i)
        text += kym::cformat("PAR\t%d\t0\tPar%d\t2\t%d.5\t5\t1\t0\tunit\t\"Parameter number %d\"\n", 10000 + i, i, i,
                             i);
    text += "SYS\t21089\tOSC_RATE\t3\n";
    for (int i = 0; i < n; ++i) {
        // Every seventh signal gets a negative number: i = 6 becomes -7 and i = 13 becomes -14,
        // while the others keep i. No number occurs twice.
        const int idx = i % 7 == 6 ? -(i + 1) : i;
        // For i = 7 the scale field is I10007, the number given to Par7 above; multiples of 3 get
        // the literal 0.25 instead. Negative signals carry one more field, a hexadecimal address:
        // i = 6 ends in 20000018.
        text += kym::cformat("SIGN\t%d\t%d\tSignal_%d\tV\t\"Signal number %d of the export\"\t%s\t0\t%d\t%d%s\n", idx,
                             1 + i % 5, i, i, i % 3 ? kym::cformat("I%d", 10000 + i).c_str() : "0.25", i % 3, i % 16,
                             idx < 0 ? kym::cformat("\t%X", 0x20000000 + i * 4).c_str() : "");
    }
    text += "OPT\tMEMRDCMD\t1\t\"\"\t\"\"\t\"\"\t\"\"\n";
    return text;
}

std::string writeDefinitions(int n) {
    const auto path = std::filesystem::temp_directory_path() / kym::cformat("kym_bench_defs_%d.osc", n);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before its size is read or it is opened.
    std::ofstream(path, std::ios::binary) << makeDefinitions(n);
    return path.string();
}

void BM_OpenFile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = writeDefinitions(n);
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        // A new object per iteration makes each Open a first load; its destruction is timed too.
        kym::COscDefFile defs;
        if (defs.Open(path, false) != 0) state.SkipWithError(defs.LastError().c_str());
        benchmark::DoNotOptimize(defs.GetSignCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    // The linear fit is made against bytes, not n, because lines grow longer as the numbers in
    // them gain digits.
    state.SetComplexityN(static_cast<int64_t>(bytes));
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenFile)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

class Loaded : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override {
        // The library may call SetUp several times on one object while it settles the iteration
        // count. Without this return the names would be appended again. It also means that the
        // first argument's data stays, so each benchmark here registers one size.
        if (defs.IsLoaded()) return;
        const int n = static_cast<int>(state.range(0));
        defs.OpenText(makeDefinitions(n), "bench.osc", false);
        // The names are copied out, so the lookups compare against separate strings, not the
        // records' own text.
        for (const kym::SIGN_REC& s : defs.Signals()) names.emplace_back(s.name);
    }
    kym::COscDefFile defs;
    std::vector<std::string> names;
};

BENCHMARK_DEFINE_F(Loaded, EverySignalByName)(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& n : names) benchmark::DoNotOptimize(defs.GetSignRecByName(n));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK_REGISTER_F(Loaded, EverySignalByName)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Asks for the number each record itself carries, so the negative numbers are looked up along with
// the others.
BENCHMARK_DEFINE_F(Loaded, EverySignalByNumber)(benchmark::State& state) {
    for (auto _ : state)
        for (const kym::SIGN_REC& s : defs.Signals()) benchmark::DoNotOptimize(defs.GetSignRecByIdx(s.idx));
    state.SetItemsProcessed(state.iterations() * defs.GetSignCount());
}
BENCHMARK_REGISTER_F(Loaded, EverySignalByNumber)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(Loaded, EveryParameterByNumber)(benchmark::State& state) {
    for (auto _ : state)
        for (const kym::PAR_REC& p : defs.Params()) benchmark::DoNotOptimize(defs.GetParRec(p.ipa));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(defs.Params().size()));
}
BENCHMARK_REGISTER_F(Loaded, EveryParameterByNumber)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
