#include "Capture.h"

#include "CaptureLoop.h"
#include "LinkReport.h"
#include "TimingOptions.h"

#include "control/ControlModule.h"
#include "control/ControlTexts.h"
#include "control/DlgUpdatingTarget.h"
#include "control/KymorisDoc.h"
#include "device/DevComm.h"
#include "export/CsvWriter.h"
#include "export/EngValues.h"
#include "export/MatWriter.h"
#include "graphic/ZuGraphCtrl.h"
#include "platform/sys/CNum.h"
#include "settings/TraceLog.h"
#include "support/Support.h"
#include "target/DlgAcqProgress.h"
#include "target/OscMemReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace kym::capture {
namespace {

constexpr unsigned kPollTimer = 2;
constexpr unsigned kPollPeriodMs = 100;
constexpr unsigned kReadWatchTimer = 3;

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

// One line per message; a laid-out table (the version message) keeps its lines.
void say(const std::string& text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    if (t.find('\t') == std::string::npos)
        std::replace(t.begin(), t.end(), '\n', ' ');
    std::fprintf(stderr, "kymoris-capture: %s\n", t.c_str());
}

// Message boxes become lines on standard error; a question cannot be answered here, so it
// is answered No and said, and dialogs are refused.
class HeadlessUi : public UiServices {
public:
    int messageBox(WindowHandle, std::string_view text, std::string_view, unsigned type) override
    {
        const unsigned buttons = type & MB_TYPEMASK;
        if (buttons == MB_OK) {
            say(std::string(text));
            return IDOK;
        }
        say(std::string(text) + "\n(a question kymoris-capture cannot answer: taken as No)");
        return buttons == MB_OKCANCEL ? IDCANCEL : IDNO;
    }
    std::optional<FileDialogResult> fileDialog(const FileDialogRequest&) override
    {
        say("a file dialog was asked for; give every path on the command line");
        return std::nullopt;
    }
    std::optional<COLORREF> colorDialog(const ColorDialogRequest&) override { return std::nullopt; }
    std::shared_ptr<Printer> printDialog(const PrintDialogRequest&) override { return nullptr; }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}
};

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

class CaptureRun : public CKymorisDocView, public MessageHandler {
public:
    CaptureRun(const CaptureOptions& o, CaptureLoop& loop) : m_o(o), m_loop(loop) {}

    int Run();

    // DocumentObserver
    void ErrorShown(const std::string& text) override;
    void NewAcquisitionFailed() override { say(GetResourceString(ctlres::NewAcqFailed)); }
    void VerifyFailed(VerifyResult result) override;
    void VersionsDiffer(const VersionTexts& t) override;
    void DefinitionsIncompatible() override { say(GetResourceString(ctlres::IncompatibleDefinitions)); }
    void WatchStarted(COscMng& manager, RunKind kind) override;
    void WatchStopped(COscMng& manager, RunKind kind) override;
    void UpdatingStarted() override;
    void ChartToSave(const std::string& acquisitionFile) override;

    // CKymorisDocView
    WindowHandle OwnerWindow() const override { return {}; }
    int RunState() const override { return m_runState; }
    MessageWindow* ReaderNotifyWindow() override { return m_window.get(); }
    std::optional<std::string> AskAcquisitionName(const std::string&) override { return std::nullopt; }
    bool ShowAcquisitionProperties(int) override { return false; }

    // MessageHandler
    void onTimer(unsigned id) override;
    intptr_t onMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

private:
    using Clock = std::chrono::steady_clock;

    bool fail(const std::string& reason)
    {
        if (!reason.empty())
            say(reason);
        m_failed = true;
        return false;
    }
    bool setUpChart();
    bool setUpAcquisition();
    int runConnected();
    int saveCapture(int number);
    bool exportValues(const AcquisitionRecord& acq, std::FILE* notes);
    void reportTiming();
    void reportLink();
    void takeReadFigures(const COscMemReader& reader);
    void showTracks();
    void poll();
    void watchRead();
    void endOfRead();
    double elapsedS(Clock::time_point since) const
    {
        return std::chrono::duration<double>(Clock::now() - since).count();
    }

