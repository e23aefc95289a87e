// Loads an arbitrary acquisition file and data file pair. The input is the ".acq" text,
// then the line "--osd--", then the ".osd" bytes; without the line it is the ".acq" alone.
#include "acq/AcqData.h"

#include "tests/harness/AcqTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// A folder of its own, removed at exit; kept in a plain array so that it outlives
// every static object.
char g_folder[64];

const char* folder() {
    if (!g_folder[0]) {
        std::strcpy(g_folder, "/tmp/kym-fuzz-acq-XXXXXX");
        if (!mkdtemp(g_folder)) std::abort();
        std::atexit([] {
            unlink((std::string(g_folder) + "/run.acq").c_str());
            unlink((std::string(g_folder) + "/run.osd").c_str());
            rmdir(g_folder);
        });
    }
    return g_folder;
}

void put(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kym;
    static test::FakeOwner* defs = [] {
        auto* d = new test::FakeOwner;
        d->Add(test::MakeSignal("Speed", 1, kTrgSampleAndTrigger));
        d->Add(test::MakeSignal("Torque", 2, kTrgSampleOnly, kTypeFloat));
        d->Add(test::MakeSignal("Edge", -1, kTrgTriggerOnly, kTypeBit));
        return d;
    }();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view marker = "\n--osd--\n";
    std::size_t cut = input.find(marker);
    const std::string acqPath = std::string(folder()) + "/run.acq";
    const std::string osdPath = std::string(folder()) + "/run.osd";
    put(acqPath, input.substr(0, cut));
    if (cut == std::string_view::npos)
        unlink(osdPath.c_str());
    else
        put(osdPath, input.substr(cut + marker.size()));

    AcquisitionRecord acq("/defs/drive.osc");
    acq.SetName("run");
    acq.SetManager(defs);
    int result = acq.Load(acqPath);
    if (result < 0 || result > 3) std::abort();
    for (int i = 0; i < acq.ChannelCount(); ++i)
        if (acq.Channel(i)->samples.size() != acq.Setup().samples) std::abort();
    for (int i = 0; i < acq.SignalCount(); ++i)
        if (SignalName(*acq.Signal(i)).size() >= sizeof(SIGN_REC::name)) std::abort();
    return 0;
}
