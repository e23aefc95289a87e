#include "Capture.h"

#include "acq/AcqData.h"
#include "capture/CaptureJob.h"
#include "export/CsvWriter.h"
#include "platform/sys/CNum.h"
#include "target/DlgAcqProgress.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace kym::capture {
namespace {

std::atomic<bool> g_interrupted{false};
// With --repeat the first signal lets the read-out in hand finish and be saved; a second
// one ends it at once.
std::atomic<int> g_signals{0};

extern "C" void onInterrupt(int)
{
    g_interrupted = true;
    g_signals.fetch_add(1);
}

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
    // A repeated run's first signal waits for the capture in hand.
    bool InterruptedWhileReading() override { return repeating ? g_signals.load() > 1 : g_interrupted.load(); }

    bool repeating = false;
};

StderrReport& stderrReport()
{
    static StderrReport report;
    return report;
}

// The files of the capture in hand: the options' own, or numbered ones with --repeat.
struct Files {
    std::string save, chart, csv, mat;
};

// --csv and --mat, through the export library; "-" puts the CSV on standard output. With
// `notes` a line for each file written.
// A file written: into the result, or said on `notes` when there are any.
void noteSaved(CaptureResult* result, std::FILE* notes, const std::string& path)
{
    if (result)
        result->files.push_back(path);
    else if (notes)
        std::fprintf(notes, "saved %s\n", path.c_str());
}

bool exportValues(const Files& f, CaptureJob& job, std::FILE* notes, CaptureResult* result)
{
    if (f.csv == "-") {
        const std::optional<CaptureData> d = job.Data();
        std::vector<ChannelSeries> channels;
        for (const ChannelData& c : d ? d->channels : std::vector<ChannelData>())
            channels.push_back(c.series);
        const std::string text = CsvText(channels);
        if (!d || std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            stderrReport().Say("cannot write the CSV to standard output");
            return false;
        }
    } else if (!f.csv.empty()) {
        if (!job.WriteCsv(f.csv))
            return false;
        noteSaved(result, notes, f.csv);
    }
    if (!f.mat.empty()) {
        if (!job.WriteMat(f.mat))
            return false;
        noteSaved(result, notes, f.mat);
    }
    return true;
}

// The acquisition, its chart file and the exports of the capture in hand; with `number`
// (repeated captures) one line for all of them.
int saveCapture(const Files& f, CaptureJob& job, int number, CaptureResult* result)
{
    if (!f.save.empty() && !job.Save(f.save, f.chart))
        return 1;
    // With the CSV on standard output the notes go beside it, to standard error.
    std::FILE* notes = f.csv == "-" ? stderr : stdout;
    const AcquisitionRecord* acq = job.Acquisition();
    if (result) {
        // The files go into the result, in the order they were written.
        if (!f.save.empty()) {
            if (!f.chart.empty())
                result->files.push_back(f.chart);
            result->files.push_back(f.save);
            result->files.push_back(AcquisitionRecord::ResolveDataFile(f.save, acq->DataFile()));
        }
        return exportValues(f, job, nullptr, result) ? 0 : 1;
    }
    if (number > 0) {
        if (!exportValues(f, job, nullptr, nullptr))
            return 1;
        std::string files;
        for (const std::string* p : {&f.save, &f.chart, &f.csv, &f.mat})
            if (!p->empty())
                files += (files.empty() ? "" : ", ") + *p;
        std::fprintf(notes, "capture %d: saved %s: %d channel%s x %d samples\n", number, files.c_str(),
                     acq->ChannelCount(), acq->ChannelCount() == 1 ? "" : "s", int(acq->Setup().samples));
        std::fflush(notes);
        return 0;
    }
    if (!f.save.empty())
        std::fprintf(notes, "saved %s: %d channel%s x %d samples\n", f.save.c_str(), acq->ChannelCount(),
                     acq->ChannelCount() == 1 ? "" : "s", int(acq->Setup().samples));
    if (!f.chart.empty())
        std::fprintf(notes, "saved %s\n", f.chart.c_str());
    return exportValues(f, job, notes, nullptr) ? 0 : 1;
}

// One capture, or --repeat's captures in a row.
int runCaptures(const CaptureOptions& o, CaptureJob& job, const RunRequest& r, CaptureResult* result)
{
    const bool repeating = o.repeat >= 0;
    int saved = 0;
    for (int n = 1;; ++n) {
        const Files f = repeating ? Files{NumberedPath(o.save, n), NumberedPath(o.chart, n), NumberedPath(o.csv, n),
                                          NumberedPath(o.mat, n)}
                                  : Files{o.save, o.chart, o.csv, o.mat};
        if (!(n == 1 ? job.Run(r) : job.RunAgain())) {
            // Ctrl-C while the drive waited: the captures before it are what was asked for.
            const bool waiting = job.Failure().interruptedWaiting;
            if (repeating && waiting && saved > 0) {
                stderrReport().Say(cformat("interrupted: %d capture%s saved", saved, saved == 1 ? "" : "s"));
                return 0;
            }
            if (repeating && waiting)
                stderrReport().Say("interrupted while waiting for the capture");
            return 1;
        }
        const int rc = saveCapture(f, job, repeating ? n : 0, result);
        if (rc != 0)
            return rc;
        ++saved;
        if (!repeating || (o.repeat > 0 && n >= o.repeat))
            return 0;
        if (g_interrupted) {
            stderrReport().Say(cformat("interrupted: %d capture%s saved", saved, saved == 1 ? "" : "s"));
            return 0;
        }
    }
}

int runJob(const CaptureOptions& o, CaptureJob& job, CaptureResult* result)
{
    if (!o.chart.empty() && !job.CreateChart())
        return 1;
    if (!job.Open(o.defs))
        return 1;
    const bool connected = job.Connect(o.config);
    if (!job.IsConnected())
        return 1;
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
    r.repeating = o.repeat >= 0;
    const int rc = connected ? runCaptures(o, job, r, result) : 1;
    // The counts help most when the run failed, so they come whatever its end.
    job.ReportLink();
    if (result) {
        const std::optional<MemoryReadFigures> read = job.ReadFigures();
        // The update came before any read-out: then the set-up is what the drive kept.
        if (const AcquisitionRecord* acq = job.Acquisition(); acq && (rc == 0 || read)) {
            const OscSetup& s = acq->Setup();
            result->setupKnown = true;
            result->samples = int(s.samples);
            result->divider = int(s.rate);
            result->sampleTimeMs = s.SamplePeriodMs();
        }
        if (const std::optional<DevLinkStats> stats = job.LinkStats()) {
            result->linkKnown = true;
            result->link = *stats;
        }
        if (read) {
            result->readKnown = true;
            result->read = *read;
        }
    }
    return rc;
}

} // namespace

std::string NumberedPath(const std::string& path, int n)
{
    if (path.empty())
        return path;
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    return stem + cformat("-%04d", n) + (hasExt ? path.substr(dot) : std::string());
}

std::unique_ptr<UiServices> MakeHeadlessUi()
{
    return MakeHeadlessUi(stderrReport());
}

int RunCapture(const CaptureOptions& options, CaptureResult* result)
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt); // a closed terminal or a dropped ssh session
    std::unique_ptr<CaptureLoop> loop = options.chart.empty() ? MakePlainLoop() : MakeQtLoop();
    stderrReport().repeating = options.repeat >= 0;
    CaptureJob job(stderrReport(), *loop);
    return runJob(options, job, result);
}

} // namespace kym::capture