    const CaptureOptions& m_o;
    // The files of the capture in hand: the options' own, or numbered ones with --repeat.
    struct Files {
        std::string save, chart, csv, mat;
    } m_files{m_o.save, m_o.chart, m_o.csv, m_o.mat};
    bool m_interruptedWaiting = false;
    CaptureLoop& m_loop;
    std::unique_ptr<MessageWindow> m_window;
    CKymorisDoc m_doc;
    CZuGraphCtrl m_chart;
    int m_runState = kRunIdle;
    bool m_versionFailed = false;
    bool m_linkFailed = false;
    bool m_done = false;
    bool m_failed = false;
    bool m_chartSaved = false;
    int m_lastState = -1;
    Clock::time_point m_runStart;
    Clock::time_point m_lastProgress;
    uint32_t m_progress = 0;
    std::optional<uint16_t> m_askedRate;
    std::optional<uint16_t> m_askedSamples;
    bool m_readStarted = false;
    Clock::time_point m_readStart;
    MemoryReadFigures m_read;
};

void CaptureRun::ErrorShown(const std::string& text)
{
    say(text);
    m_linkFailed = true;
}

void CaptureRun::VerifyFailed(VerifyResult result)
{
    const unsigned id = VerifyFailureText(result);
    say(GetResourceString(id));
    if (id == ctlres::HardwareVersionReadError) {
        // The control's text names no cause; the link knows it, and what to check follows.
        std::string why;
        {
            std::lock_guard lock(m_doc.LinkLock());
            if (const CDevComm* link = m_doc.DevComm())
                why = link->GetErrorText();
        }
        say("the drive at " + m_o.config + " did not answer the version read" +
            (why.empty() ? std::string() : " (" + why + ")") +
            "; check the cable, the drive's node address and baud rate, or give a longer reply timeout "
            "(\"Vexo:NODE,TIMEOUT_MS#...\")");
    }
    m_versionFailed = true;
}

void CaptureRun::VersionsDiffer(const VersionTexts& t)
{
    say(cformat(GetResourceString(ctlres::VersionTable), t.driveName.c_str(), t.fileName.c_str(), int(t.driveId1),
                int(t.fileId1), int(t.driveId2), int(t.fileId2)));
    m_versionFailed = true;
}

void CaptureRun::WatchStarted(COscMng&, RunKind kind)
{
    m_runState = kind == RunKind::Start ? kRunStart : kRunArm;
    m_runStart = Clock::now();
    m_window->setTimer(kPollTimer, kPollPeriodMs);
}

void CaptureRun::WatchStopped(COscMng& manager, RunKind)
{
    m_window->killTimer(kPollTimer);
    m_runState = kRunIdle;
    manager.DisarmTrigger();
}

void CaptureRun::UpdatingStarted()
{
    if (stderrIsTerminal())
        say(GetResourceString(ctlres::UpdatingTarget));
}

void CaptureRun::ChartToSave(const std::string&)
{
    if (!m_files.chart.empty() && m_chart.IsCreated()) {
        const HRESULT hr = m_chart->Save(m_files.chart);
        m_chartSaved = SUCCEEDED(hr);
        if (!m_chartSaved)
            say("cannot write the chart file " + m_files.chart + ": " + hresultText(hr));
    }
}

bool CaptureRun::setUpChart()
{
    const HRESULT hr = m_chart.Create(m_loop.ChartParent(), Rect{0, 0, 1000, 600});
    if (FAILED(hr))
        return fail("cannot create the chart control (ZuGraph3.ZuGraphCtl3): " + hresultText(hr) +
                    "; register libZuGraph3.so with kymoris-regsvr, or leave out --chart");
    // As the control sets its chart up.
    CZuGraphCtl3& c = m_chart.GetControl();
    c.SetBackColor(0);
    c.SetGraphColor(0xC0C0C0);
    c.SetDragDropEnable(0);
    c.SetMeasureBar(0);
    c.SetViewRange(0.0);
    c.SetXScale(10000.0f);
    return true;
}

