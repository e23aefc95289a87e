// Cost of a trace call: one whose level is outside the mask, and one that writes a record.
// The allocation counter shows that writing a record allocates nothing.
#include "settings/TraceLog.h"
#include "platform/sys/SysServices.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

namespace {
std::atomic<long> g_allocations{0};
}

// Counting replacements of the global allocation functions (GCC cannot see that they pair).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct Block {
    std::string name = "T_KYMBENCH_" + std::to_string(::getpid());
    Block() {
        kym::TraceOpen(name.c_str(), 1000);
        kym::TraceSetMask(1);
        kym::TraceSetClock(false);
    }
    ~Block() {
        kym::TraceCloseForTests();
        kym::SharedMemory::remove(kym::TraceShmName(name.c_str()));
    }
};

Block& block() {
    static Block b;
    return b;
}

void BM_TraceMasked(benchmark::State& state) {
    block();
    int v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(TraceFormat(2, "RD PAR %d, val=%d", 17, ++v));
}
BENCHMARK(BM_TraceMasked);

void BM_TraceFormatWritten(benchmark::State& state) {
    block();
    int v = 0;
    long before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(TraceFormat(1, "RD PAR %d, val=%d", 17, ++v));
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}
BENCHMARK(BM_TraceFormatWritten);

void BM_TraceTextWritten(benchmark::State& state) {
    block();
    long before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(TraceText(1, "Start to update data on the target"));
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}
BENCHMARK(BM_TraceTextWritten);

} // namespace

BENCHMARK_MAIN();
