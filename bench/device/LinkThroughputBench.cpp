// Memory-read throughput of the device link: 200-byte memory-read packets through CDevComm
// to kymoris-target-sim on a pseudo-terminal, with the simulator pacing its replies at the
// line speed (10 bits a byte), beside the line's own limit and the protocol's limit.
#include "SimProcess.h"

#include "device/DevComm.h"
#include "device/DevProtocol.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The request below sends this length in one byte with a zero after it, so it must stay at or
// below 255. kBytesOnLine has the same 200 written into it and must change with it.
constexpr std::size_t kChunk = 200;
// Request 8 + 4 + 7 bytes, reply 8 + 200 + 1 bytes.
constexpr double kBytesOnLine = 19.0 + 209.0;

// An argument of 0 runs the simulator without pacing and leaves out the two limit counters.
void BM_MemoryRead(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    kymtest::ChildProcess sim;
    std::vector<std::string> args = {"--defs", KYM_TEST_DATA "/test-drive.osc", "--pty"};
    if (baud > 0) {
        args.push_back("--baud");
        args.push_back(std::to_string(baud));
    }
    const std::string where = kymtest::startSim(sim, args);
    if (where.empty()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    kym::CDevComm dev("/proc/kym-no-folder/ZuDevice.ini");
    dev.SetMsgOn(0);
    // The connection string needs a rate even for an unpaced run, so 0 becomes 115200 here.
    const std::string conf = "Vexo:0,2000#COM:" + where + "," + std::to_string(baud > 0 ? baud : 115200) + ",N,8,1";
    if (!dev.Init(conf.c_str())) {
        state.SkipWithError(dev.GetErrorText().c_str());
        return;
    }
    const uint32_t base = static_cast<uint32_t>(dev.GetParDWord(21015));
    uint8_t reply[kChunk + 1];
    uint32_t offset = 0;
    for (auto _ : state) {
        const uint32_t a = base + offset;
        // The address goes out lowest byte first: 0x20001234 is sent as 34 12 00 20.
        const uint8_t req[7] = {2, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16),
                                static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(kChunk), 0};
        if (!dev.Packet(512, req, sizeof req, reply, sizeof reply)) {
            state.SkipWithError(dev.GetErrorText().c_str());
            break;
        }
        // The offset stays below 32768 - 200 = 32568, so a read never runs past the 32768 bytes
        // from base. After 32400 comes 32600 % 32568 = 32, so later passes read at shifted
        // offsets, still multiples of 8.
        offset = (offset + kChunk) % (8192 * 4 - kChunk);
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
    if (baud > 0) {
        // At 115200 baud and 10 bits a byte the line carries 11520 bytes a second; with 200 useful
        // bytes out of 228 the protocol leaves about 10105.
        state.counters["line_limit_Bps"] = baud / 10.0;
        state.counters["protocol_limit_Bps"] = baud / 10.0 * kChunk / kBytesOnLine;
    }
    state.counters["memory_Bps"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kChunk), benchmark::Counter::kIsRate);
}

} // namespace

// Real time is needed because the thread mostly waits for the line, and rates based on CPU time
// would come out far too high.
BENCHMARK(BM_MemoryRead)->Arg(38400)->Arg(115200)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