bool CaptureRun::setUpAcquisition()
{
    COscMng& m = *m_doc.Manager();
    AcquisitionRecord* acq = m.CurrentAcquisition();
    if (!acq)
        return fail("the definitions gave no acquisition");
    for (const std::string& name : m_o.signals)
        if (!m.AddSignal(name))
            return fail("\"" + name + "\" is not a signal of " + m_o.defs + " that can be sampled");
    const TimingChoice timing =
        ResolveTiming({m_o.sampleTimeMs, m_o.durationMs, m_o.rate, m_o.samples}, acq->Setup(), acq->SignalCount());
    if (!timing.error.empty())
        return fail(timing.error);
    for (const std::string& note : timing.notes)
        say(note);
    m_askedRate = timing.rate;
    m_askedSamples = timing.samples;
    if (timing.samples)
        m.SetSamples(*timing.samples);
    if (timing.rate)
        acq->Setup().rate = *timing.rate;
    if (!m_o.trigger.empty()) {
        if (!m.SetTriggerSignal(m_o.trigger))
            return fail("\"" + m_o.trigger + "\" is not a signal of " + m_o.defs + " that can trigger");
        const SIGN_REC* sig = m.TriggerSignal();
        m.SetTriggerLevel(m.ToRaw(m_o.level, sig->scale, sig->offset));
        m.SetTriggerSlope(m_o.slope);
        m.SetTriggerOffset(double(m_o.delay));
    }
    // As a confirmed properties sheet leaves it.
    acq->SetDefinitionsName(m_doc.DefFilePath());
    m_doc.SetSessionId(uint32_t(std::time(nullptr)));
    m_doc.SetTargetDirty();
    return true;
}

// The current acquisition's signals as chart tracks, as the control shows an acquisition.
void CaptureRun::showTracks()
{
    const AcquisitionRecord* acq = m_doc.Manager()->CurrentAcquisition();
    CZuGraphCtl3& c = m_chart.GetControl();
    c.RemoveAllTracks();
    for (int i = 0; i < acq->SignalCount(); ++i) {
        const SIGN_REC* s = acq->Signal(i);
        if (!s)
            continue;
        const std::string name(SignalName(*s));
        c.AddTrack(name);
        CTrack3 t = c.GetTrack(name);
        const std::string um(s->um, strnlen(s->um, sizeof s->um));
        const std::string descr(s->descr, strnlen(s->descr, sizeof s->descr));
        if (!um.empty())
            t.SetUm(um);
        t.SetDigitalView(0);
        t.SetUserData(Variant(std::int32_t(s->idx)));
        if (!descr.empty())
            t.SetNote(descr);
    }
    c.SetDimBuffer(acq->Setup().samples);
    c.SetViewRange(0.0);
    c.SetTriggerPos(float(m_doc.Manager()->GetTriggerPosition()));
}

void CaptureRun::onTimer(unsigned id)
{
    if (id == kPollTimer)
        poll();
    else if (id == kReadWatchTimer)
        watchRead();
}

