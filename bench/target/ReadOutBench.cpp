// The memory read-out of a full capture, 4 channels × 8192 samples, through the manager and
// its reader thread to kymoris-target-sim on a pseudo-terminal pacing its replies at
// 115,200 baud, beside its bound: 656 packets × the pause before each plus the wire time
// of every request and reply. And what turning the raw slots into chart points costs
// beside a plain int32 → double loop over the same bytes.
#include "SimProcess.h"

#include "device/DevComm.h"
#include "device/DevProtocol.h"
#include "platform/ui/PlainMessageLoop.h"
#include "target/OscMemReader.h"
#include "target/OscMng.h"
#include "target/SampleDecode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using namespace kym;

constexpr int kBaud = 115200;
constexpr int kChannels = 4;
constexpr int kSamples = 8192;

class BenchDoc : public COscDocIntf, public MessageHandler {
public:
    std::string DefinitionsPath() const override { return KYM_DEMO_DEFS; }
    std::recursive_mutex& LinkLock() override { return lock; }
    CDevComm* DevComm() override { return link.get(); }
    MessageWindow* NotifyWindow() override { return &window; }
    intptr_t onMessage(uint32_t msg, uintptr_t, intptr_t) override {
        if (msg == kMemReadDoneMessage) done = true;
        return 0;
    }

    std::recursive_mutex lock;
    std::unique_ptr<CDevComm> link;
    PlainMessageLoop loop;
    PlainMessageWindow window{loop, this};
    bool done = false;
};

// Bytes on the line for one packet of n data bytes: the request frame (command, reply
// length, 7 request bytes) and the reply frame (n bytes and the status byte).
double packetLineBytes(int n) {
    return double(devproto::kFrameOverhead + 4 + 7) + double(devproto::kFrameOverhead + n + 1);
}

void BM_CaptureReadOut(benchmark::State& state) {
    const int delayMs = int(state.range(0));
    const std::filesystem::path cfg = std::filesystem::temp_directory_path() / ("kym-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(cfg / "kymoris");
    std::ofstream(cfg / "kymoris" / "KymorisOCX.ini") << "[Settings]\nMemReadDelay=" << delayMs << "\n";
    ::setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);

    kymtest::ChildProcess sim;
    const std::string tty = kymtest::startSim(sim, {"--pty", "--defs", KYM_DEMO_DEFS, "--speed", "100", "--baud",
                                                    std::to_string(kBaud)});
    if (tty.empty()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    BenchDoc doc;
    doc.link = std::make_unique<CDevComm>();
    doc.link->SetMsgOn(0);
    if (doc.link->Init(("Vexo:0,2000#COM:" + tty + "," + std::to_string(kBaud) + ",N,8,1").c_str()) != 1) {
        state.SkipWithError(doc.link->GetErrorText().c_str());
        return;
    }
    COscMng mng;
    mng.SetDocument(&doc);
    if (!mng.OpenDefinitions(KYM_DEMO_DEFS) || !mng.NewAcquisition("Bench")) {
        state.SkipWithError("cannot open the demo definitions");
        return;
    }
    for (const char* s : {"Speed", "Position", "Torque", "Enabled"}) mng.AddSignal(s);
    mng.CurrentAcquisition()->Setup().samples = kSamples;
    if (!mng.SetSignals() || !mng.SetTrigger() || !mng.ReadOscConfig() || !mng.ForceTrigger()) {
        state.SkipWithError("the set-up failed");
        return;
    }
    while (mng.GetAcqState() != kAcqStateStopped) std::this_thread::sleep_for(std::chrono::milliseconds(100));

    int status = -1;
    for (auto _ : state) {
        doc.done = false;
        mng.StartMemRead();
        doc.loop.runUntil([&] { return doc.done; }, 600000);
        status = mng.StopMemRead(false);
    }
    if (status != 0) state.SkipWithError("the read-out failed");

    const int perChannel = kSamples * 4;
    int packets = 0;
    double lineBytes = 0;
    for (int c = 0; c < kChannels; ++c)
        for (int off = 0; off < perChannel; off += int(kMemPacketBytes)) {
            ++packets;
            lineBytes += packetLineBytes(std::min(perChannel - off, int(kMemPacketBytes)));
        }
    const double wire = lineBytes * 10.0 / kBaud;
    const double bound = packets * delayMs / 1000.0 + wire;
    state.counters["packets"] = packets;
    state.counters["wire_s"] = wire;
    state.counters["bound_s"] = bound;
    state.counters["bytes"] = double(kChannels * perChannel);
    std::filesystem::remove_all(cfg);
}
BENCHMARK(BM_CaptureReadOut)->Arg(50)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Four channels of 8192 slots: int16, int32, swapped float and a bit signal.
struct Capture {
    std::vector<std::vector<uint32_t>> slots;
    Capture() : slots(kChannels, std::vector<uint32_t>(kSamples)) {
        uint32_t x = 12345;
        for (auto& ch : slots)
            for (uint32_t& s : ch) s = (x = x * 1664525u + 1013904223u) & 0x3F7FFFFFu;
    }
};

void BM_PlainInt32ToDouble(benchmark::State& state) {
    Capture cap;
    std::vector<double> values(kSamples);
    for (auto _ : state)
        for (const auto& ch : cap.slots) {
            for (int i = 0; i < kSamples; ++i) values[std::size_t(i)] = double(int32_t(ch[std::size_t(i)]));
            benchmark::DoNotOptimize(values.data());
        }
    state.SetItemsProcessed(state.iterations() * kChannels * kSamples);
}
BENCHMARK(BM_PlainInt32ToDouble);

void BM_DecodeScaleAppend(benchmark::State& state) {
    Capture cap;
    const int32_t types[kChannels] = {1, 2, 5, 6};
    std::vector<double> values, times;
    for (auto _ : state) {
        // As FillTracks does: the points' times once, each channel's values.
        times.clear();
        PointTimes(kSamples, 2500, times);
        benchmark::DoNotOptimize(times.data());
        for (int c = 0; c < kChannels; ++c) {
            ChannelTransform t;
            t.type = types[c];
            t.bitPos = 3;
            t.swappedFloat = true;
            t.gain = 0.1;
            t.offset = -1.5;
            t.period = 2500;
            ChannelValues(cap.slots[std::size_t(c)], 100, 99, t, values);
            benchmark::DoNotOptimize(values.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kChannels * kSamples);
}
BENCHMARK(BM_DecodeScaleAppend);

// The four channels all of one type (the argument; 105 is a float with swapped halves, 106
// a reverse linear float), to set beside the plain loop one type at a time.
void BM_DecodeType(benchmark::State& state) {
    Capture cap;
    ChannelTransform t;
    t.type = int32_t(state.range(0) > 100 ? 5 : state.range(0));
    t.bitPos = 3;
    t.swappedFloat = state.range(0) == 105;
    t.reverseLinear = state.range(0) == 106;
    t.gain = 0.1;
    t.offset = -1.5;
    std::vector<double> values;
    for (auto _ : state)
        for (const auto& ch : cap.slots) {
            ChannelValues(ch, 100, 99, t, values);
            benchmark::DoNotOptimize(values.data());
        }
    state.SetItemsProcessed(state.iterations() * kChannels * kSamples);
}
BENCHMARK(BM_DecodeType)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(105)->Arg(106)->Arg(6)->Arg(12)->Arg(13);

} // namespace

BENCHMARK_MAIN();
