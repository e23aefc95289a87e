#include "Capture.h"

#include "acq/AcqData.h"
#include "capture/CaptureJob.h"
#include "export/CsvWriter.h"
#include "target/DlgAcqProgress.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace kym::capture {
namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int) { g_interrupted = true; }

bool stderrIsTerminal() { return ::isatty(2) == 1; }

// The read-out's progress as a bar on a terminal.
class TerminalProgress : public AcqProgressView {
public:
    ~TerminalProgress() override
    {
        if (m_open)
            std::fputc('\n', stderr);
    }
    void Open(unsigned range, std::function<void()>) override
    {
        m_range = range;
        m_open = true;
        SetPos(0);
    }
    void SetPos(unsigned pos) override
    {
        constexpr int kWidth = 40;
        const double share = m_range ? std::min(1.0, double(pos) / m_range) : 1.0;
        const int filled = int(share * kWidth);
        std::fprintf(stderr, "\rreading [%s%s] %3d%% (%u/%u samples)%s\x1b[K", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), int(share * 100), pos, m_range,
                     m_note.empty() ? "" : ("  " + m_note).c_str());
        std::fflush(stderr);
        m_pos = pos;
    }
    void SetNote(const std::string& note) override
    {
        m_note = note;
        SetPos(m_pos);
    }

private:
    unsigned m_range = 0;
    unsigned m_pos = 0;
    bool m_open = false;
    std::string m_note;
};

// One line per message on standard error; a laid-out table (the version message) keeps
// its lines. A terminal also sees the drive's states and the read-out's progress.
class StderrReport : public JobReport {
public:
    void Say(const std::string& text) override
    {
        std::string t = text;
        while (!t.empty() && t.back() == '\n')
            t.pop_back();
        if (t.find('\t') == std::string::npos)
            std::replace(t.begin(), t.end(), '\n', ' ');
        std::fprintf(stderr, "kymoris-capture: %s\n", t.c_str());
    }
    bool Watching() const override { return stderrIsTerminal(); }
    std::unique_ptr<AcqProgressView> Progress() override
    {
        if (stderrIsTerminal())
            return std::make_unique<TerminalProgress>();
        return nullptr;
    }
    bool Interrupted() override { return g_interrupted; }
};

StderrReport& stderrReport()
{
    static StderrReport report;
    return report;
}

// --csv and --mat, through the export library; "-" puts the CSV on standard output.
bool exportValues(const CaptureOptions& o, CaptureJob& job, std::FILE* notes)
{
    if (o.csv == "-") {
        const std::optional<CaptureData> d = job.Data();
        std::vector<ChannelSeries> channels;
        for (const ChannelData& c : d ? d->channels : std::vector<ChannelData>())
            channels.push_back(c.series);
        const std::string text = CsvText(channels);
        if (!d || std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            stderrReport().Say("cannot write the CSV to standard output");
            return false;
        }
    } else if (!o.csv.empty()) {
        if (!job.WriteCsv(o.csv))
            return false;
        std::fprintf(notes, "saved %s\n", o.csv.c_str());
    }
    if (!o.mat.empty()) {
        if (!job.WriteMat(o.mat))
            return false;
        std::fprintf(notes, "saved %s\n", o.mat.c_str());
    }
    return true;
}

int runJob(const CaptureOptions& o, CaptureJob& job)
{
    if (!o.chart.empty() && !job.CreateChart())
        return 1;
    if (!job.Open(o.defs))
        return 1;
    const bool connected = job.Connect(o.config);
    if (!job.IsConnected())
        return 1;
    int rc = 1;
    RunRequest r;
    r.signals = o.signals;
    r.samples = o.samples;
    r.rate = o.rate;
    r.sampleTimeMs = o.sampleTimeMs;
    r.durationMs = o.durationMs;
    r.arm = o.arm;
    r.trigger = o.trigger;
    r.level = o.level;
    r.slope = o.slope;
    r.delay = o.delay;
    r.timeoutS = o.timeoutS;
    if (connected && job.Run(r) && (o.save.empty() || job.Save(o.save, o.chart))) {
        // With the CSV on standard output the notes go beside it, to standard error.
        std::FILE* notes = o.csv == "-" ? stderr : stdout;
        const AcquisitionRecord* acq = job.Acquisition();
        if (!o.save.empty())
            std::fprintf(notes, "saved %s: %d channel%s x %d samples\n", o.save.c_str(), acq->ChannelCount(),
                         acq->ChannelCount() == 1 ? "" : "s", int(acq->Setup().samples));
        if (!o.chart.empty())
            std::fprintf(notes, "saved %s\n", o.chart.c_str());
        rc = exportValues(o, job, notes) ? 0 : 1;
    }
    // The counts help most when the run failed, so they come whatever its end.
    job.ReportLink();
    return rc;
}

} // namespace

std::unique_ptr<UiServices> MakeHeadlessUi()
{
    return MakeHeadlessUi(stderrReport());
}

int RunCapture(const CaptureOptions& options)
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt); // a closed terminal or a dropped ssh session
    std::unique_ptr<CaptureLoop> loop = options.chart.empty() ? MakePlainLoop() : MakeQtLoop();
    CaptureJob job(stderrReport(), *loop);
    return runJob(options, job);
}

} // namespace kym::capture