void CaptureRun::poll()
{
    COscMng& m = *m_doc.Manager();
    if (g_interrupted) {
        m_window->killTimer(kPollTimer);
        m.DisarmTrigger();
        m_interruptedWaiting = true;
        fail(m_o.repeat >= 0 ? std::string() : std::string("interrupted while waiting for the capture"));
        return;
    }
    const int state = m.GetAcqState();
    if (state == kAcqStateUnknown) {
        // A link that has gone answers no later poll either: the run ends with its reason.
        std::string gone;
        {
            std::lock_guard lock(m_doc.LinkLock());
            if (const CDevComm* link = m_doc.DevComm(); link && link->GetError() == DevError::LinkLost)
                gone = link->GetErrorText();
        }
        if (!gone.empty()) {
            m_window->killTimer(kPollTimer);
            fail(GetResourceString(ctlres::ReadCommError) + std::string(": ") + gone);
            return;
        }
    }
    if (state != m_lastState && stderrIsTerminal()) {
        const unsigned text = state == kAcqStateArmed ? ctlres::StateReady : state == kAcqStateAcquiring ? ctlres::StateTriggered : ctlres::StateStop;
        if (state != kAcqStateUnknown)
            say(std::string("target: ") + GetResourceString(text));
    }
    m_lastState = state;
    if (state == kAcqStateStopped) {
        m_window->killTimer(kPollTimer);
        if (!m.StartMemRead()) {
            fail("the read-out of the samples did not start");
            return;
        }
        m_lastProgress = Clock::now();
        m_readStart = m_lastProgress;
        m_readStarted = true;
        m_progress = 0;
        m_window->setTimer(kReadWatchTimer, kPollPeriodMs);
        return;
    }
    if (elapsedS(m_runStart) > m_o.timeoutS) {
        m_window->killTimer(kPollTimer);
        m.DisarmTrigger();
        fail(cformat("no capture within %g s (the target %s)", m_o.timeoutS,
                     state == kAcqStateArmed       ? "is still waiting for its trigger"
                     : state == kAcqStateAcquiring ? "is still recording"
                                                   : "does not answer the state query"));
    }
}

// While reading: a link that stops answering ends the read-out instead of waiting forever.
void CaptureRun::watchRead()
{
    COscMng& m = *m_doc.Manager();
    const COscMemReader* reader = m.MemReader();
    if (!reader)
        return;
    const uint32_t progress = reader->Progress();
    if (progress != m_progress) {
        m_progress = progress;
        m_lastProgress = Clock::now();
    }
    const bool stalled = elapsedS(m_lastProgress) > m_o.timeoutS;
    // A repeated run's first signal waits for the capture in hand.
    const bool interrupted = m_o.repeat >= 0 ? g_signals.load() > 1 : g_interrupted.load();
    if (!interrupted && !stalled)
        return;
    m_window->killTimer(kReadWatchTimer);
    takeReadFigures(*reader);
    m.StopMemRead(true);
    m_runState = kRunIdle;
    fail(interrupted ? std::string("interrupted while reading the samples")
                       : cformat("%s: no sample came for %g s while reading (%u read)", GetResourceString(ctlres::ReadCommError),
                                 m_o.timeoutS, progress));
}

intptr_t CaptureRun::onMessage(uint32_t msg, uintptr_t wParam, intptr_t)
{
    if (msg == kMemReadDoneMessage && wParam == 0)
        endOfRead();
    return 0;
}

void CaptureRun::endOfRead()
{
    m_window->killTimer(kReadWatchTimer);
    m_runState = kRunIdle;
    COscMng& m = *m_doc.Manager();
    if (const COscMemReader* reader = m.MemReader())
        takeReadFigures(*reader);
    const auto status = COscMemReader::Status(m.StopMemRead(false));
    if (status != COscMemReader::kStatusDone) {
        m.SetLoadingMark(false);
        const unsigned shown = ReaderFailureText(status);
        const unsigned id = shown ? shown : unsigned(ctlres::ReadCommError);
        fail(status == COscMemReader::kStatusCancelled  ? std::string("the read-out was cancelled")
             : status == COscMemReader::kStatusLinkLost ? GetResourceString(ctlres::ReadCommError) + std::string(": ") +
                                                              m.ReadErrorText()
                                                         : std::string(GetResourceString(id)));
        return;
    }
    if (m_chart.IsCreated()) {
        m_chart->SetTriggerPos(float(m.GetTriggerPosition()));
        m.FillTracks(&m_chart.GetControl());
        m_chart->Update();
    } else {
        // Filling the tracks is what reads the capture's window from the drive; without a
        // chart the saved data file would call it unknown, and a load would show an armed
        // capture's ring buffer out of order.
        int first = 0, last = 0;
        m.ReadTriggerIndices(first, last);
    }
    m.SetLoadingMark(false);
    m_done = true;
}

