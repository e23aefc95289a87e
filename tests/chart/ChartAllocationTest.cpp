// Running out of memory inside the chart's dispatch members gives E_OUTOFMEMORY and leaves
// every track usable. The calls run in a child process whose address space is capped a
// little above what it uses, so the largest buffers cannot be had. Sanitized builds leave
// this test out (their shadow memory does not fit under the cap).
#include "chart/ChartDefs.h"
#include "chart/ZuGraphCtl3.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kym {
namespace {

constexpr int kTracks = 8;
constexpr long kHeadroom = 700L << 20; // room for about two tracks at the largest buffer

long addressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

std::string hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(hr));
    return text;
}

// Runs in the child: every result as "name=HRESULT" lines.
std::string exhaust()
{
    std::string out;
    auto note = [&](const char* name, const std::string& value) { out += std::string(name) + "=" + value + "\n"; };
    ComPtr<ZuGraphCtl3> ctl = makeObject<ZuGraphCtl3>();
    ctl->windowCreated(nullptr);
    IDispatch* chart = static_cast<IZuGraphCtl3*>(ctl.get());
    std::vector<ComPtr<IDispatch>> tracks;
    for (int k = 0; k < kTracks; ++k) {
        const std::u16string name = u"T" + std::u16string(1, char16_t('0' + k));
        callMethod(chart, 7, {Variant(name)});
        Variant t;
        getProperty(chart, 12, t, {Variant(std::int32_t(k))});
        tracks.emplace_back(t.pdispVal);
    }
    putProperty(chart, 37, Variant(std::int32_t(1000)));

    struct rlimit cap{};
    cap.rlim_cur = cap.rlim_max = rlim_t(addressSpaceInUse() + kHeadroom);
    setrlimit(RLIMIT_AS, &cap);

    // All eight tracks at the largest ring: the chart refuses as a whole.
    note("chart DimBuffer", hex(putProperty(chart, 37, Variant(kMaxDimBuffer))));
    Variant dim;
    getProperty(chart, 37, dim);
    note("chart DimBuffer after", std::to_string(dim.lVal));
    // Track by track until memory runs out; the track that failed keeps its ring.
    int grown = 0;
    HRESULT last = S_OK;
    for (; grown < kTracks && SUCCEEDED(last = putProperty(tracks[size_t(grown)].get(), 8, Variant(kMaxDimBuffer)));)
        ++grown;
    note("track DimBuffer", hex(last));
    note("some tracks grew", grown > 0 && grown < kTracks ? "yes" : "no");
    Variant trackDim;
    getProperty(tracks[size_t(grown)].get(), 8, trackDim);
    note("failed track DimBuffer", std::to_string(trackDim.lVal));
    // Samples still go into every track, the failed one included.
    double v = 1.5, t = 2.0;
    HRESULT add = S_OK;
    for (auto& track : tracks)
        if (FAILED(add = callMethod(track.get(), 10, {Variant(std::int32_t(1)), Variant::byRef(&v), Variant::byRef(&t)})))
            break;
    note("AddSamples", hex(add));
    Variant samples;
    getProperty(tracks[size_t(grown)].get(), 11, samples);
    note("samples", std::to_string(samples.lVal));
    return out;
}

TEST(ChartAllocation, OutOfMemoryIsAResultAndTracksStayUsable)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        const std::string report = exhaust();
        const ssize_t written = write(pipeFds[1], report.data(), report.size());
        _exit(written == ssize_t(report.size()) ? 0 : 3);
    }
    close(pipeFds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
        report.append(buf, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status) << "; it reported\n" << report;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, "chart DimBuffer=8007000E\n"
                      "chart DimBuffer after=1000\n"
                      "track DimBuffer=8007000E\n"
                      "some tracks grew=yes\n"
                      "failed track DimBuffer=1000\n"
                      "AddSamples=00000000\n"
                      "samples=1\n");
}

} // namespace
} // namespace kym