void CaptureRun::takeReadFigures(const COscMemReader& reader)
{
    m_read.bytes = uint64_t(reader.Progress()) * 4;
    m_read.seconds = elapsedS(m_readStart);
    m_read.packets = reader.Packets();
    m_read.pauseMs = reader.Delay();
}

// What the drive will use, as the update read it back.
void CaptureRun::reportTiming()
{
    const OscSetup& s = m_doc.Manager()->CurrentAcquisition()->Setup();
    if (m_askedSamples && s.samples != *m_askedSamples)
        say(cformat("the target keeps %d samples per channel, not the %d asked for", int(s.samples),
                    int(*m_askedSamples)));
    if (m_askedRate && s.rate != *m_askedRate)
        say(cformat("the target uses divider %d, not the %d asked for", int(s.rate), int(*m_askedRate)));
    say(cformat("sample time %s ms (divider %d), duration %s ms (%d samples per channel)",
                FormatMs(s.SamplePeriodMs()).c_str(), int(s.rate),
                FormatMs(double(s.samples) * s.SamplePeriodMs()).c_str(), int(s.samples)));
}

void CaptureRun::reportLink()
{
    DevLinkStats stats;
    {
        std::lock_guard lock(m_doc.LinkLock());
        const CDevComm* link = m_doc.DevComm();
        if (!link)
            return;
        stats = link->GetStats();
    }
    const std::string counts = LinkStatsText(stats);
    say("link: " + counts);
    TraceText(1, ("Link statistics: " + counts).c_str());
    if (!m_readStarted)
        return;
    const std::string rate = MemoryRateText(m_read, m_o.config);
    say("memory read: " + rate);
    TraceText(1, ("Memory read: " + rate).c_str());
}

int CaptureRun::Run()
{
    m_window = m_loop.CreateWindow(this);
    m_doc.SetView(this);
    if (!m_o.chart.empty() && !setUpChart())
        return 1;
    if (m_doc.OpenDefFile(m_o.defs, 0) != 1)
        return 1;
    m_doc.SetDevConfig(m_o.config);
    m_doc.ToggleConnection();
    if (!m_doc.IsConnected()) {
        if (!m_versionFailed && !m_linkFailed)
            say("the target at " + m_o.config + " did not give its oscilloscope configuration: " +
                m_doc.Manager()->GetErrorText());
        return 1;
    }
    const int rc = runConnected();
    // The counts help most when the run failed, so they come whatever its end.
    reportLink();
    return rc;
}

int CaptureRun::runConnected()
{
    if (m_versionFailed || !setUpAcquisition())
        return 1;
    if (m_chart.IsCreated())
        showTracks();

    const bool repeating = m_o.repeat >= 0;
    int saved = 0;
    for (int n = 1;; ++n) {
        if (repeating) {
            m_files = {NumberedPath(m_o.save, n), NumberedPath(m_o.chart, n), NumberedPath(m_o.csv, n),
                       NumberedPath(m_o.mat, n)};
            m_done = m_failed = m_chartSaved = false;
            m_lastState = -1;
            if (n > 1 && m_chart.IsCreated())
                m_chart->Reset(); // the tracks take the next capture alone
        }
        m_o.arm ? m_doc.ArmRun() : m_doc.StartRun();
        if (m_runState == kRunIdle)
            return 1; // the document has said why
        if (n == 1)
            reportTiming();
        // The timers end the run: by the end of the read-out, a failure or a timeout.
        m_loop.RunUntil([this] { return m_done || m_failed; }, 24 * 3600 * 1000);
        if (!m_done) {
            // Ctrl-C while the drive waited: the captures before it are what was asked for.
            if (repeating && m_interruptedWaiting && saved > 0) {
                say(cformat("interrupted: %d capture%s saved", saved, saved == 1 ? "" : "s"));
                return 0;
            }
            if (repeating && m_interruptedWaiting)
                say("interrupted while waiting for the capture");
            return 1;
        }
        const int rc = saveCapture(repeating ? n : 0);
        if (rc != 0)
            return rc;
        ++saved;
        if (!repeating || (m_o.repeat > 0 && n >= m_o.repeat))
            return 0;
        if (g_interrupted) {
            say(cformat("interrupted: %d capture%s saved", saved, saved == 1 ? "" : "s"));
            return 0;
        }
    }
}

// The acquisition, its chart file and the exports of the capture in hand; with `number`
// (repeated captures) one line for all of them.
int CaptureRun::saveCapture(int number)
{
    if (!m_files.save.empty() && !m_doc.SaveAcquisition(m_files.save))
        return 1;
    if (!m_files.chart.empty() && !m_chartSaved) {
        // The document saves the acquisition after the chart; the capture is kept.
        say("the acquisition itself was saved as " + m_files.save);
        return 1;
    }
    // With the CSV on standard output the notes go beside it, to standard error.
    std::FILE* notes = m_files.csv == "-" ? stderr : stdout;
    const AcquisitionRecord* acq = m_doc.Manager()->CurrentAcquisition();
    if (number > 0) {
        if (!exportValues(*acq, nullptr))
            return 1;
        std::string files;
        for (const std::string* f : {&m_files.save, &m_files.chart, &m_files.csv, &m_files.mat})
            if (!f->empty())
                files += (files.empty() ? "" : ", ") + *f;
        std::fprintf(notes, "capture %d: saved %s: %d channel%s x %d samples\n", number, files.c_str(),
                     acq->ChannelCount(), acq->ChannelCount() == 1 ? "" : "s", int(acq->Setup().samples));
        std::fflush(notes);
        return 0;
    }
    if (!m_files.save.empty())
        std::fprintf(notes, "saved %s: %d channel%s x %d samples\n", m_files.save.c_str(), acq->ChannelCount(),
                     acq->ChannelCount() == 1 ? "" : "s", int(acq->Setup().samples));
    if (!m_files.chart.empty())
        std::fprintf(notes, "saved %s\n", m_files.chart.c_str());
    return exportValues(*acq, notes) ? 0 : 1;
}

bool CaptureRun::exportValues(const AcquisitionRecord& acq, std::FILE* notes)
{
    if (m_files.csv.empty() && m_files.mat.empty())
        return true;
    const SampleScaling scaling = ScalingOf(*m_doc.Manager());
    const std::vector<ChannelSeries> channels = AcquisitionEngValues(acq, scaling);
    std::string why;
    if (m_files.csv == "-") {
        const std::string text = CsvText(channels);
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            say("cannot write the CSV to standard output");
            return false;
        }
    } else if (!m_files.csv.empty()) {
        if (!WriteCsvFile(m_files.csv, channels, why)) {
            say(m_files.csv + ": cannot write the file: " + why);
            return false;
        }
        if (notes)
            std::fprintf(notes, "saved %s\n", m_files.csv.c_str());
    }
    if (!m_files.mat.empty()) {
        if (!WriteMatFile(m_files.mat, channels, CaptureSetupOf(acq, scaling), why)) {
            say(m_files.mat + ": cannot write the file: " + why);
            return false;
        }
        if (notes)
            std::fprintf(notes, "saved %s\n", m_files.mat.c_str());
    }
    return true;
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
    return std::make_unique<HeadlessUi>();
}

int RunCapture(const CaptureOptions& options)
{
    ControlModuleStart();
    HeadlessUi ui;
    setUiServices(&ui);
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt); // a closed terminal or a dropped ssh session
    std::unique_ptr<CaptureLoop> loop = options.chart.empty() ? MakePlainLoop() : MakeQtLoop();
    CaptureLoop& l = *loop;
    SetAcqProgressPlatform({[&l](MessageHandler* h) { return l.CreateWindow(h); },
                            []() -> std::unique_ptr<AcqProgressView> {
                                if (stderrIsTerminal())
                                    return std::make_unique<TerminalProgress>();
                                return nullptr;
                            }});
    int rc = 1;
    {
        CaptureRun run(options, l);
        rc = run.Run();
    }
    SetAcqProgressPlatform({});
    setUiServices(nullptr);
    return rc;
}

} // namespace kym::capture
