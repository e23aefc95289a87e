/*
 * Captures, loads and saves a drive's oscilloscope data by running the control's document without
 * a user present. The public methods of CaptureJob mostly open an Impl::Call, which installs the
 * job's own UI and progress hooks and clears the last failure, and then hand over to the Impl
 * method of the same purpose. The document reports back through observer callbacks that set flags
 * in Impl, and the waiting method turns these into a result and a JobFailure. A run goes from
 * setup through runOnce(), which pumps the loop while one timer polls the drive's state and a
 * second watches the read-out. Definitions must be open before connecting, a connection must stand
 * before a run, and a run must have been set up before RunAgain() can repeat it.
 */
#include "capture/CaptureJob.h"

#include "capture/LinkReport.h"
#include "capture/TimingOptions.h"

#include "acq/AcqData.h"
#include "control/ControlModule.h"
#include "control/ControlTexts.h"
#include "control/DlgUpdatingTarget.h"
#include "control/KymorisDoc.h"
#include "defs/OscDefFile.h"
#include "export/CsvWriter.h"
#include "export/MatWriter.h"
#include "graphic/ZuGraphCtrl.h"
#include "platform/profile/Profile.h"
#include "platform/sys/CNum.h"
#include "settings/TraceLog.h"
#include "support/Support.h"
#include "target/DlgAcqProgress.h"
#include "target/OscMemReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <strings.h>

namespace kym::capture {

// A report that doesn't override this offers no progress view, and the null goes on to whoever
// asks the installed progress platform for one.
std::unique_ptr<AcqProgressView> JobReport::Progress() { return nullptr; }

namespace {

// Both timers run on the same window and onTimer() tells them apart by these ids, so the two must
// differ. They share the 100 ms period, which is also how late a timeout or an interrupt can
// normally be noticed.
constexpr unsigned kPollTimer = 2;
constexpr unsigned kPollPeriodMs = 100;
constexpr unsigned kReadWatchTimer = 3;

// The process's UiServices and progress platform are shared: one job call at a time.
std::mutex g_jobCalls;

// Message boxes become report lines; a question cannot be answered here, so it is
// answered No and said, and dialogs are refused.
class HeadlessUi : public UiServices {
public:
    // Keeps a reference, so the report must outlive this object.
    explicit HeadlessUi(JobReport& report) : m_report(report) {}
    int messageBox(WindowHandle, std::string_view text, std::string_view, unsigned type) override
    {
        // The type also carries icon and default-button bits, which have to go before the
        // comparison. For example an OK box with an error icon is 0x10, and the mask leaves 0,
        // which is MB_OK.
        const unsigned buttons = type & MB_TYPEMASK;
        if (buttons == MB_OK) {
            m_report.Say(std::string(text));
            return IDOK;
        }
        // runOnce() reads this count after a start that failed: a question asked in the same call
        // points to the identity check.
        questions++;
        m_report.Say(std::string(text) + "\n(a question kymoris-capture cannot answer: taken as No)");
        // An OK/Cancel box has no No button, so its refusal is Cancel.
        return buttons == MB_OKCANCEL ? IDCANCEL : IDNO;
    }
    std::optional<FileDialogResult> fileDialog(const FileDialogRequest&) override
    {
        m_report.Say("a file dialog was asked for; give every path on the command line");
        // An empty result is what a cancelled dialog looks like, so the asking code takes its
        // cancel path.
        return std::nullopt;
    }
    std::optional<COLORREF> colorDialog(const ColorDialogRequest&) override { return std::nullopt; }
    std::shared_ptr<Printer> printDialog(const PrintDialogRequest&) override { return nullptr; }
    void beginWaitCursor() override {}
    void endWaitCursor() override {}

    int questions = 0;

private:
    JobReport& m_report;
};

// Text fields of the definition records may fill their whole array with no terminator, so the
// length is bounded by the field size. A 4-byte field holding "Volt" gives "Volt" and doesn't run
// on into the next member.
std::string fixedText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

bool isRegularFile(const std::string& path)
{
    // The overload with an error code doesn't throw. A missing path, a folder and a path that
    // cannot be examined all give false.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

// The returned object refers to the report and must not outlive it.
std::unique_ptr<UiServices> MakeHeadlessUi(JobReport& report) { return std::make_unique<HeadlessUi>(report); }

const std::string& DemoDefinitions() { return DemoDefinitionsPath(); }

// Serves as the document's view and as its window's message handler, so what happens during a run
// arrives on the same object that waits for it. The callbacks return little and leave their
// outcome in the flags below. The report and the loop are held by reference and must outlive the
// job.
class CaptureJob::Impl : public CKymorisDocView, public MessageHandler {
public:
    Impl(JobReport& report, CaptureLoop& loop) : m_report(report, m_said), m_loop(loop), m_ui(m_report)
    {
        // The window has to exist before the document can start a read, because
        // ReaderNotifyWindow() hands it out as the place to post to.
        m_window = m_loop.CreateWindow(this);
        m_doc.SetView(this);
    }
    ~Impl() override
    {
        // The reader posts to the window and the document's link goes with the document.
        Call call(*this);
        // The reader is stopped before the link is closed. Both must happen in this body, while
        // the Call still has the job's UI installed: the Call ends with the body, before the
        // members are destroyed.
        m_doc.Manager()->StopMemRead(true);
        m_doc.Connect(false, nullptr);
    }

    // Everything a public call needs around it: the job's UiServices and progress
    // platform installed for its length, and a clean failure.
    class Call {
    public:
        explicit Call(Impl& job) : m_lock(g_jobCalls), m_job(job)
        {
            // Whether services are installed is asked first, and uiServices() is called only if
            // they are. With none before, the destructor puts back null.
            m_hadUi = uiServicesInstalled();
            m_previousUi = m_hadUi ? &uiServices() : nullptr;
            setUiServices(&job.m_ui);
            m_previousProgress = GetAcqProgressPlatform();
            CaptureLoop& l = job.m_loop;
            JobReport& r = job.m_report;
            // The hooks capture the loop and the recording report by reference, which holds
            // because they're replaced again before this call ends.
            SetAcqProgressPlatform({[&l](MessageHandler* h) { return l.CreateWindow(h); },
                                    [&r]() { return r.Progress(); }});
            // The answer is kept, so the destructor undoes what was installed here even if the
            // report would answer differently by then.
            m_deviceMessages = r.TakesDeviceMessages();
            if (m_deviceMessages)
                SetDevMessageHandler([&r](const std::string& text) { r.Say(text); });
            // A new call starts with no failure, no recorded lines and no questions. The result of
            // Failure() is thus about the latest public method that made a Call, and a later
            // successful one wipes it.
            job.m_failure = {};
            job.m_said.clear();
            job.m_ui.questions = 0;
        }
        // Runs while m_lock is still held, since members are destroyed after this body. The next
        // caller therefore finds the previous hooks back in place.
        ~Call()
        {
            if (m_deviceMessages)
                SetDevMessageHandler(nullptr);
            SetAcqProgressPlatform(m_previousProgress);
            setUiServices(m_previousUi);
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        // Declared first so that it's taken before the hooks are touched and released after
        // everything else here.
        std::lock_guard<std::mutex> m_lock;
        Impl& m_job;
        bool m_hadUi = false;
        UiServices* m_previousUi = nullptr;
        AcqProgressPlatform m_previousProgress;
        bool m_deviceMessages = false;
    };

    // DocumentObserver
    void ErrorShown(const std::string& text) override;
    // Only speaks; the line is recorded and becomes the reason if the call then fails without one
    // of its own.
    void NewAcquisitionFailed() override { say(GetResourceString(ctlres::NewAcqFailed)); }
    void VerifyFailed(VerifyResult result) override;
    void VersionsDiffer(const VersionTexts& t) override;
    void DefinitionsIncompatible() override;
    // Being asked for tracks is the sign that the data file was read, and Load() checks this flag
    // after the document returns.
    void TracksToFill(COscMng&) override { m_loaded = true; }
    // A data file that is missing or broken: nothing was loaded, and no chart loads it here.
    bool ChartToLoad(const std::string&) override
    {
        m_loaded = false;
        return false;
    }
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

    bool CreateChart();
    bool Open(const std::string& defs);
    bool Connect(const std::string& config);
    bool Run(const RunRequest& request);
    bool RunAgain();
    bool Save(const std::string& acqPath, const std::string& chartPath);
    bool Load(const std::string& acqPath);
    std::optional<ParameterInfo> FindParameter(const std::string& name);
    std::optional<ParameterInfo> ConnectedParameter(const std::string& name);
    std::optional<double> ReadParameter(const std::string& name);
    std::optional<double> WriteParameter(const std::string& name, double value);
    std::optional<DevLinkStats> LinkStats();
    void ReportLink();
    std::optional<CaptureData> Data();
    bool WriteValues(const std::string& path, bool mat);

    void say(const std::string& text) { m_report.Say(text); }
    // Records the failure; an empty reason stands for what was said during the call.
    bool fail(FailureKind kind, const std::string& reason = {})
    {
        if (!reason.empty())
            say(reason);
        if (m_failure.kind == FailureKind::None) {
            m_failure.kind = kind;
            for (const std::string& line : m_said)
                m_failure.reason += (m_failure.reason.empty() ? "" : "\n") + line;
            if (!reason.empty())
                m_failure.reason = reason;
        }
        return false;
    }
    // The kind a failed exchange with the drive gives: an error reply is a refusal, anything
    // else on the link a link failure; `otherwise` when the last exchange went well.
    FailureKind linkFailureKind(FailureKind otherwise);
    std::string linkErrorText();

    // The caller's report, which also keeps what a call said for its failure's reason.
    class Recorder : public JobReport {
    public:
        Recorder(JobReport& outer, std::vector<std::string>& said) : m_outer(outer), m_said(said) {}
        void Say(const std::string& text) override
        {
            m_said.push_back(text);
            m_outer.Say(text);
        }
        bool Watching() const override { return m_outer.Watching(); }
        std::unique_ptr<AcqProgressView> Progress() override { return m_outer.Progress(); }
        bool Interrupted() override { return m_outer.Interrupted(); }
        bool InterruptedWhileReading() override { return m_outer.InterruptedWhileReading(); }
        bool TakesDeviceMessages() const override { return m_outer.TakesDeviceMessages(); }

    private:
        JobReport& m_outer;
        std::vector<std::string>& m_said;
    };

    // The control's module start (settings, trace log, strings, the demo drive) comes before
    // the document is made.
    struct ModuleStart {
        ModuleStart() { ControlModuleStart(); }
    } m_moduleStart;
    // Lines said during the current call, cleared by the next Call.
    std::vector<std::string> m_said;
    Recorder m_report;
    CaptureLoop& m_loop;
    HeadlessUi m_ui;
    JobFailure m_failure;

private:
    using Clock = std::chrono::steady_clock;

    bool setUpAcquisition(const RunRequest& r);
    bool runOnce(bool first);
    void reportTiming();
    void takeReadFigures(const COscMemReader& reader);
    void showTracks();
    void poll();
    void watchRead();
    void endOfRead();
    double elapsedS(Clock::time_point since) const
    {
        return std::chrono::duration<double>(Clock::now() - since).count();
    }

    // Declared before the document, so it's destroyed after it and stays valid as the reader's
    // target while the document goes down.
    std::unique_ptr<MessageWindow> m_window;
    CKymorisDoc m_doc;
    CZuGraphCtrl m_chart;
    // The last definitions that opened successfully; a failed Open() leaves it as it was.
    std::string m_defs;
    std::string m_config;
    // Filled only while Save() is inside the document's save, so a save that comes from elsewhere
    // writes no chart.
    std::string m_chartPath;
    RunRequest m_lastRequest;
    // True once a request has been set up completely. A setup that stopped halfway must not be
    // repeated by RunAgain().
    bool m_hasRequest = false;
    // WatchStarted() moves it away from idle during the document's start call, which is how
    // runOnce() learns that the start succeeded.
    int m_runState = kRunIdle;
    // Stays set after Connect() fails, since the document may remain connected, and makes Run()
    // refuse that drive until the next Connect().
    bool m_versionFailed = false;
    // Narrows m_versionFailed, and is set together with it: the version could not be read, which
    // is a link matter and not a difference of definitions.
    bool m_versionReadFailed = false;
    bool m_linkFailed = false;
    // This and m_failed are what runOnce() waits on. A timer or message path that ends a run has
    // to set one of them, or the loop goes on waiting.
    bool m_done = false;
    bool m_failed = false;
    bool m_chartSaved = false;
    bool m_loaded = false;
    // Zero means nothing was captured or loaded since the definitions were opened, and Data() and
    // WriteValues() refuse then. It grows with each started run and each successful load, so a
    // caller can compare values to see that the data changed.
    uint64_t m_generation = 0;
    int m_lastState = -1;
    Clock::time_point m_runStart;
    // When the reader's count last moved; the read timeout is measured from here and not from the
    // start of the read.
    Clock::time_point m_lastProgress;
    uint32_t m_progress = 0;
    // What the request led to, empty where it left the setting alone, so reportTiming() can say
    // where the drive chose otherwise.
    std::optional<uint16_t> m_askedRate;
    std::optional<uint16_t> m_askedSamples;
    bool m_readStarted = false;
    Clock::time_point m_readStart;
    MemoryReadFigures m_read;

    friend class CaptureJob;
};

FailureKind CaptureJob::Impl::linkFailureKind(FailureKind otherwise)
{
    // The link object and its error are looked at under the document's lock, so both answers
    // belong to the same moment.
    std::lock_guard lock(m_doc.LinkLock());
    const CDevComm* link = m_doc.DevComm();
    if (!link)
        return FailureKind::Link;
    // The last exchange went well, so the cause lies elsewhere and the caller's own kind stands.
    if (link->GetSuccess())
        return otherwise;
    switch (link->GetError()) {
    case DevError::None: return otherwise;
    case DevError::TargetError: return FailureKind::Refused;
    case DevError::BadArgument: return FailureKind::Request;
    default: return FailureKind::Link;
    }
}

std::string CaptureJob::Impl::linkErrorText()
{
    std::lock_guard lock(m_doc.LinkLock());
    const CDevComm* link = m_doc.DevComm();
    return link ? link->GetErrorText() : std::string("not connected");
}

void CaptureJob::Impl::ErrorShown(const std::string& text)
{
    say(text);
    // Connect() uses this to class the failure as a link failure, with the text just said as its
    // reason.
    m_linkFailed = true;
}

void CaptureJob::Impl::VerifyFailed(VerifyResult result)
{
    const unsigned id = VerifyFailureText(result);
    say(GetResourceString(id));
    if (id == ctlres::HardwareVersionReadError) {
        // The control's text names no cause; the link knows it, and what to check follows.
        const std::string why = m_doc.DevComm() ? linkErrorText() : std::string();
        say("the drive at " + m_config + " did not answer the version read" +
            (why.empty() ? std::string() : " (" + why + ")") +
            "; check the cable, the drive's node address and baud rate, or give a longer reply timeout "
            "(\"Vexo:NODE,TIMEOUT_MS#...\")");
        // Set in addition to m_versionFailed below, since callers test the general flag first and
        // then pick the kind by this one.
        m_versionReadFailed = true;
    }
    m_versionFailed = true;
}

void CaptureJob::Impl::VersionsDiffer(const VersionTexts& t)
{
    say(cformat(GetResourceString(ctlres::VersionTable), t.driveName.c_str(), t.fileName.c_str(), int(t.driveId1),
                int(t.fileId1), int(t.driveId2), int(t.fileId2)));
    m_versionFailed = true;
}

void CaptureJob::Impl::DefinitionsIncompatible()
{
    // A loaded acquisition without definitions takes its signals from its data file.
    if (m_doc.Manager()->HasDefinitions())
        say(GetResourceString(ctlres::IncompatibleDefinitions));
}

void CaptureJob::Impl::WatchStarted(COscMng&, RunKind kind)
{
    m_runState = kind == RunKind::Start ? kRunStart : kRunArm;
    m_runStart = Clock::now();
    // The run is followed from the loop by poll(), so this callback returns at once and the
    // document's start call can finish.
    m_window->setTimer(kPollTimer, kPollPeriodMs);
}

void CaptureJob::Impl::WatchStopped(COscMng& manager, RunKind)
{
    m_window->killTimer(kPollTimer);
    m_runState = kRunIdle;
    // Leaves no armed trigger behind on the drive when the document ends the watch.
    manager.DisarmTrigger();
}

void CaptureJob::Impl::UpdatingStarted()
{
    if (m_report.Watching())
        say(GetResourceString(ctlres::UpdatingTarget));
}

void CaptureJob::Impl::ChartToSave(const std::string&)
{
    // Called from within the document's save. Without a path or a created chart it does nothing
    // and m_chartSaved stays false, which Save() turns into a failure if a chart was asked for.
    if (!m_chartPath.empty() && m_chart.IsCreated()) {
        const HRESULT hr = m_chart->Save(m_chartPath);
        m_chartSaved = SUCCEEDED(hr);
        if (!m_chartSaved)
            say("cannot write the chart file " + m_chartPath + ": " + hresultText(hr));
    }
}

bool CaptureJob::Impl::CreateChart()
{
    const HRESULT hr = m_chart.Create(m_loop.ChartParent(), Rect{0, 0, 1000, 600});
    if (FAILED(hr))
        return fail(FailureKind::Failed, "cannot create the chart control (ZuGraph3.ZuGraphCtl3): " + hresultText(hr) +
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

bool CaptureJob::Impl::Open(const std::string& defs)
{
    // The document has already said what was wrong, so no reason is given and the recorded lines
    // become it.
    if (m_doc.OpenDefFile(defs, 0) != 1)
        return fail(FailureKind::Definitions);
    m_defs = defs;
    // Data taken with the previous definitions no longer counts as captured.
    m_generation = 0;
    m_loaded = false;
    return true;
}

bool CaptureJob::Impl::Connect(const std::string& config)
{
    if (!m_doc.Manager()->HasDefinitions())
        return fail(FailureKind::Definitions, "no definitions are open");
    m_config = config;
    // Cleared before the connection is made, because the callbacks set these flags while
    // ToggleConnection() runs.
    m_versionFailed = m_versionReadFailed = m_linkFailed = false;
    m_doc.SetDevConfig(config);
    m_doc.ToggleConnection();
    if (!m_doc.IsConnected()) {
        // Link causes are tested first: a failed version read sets m_versionFailed as well and
        // would otherwise be reported as a definitions problem.
        if (m_linkFailed || m_versionReadFailed)
            return fail(FailureKind::Link);
        if (m_versionFailed)
            return fail(FailureKind::Definitions);
        // No callback gave a cause, so the kind comes from the last exchange and the text from the
        // manager.
        return fail(linkFailureKind(FailureKind::Link), "the target at " + config +
                                                            " did not give its oscilloscope configuration: " +
                                                            m_doc.Manager()->GetErrorText());
    }
    // The document stays connected after a version difference, as the control does; the
    // job goes no further with that drive.
    if (m_versionFailed)
        return fail(m_versionReadFailed ? FailureKind::Link : FailureKind::Definitions);
    return true;
}

// Brings the current acquisition in line with the request. The order counts: signals come first
// because the timing depends on how many there are, and the timing is settled before samples and
// divider are stored. It runs once per request; RunAgain() relies on what it leaves.
bool CaptureJob::Impl::setUpAcquisition(const RunRequest& r)
{
    COscMng& m = *m_doc.Manager();
    AcquisitionRecord* acq = m.CurrentAcquisition();
    if (!acq)
        return fail(FailureKind::Failed, "the definitions gave no acquisition");
    // A job's earlier run (or load) leaves its signals: this run names its own.
    while (acq->SignalCount() > 0)
        acq->RemoveSignal(SignalName(*acq->Signal(0)));
    for (const std::string& name : r.signals)
        if (!m.AddSignal(name))
            return fail(FailureKind::Definitions,
                        "\"" + name + "\" is not a signal of " + m_defs + " that can be sampled");
    // Request times and explicit counts are turned into divider and sample count here. An unset
    // value in the answer keeps what the setup already has.
    const TimingChoice timing =
        ResolveTiming({r.sampleTimeMs, r.durationMs, r.rate, r.samples}, acq->Setup(), acq->SignalCount());
    if (!timing.error.empty())
        return fail(FailureKind::Request, timing.error);
    for (const std::string& note : timing.notes)
        say(note);
    m_askedRate = timing.rate;
    m_askedSamples = timing.samples;
    if (timing.samples)
        m.SetSamples(*timing.samples);
    if (timing.rate)
        acq->Setup().rate = *timing.rate;
    if (!r.trigger.empty()) {
        if (!m.SetTriggerSignal(r.trigger))
            return fail(FailureKind::Definitions,
                        "\"" + r.trigger + "\" is not a signal of " + m_defs + " that can trigger");
        const SIGN_REC* sig = m.TriggerSignal();
        // The request gives the level in the signal's engineering units, while the trigger takes
        // the raw value, so the signal must be known before the level can be converted.
        m.SetTriggerLevel(m.ToRaw(r.level, sig->scale, sig->offset));
        m.SetTriggerSlope(r.slope);
        m.SetTriggerOffset(double(r.delay));
    } else {
        // Clears a trigger signal that an earlier run or a load may have left, which would
        // otherwise apply to this run too.
        m.SetTriggerSignal("");
    }
    // As a confirmed properties sheet leaves it.
    acq->SetDefinitionsName(m_doc.DefFilePath());
    // Seconds of the clock, so two setups within the same second share an id, and so do the
    // repeats made by RunAgain().
    m_doc.SetSessionId(uint32_t(std::time(nullptr)));
    m_doc.SetTargetDirty();
    return true;
}

// The current acquisition's signals as chart tracks, as the control shows an acquisition.
void CaptureJob::Impl::showTracks()
{
    const AcquisitionRecord* acq = m_doc.Manager()->CurrentAcquisition();
    CZuGraphCtl3& c = m_chart.GetControl();
    // Tracks of an earlier request go first, since that run may have had other signals.
    c.RemoveAllTracks();
    for (int i = 0; i < acq->SignalCount(); ++i) {
        const SIGN_REC* s = acq->Signal(i);
        if (!s)
            continue;
        const std::string name(SignalName(*s));
        c.AddTrack(name);
        CTrack3 t = c.GetTrack(name);
        const std::string um = fixedText(s->um, sizeof s->um);
        const std::string descr = fixedText(s->descr, sizeof s->descr);
        if (!um.empty())
            t.SetUm(um);
        t.SetDigitalView(0);
        t.SetUserData(Variant(std::int32_t(s->idx)));
        if (!descr.empty())
            t.SetNote(descr);
    }
    // The tracks are sized for the samples per channel of this setup, so this has to follow
    // setUpAcquisition().
    c.SetDimBuffer(acq->Setup().samples);
    c.SetViewRange(0.0);
    c.SetTriggerPos(float(m_doc.Manager()->GetTriggerPosition()));
}

void CaptureJob::Impl::onTimer(unsigned id)
{
    if (id == kPollTimer)
        poll();
    else if (id == kReadWatchTimer)
        watchRead();
}

// One step of the wait for a capture, run by the timer: an interrupt is looked at first, then a
// lost link, then the drive's state, and the timeout last. A capture that's complete is therefore
// read out even if the time ran over since the previous poll.
void CaptureJob::Impl::poll()
{
    COscMng& m = *m_doc.Manager();
    if (m_report.Interrupted()) {
        m_window->killTimer(kPollTimer);
        m.DisarmTrigger();
        m_runState = kRunIdle;
        m_failed = true;
        // Captures in a row say how many came before it instead.
        fail(FailureKind::Interrupted,
             m_lastRequest.repeating ? std::string() : std::string("interrupted while waiting for the capture"));
        // Separates an interrupt during the wait from one during the read-out, which watchRead()
        // reports with the same kind.
        m_failure.interruptedWaiting = true;
        return;
    }
    const int state = m.GetAcqState();
    if (state == kAcqStateUnknown) {
        // A link that has gone answers no later poll either: the run ends with its reason.
        std::string gone;
        {
            // The text is copied under the lock, and fail() is called after it's released, so the
            // report isn't called with the link held.
            std::lock_guard lock(m_doc.LinkLock());
            if (const CDevComm* link = m_doc.DevComm(); link && link->GetError() == DevError::LinkLost)
                gone = link->GetErrorText();
        }
        // A single unanswered query doesn't end the run. With the link not marked lost, polling
        // goes on until the timeout.
        if (!gone.empty()) {
            m_window->killTimer(kPollTimer);
            m_runState = kRunIdle;
            m_failed = true;
            fail(FailureKind::Link, GetResourceString(ctlres::ReadCommError) + std::string(": ") + gone);
            return;
        }
    }
    // States are said when they change, not at every poll, and an unknown state is kept silent.
    if (state != m_lastState && m_report.Watching()) {
        const unsigned text = state == kAcqStateArmed       ? ctlres::StateReady
                              : state == kAcqStateAcquiring ? ctlres::StateTriggered
                                                            : ctlres::StateStop;
        if (state != kAcqStateUnknown)
            say(std::string("target: ") + GetResourceString(text));
    }
    m_lastState = state;
    if (state == kAcqStateStopped) {
        m_window->killTimer(kPollTimer);
        if (!m.StartMemRead()) {
            m_failed = true;
            fail(FailureKind::Failed, "the read-out of the samples did not start");
            return;
        }
        // The read's timeout starts now, so the time spent waiting for the trigger doesn't count
        // against it.
        m_lastProgress = Clock::now();
        m_readStart = m_lastProgress;
        m_readStarted = true;
        m_progress = 0;
        // The second timer takes over from the poll timer, which was stopped above; the end of the
        // read is announced by a message to the window.
        m_window->setTimer(kReadWatchTimer, kPollPeriodMs);
        return;
    }
    // Counts from WatchStarted(). With a timeout of 5 s the first poll after 5 s gives up, whether
    // the drive is armed, recording or silent.
    if (elapsedS(m_runStart) > m_lastRequest.timeoutS) {
        m_window->killTimer(kPollTimer);
        m.DisarmTrigger();
        m_runState = kRunIdle;
        m_failed = true;
        // A drive that stopped answering is a lost link, not a late trigger.
        const bool silent = state == kAcqStateUnknown;
        fail(silent ? FailureKind::Link : FailureKind::Timeout,
             cformat("no capture within %g s (the target %s)", m_lastRequest.timeoutS,
                     state == kAcqStateArmed       ? "is still waiting for its trigger"
                     : state == kAcqStateAcquiring ? "is still recording"
                                                   : "does not answer the state query"));
    }
}

// While reading: a link that stops answering ends the read-out instead of waiting forever.
void CaptureJob::Impl::watchRead()
{
    COscMng& m = *m_doc.Manager();
    const COscMemReader* reader = m.MemReader();
    // With no reader there is no progress to judge, and the timer just comes round again.
    if (!reader)
        return;
    const uint32_t progress = reader->Progress();
    // Any movement restarts the clock. With a timeout of 5 s, a read of a minute is fine as long
    // as the count moves at least every 5 s.
    if (progress != m_progress) {
        m_progress = progress;
        m_lastProgress = Clock::now();
    }
    const bool stalled = elapsedS(m_lastProgress) > m_lastRequest.timeoutS;
    const bool interrupted = m_report.InterruptedWhileReading();
    if (!interrupted && !stalled)
        return;
    m_window->killTimer(kReadWatchTimer);
    // The figures come from the reader, so they're taken before it's stopped.
    takeReadFigures(*reader);
    m.StopMemRead(true);
    m_runState = kRunIdle;
    m_failed = true;
    if (interrupted)
        fail(FailureKind::Interrupted, "interrupted while reading the samples");
    else
        fail(FailureKind::Link, cformat("%s: no sample came for %g s while reading (%u read)",
                                        GetResourceString(ctlres::ReadCommError), m_lastRequest.timeoutS, progress));
}

intptr_t CaptureJob::Impl::onMessage(uint32_t msg, uintptr_t wParam, intptr_t)
{
    // The handler acts on the done message with a zero wParam and ignores others.
    if (msg == kMemReadDoneMessage && wParam == 0)
        endOfRead();
    return 0;
}

void CaptureJob::Impl::endOfRead()
{
    m_window->killTimer(kReadWatchTimer);
    m_runState = kRunIdle;
    COscMng& m = *m_doc.Manager();
    if (const COscMemReader* reader = m.MemReader())
        takeReadFigures(*reader);
    // The reader has announced its end, so this collects its status; the abandoning paths pass
    // true instead.
    const auto status = COscMemReader::Status(m.StopMemRead(false));
    if (status != COscMemReader::kStatusDone) {
        m.SetLoadingMark(false);
        m_failed = true;
        const unsigned shown = ReaderFailureText(status);
        // A zero id means the status has no text of its own, and the general read error is used.
        const unsigned id = shown ? shown : unsigned(ctlres::ReadCommError);
        if (status == COscMemReader::kStatusCancelled)
            fail(FailureKind::Interrupted, "the read-out was cancelled");
        else if (status == COscMemReader::kStatusLinkLost)
            fail(FailureKind::Link, GetResourceString(ctlres::ReadCommError) + std::string(": ") + m.ReadErrorText());
        else
            fail(status == COscMemReader::kStatusCancelledRepeat ? FailureKind::Link : FailureKind::Failed,
                 GetResourceString(id));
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
    // The mark is taken off on this path and on the failing one above, so it doesn't outlast the
    // read.
    m.SetLoadingMark(false);
    // Set last, after the tracks or trigger indices are read, because it lets runOnce() return and
    // the caller use the data.
    m_done = true;
}

void CaptureJob::Impl::takeReadFigures(const COscMemReader& reader)
{
    // The reader's count is in units of four bytes: 1000 gives 4000 bytes. Widening before the
    // multiplication keeps counts of 2^30 and more from wrapping at 32 bits.
    m_read.bytes = uint64_t(reader.Progress()) * 4;
    m_read.seconds = elapsedS(m_readStart);
    m_read.packets = reader.Packets();
    m_read.pauseMs = reader.Delay();
}

// What the drive will use, as the update read it back.
void CaptureJob::Impl::reportTiming()
{
    const OscSetup& s = m_doc.Manager()->CurrentAcquisition()->Setup();
    if (m_askedSamples && s.samples != *m_askedSamples)
        say(cformat("the target keeps %d samples per channel, not the %d asked for", int(s.samples),
                    int(*m_askedSamples)));
    if (m_askedRate && s.rate != *m_askedRate)
        say(cformat("the target uses divider %d, not the %d asked for", int(s.rate), int(*m_askedRate)));
    // The duration is samples times period, so 1000 samples at 0.25 ms make 250 ms.
    say(cformat("sample time %s ms (divider %d), duration %s ms (%d samples per channel)",
                FormatMs(s.SamplePeriodMs()).c_str(), int(s.rate),
                FormatMs(double(s.samples) * s.SamplePeriodMs()).c_str(), int(s.samples)));
}

std::optional<DevLinkStats> CaptureJob::Impl::LinkStats()
{
    std::lock_guard lock(m_doc.LinkLock());
    const CDevComm* link = m_doc.DevComm();
    if (!link)
        return std::nullopt;
    // The counters are returned by value, so the caller doesn't need the lock.
    return link->GetStats();
}

void CaptureJob::Impl::ReportLink()
{
    const std::optional<DevLinkStats> stats = LinkStats();
    if (!stats)
        return;
    const std::string counts = LinkStatsText(*stats);
    say("link: " + counts);
    TraceText(1, ("Link statistics: " + counts).c_str());
    // A rate makes sense only if the last run got as far as its read-out; runOnce() clears the
    // flag for each run.
    if (!m_readStarted)
        return;
    const std::string rate = MemoryRateText(m_read, m_config);
    say("memory read: " + rate);
    TraceText(1, ("Memory read: " + rate).c_str());
}

bool CaptureJob::Impl::Run(const RunRequest& r)
{
    if (!m_doc.IsConnected())
        return fail(FailureKind::Link, "not connected");
    if (m_versionFailed)
        return fail(m_versionReadFailed ? FailureKind::Link : FailureKind::Definitions,
                    "the drive did not pass the version check");
    // Copied, because poll(), watchRead() and a later RunAgain() need the timeout and flags after
    // the caller's request may be gone.
    m_lastRequest = r;
    // Withdrawn until the setup below has gone through, so RunAgain() cannot start from a mix of
    // old and new settings.
    m_hasRequest = false;
    if (!setUpAcquisition(m_lastRequest))
        return false;
    if (m_chart.IsCreated())
        showTracks();
    m_hasRequest = true;
    return runOnce(true);
}

// Starts the same acquisition again with the signals, timing and trigger that the last Run() set
// up.
bool CaptureJob::Impl::RunAgain()
{
    if (!m_hasRequest)
        return fail(FailureKind::Failed, "there is no run to repeat");
    if (!m_doc.IsConnected())
        return fail(FailureKind::Link, "not connected");
    if (m_chart.IsCreated())
        m_chart->Reset(); // the tracks take the next capture alone
    return runOnce(false);
}

// Starts a capture and stays here, pumping the loop, until the timers or the reader's message set
// m_done or m_failed. The result is true only when the samples were read.
bool CaptureJob::Impl::runOnce(bool first)
{
    const RunRequest& r = m_lastRequest;
    // The previous run's end must be cleared before the start, or the wait below would be over at
    // once.
    m_done = m_failed = m_chartSaved = false;
    m_lastState = -1;
    m_readStarted = false;
    m_read = {};
    // Counted before the start, so a run that fails moves the generation as well.
    ++m_generation;
    m_loaded = false;

    r.arm ? m_doc.ArmRun() : m_doc.StartRun();
    // Still idle after the start call means WatchStarted() was not reached and no timer is
    // running, so waiting would be pointless.
    if (m_runState == kRunIdle) {
        // The document has said why; a question taken as No was the identity check.
        const FailureKind otherwise = m_ui.questions > 0 ? FailureKind::Definitions : FailureKind::Failed;
        const FailureKind kind = linkFailureKind(otherwise);
        fail(kind);
        // The document's text names no cause; the link's reason goes with the failure.
        if (kind == FailureKind::Link || kind == FailureKind::Refused)
            m_failure.reason += (m_failure.reason.empty() ? "" : ": ") + linkErrorText();
        return false;
    }
    // Repeats use the same setup, so the timing is said once.
    if (first)
        reportTiming();
    // The timers end the run: by the end of the read-out, a failure or a timeout.
    m_loop.RunUntil([this] { return m_done || m_failed; }, 24 * 3600 * 1000);
    return m_done;
}

bool CaptureJob::Impl::Save(const std::string& acqPath, const std::string& chartPath)
{
    if (!m_doc.Manager()->CurrentAcquisition())
        return fail(FailureKind::Failed, "there is no acquisition to save");
    // Handed over through the member because the chart is written from ChartToSave(), inside the
    // call below.
    m_chartPath = chartPath;
    m_chartSaved = false;
    const bool saved = m_doc.SaveAcquisition(acqPath);
    m_chartPath.clear();
    if (!saved)
        return fail(FailureKind::File);
    // This is also reached when a chart path was given but no chart was created.
    if (!chartPath.empty() && !m_chartSaved) {
        // The document saves the acquisition after the chart; the capture is kept.
        return fail(FailureKind::File, "the acquisition itself was saved as " + acqPath);
    }
    return true;
}

bool CaptureJob::Impl::Load(const std::string& acqPath)
{
    if (!isRegularFile(acqPath))
        return fail(FailureKind::File, "no acquisition file " + acqPath);
    COscMng& m = *m_doc.Manager();
    // Only the loaded acquisition is kept.
    m.DeleteAllAcquisitions();
    // The document's callbacks decide this flag during the load; if neither comes, the load counts
    // as failed.
    m_loaded = false;
    m_doc.LoadAcquisition(acqPath);
    if (!m_loaded)
        return fail(FailureKind::File, "cannot read the data file of " + acqPath);
    // Without the definitions it was captured with, the trigger signal is still known when
    // it was one of the sampled signals, whose records the data file holds: the capture's
    // times then keep their origin at the trigger.
    AcquisitionRecord* acq = m.CurrentAcquisition();
    if (acq && !acq->HasTriggerSignal()) {
        char trigger[64] = {};
        // A path without a folder would name a file in the settings folder.
        const std::string file = std::filesystem::absolute(acqPath).string();
        // An absent entry gives an empty string, and the loop below then does no work.
        GetPrivateProfileString("Settings", "TriggerSignal", "", trigger, sizeof trigger, file.c_str());
        for (int i = 0; trigger[0] && i < acq->SignalCount(); ++i)
            if (const SIGN_REC* s = acq->Signal(i); s && SignalName(*s) == trigger)
                acq->SetTriggerSignal(s);
    }
    ++m_generation;
    return true;
}

// Looks a name up among the definitions' parameters and then among the system commands, so a
// parameter hides a command of the same name. It needs no connection.
std::optional<ParameterInfo> CaptureJob::Impl::FindParameter(const std::string& name)
{
    COscMng& m = *m_doc.Manager();
    if (!m.HasDefinitions()) {
        fail(FailureKind::Definitions, "no definitions are open");
        return std::nullopt;
    }
    for (const PAR_REC& p : m.Definitions().Params()) {
        // Case is ignored, but the whole name must match. Requiring it to be shorter than the
        // field keeps its terminator within the compared length, so "Gain" doesn't match
        // "GainMax".
        if (name.size() < sizeof p.name && ::strncasecmp(p.name, name.c_str(), sizeof p.name) == 0) {
            ParameterInfo info;
            info.name = fixedText(p.name, sizeof p.name);
            info.ipa = p.ipa;
            info.unit = fixedText(p.um, sizeof p.um);
            info.description = fixedText(p.descr, sizeof p.descr);
            info.scale = p.scale;
            info.offset = p.offs;
            info.type = p.typeTarg;
            info.min = p.min;
            info.max = p.max;
            return info;
        }
    }
    if (m.GetSysRec(name) || SysCommandDefault(name) >= 0) {
        uint16_t vt = 0;
        ParameterInfo info;
        info.name = name;
        info.ipa = m_doc.LookupSysCommand(name, &vt);
        // Callers skip scaling and range checks for commands, since no scale, unit or limits are
        // filled in here.
        info.command = true;
        const SYS_REC* rec = m.GetSysRec(name);
        info.type = rec ? rec->type : 2;
        // A command name that yields no number falls through and is reported as unknown.
        if (info.ipa >= 0)
            return info;
    }
    fail(FailureKind::Definitions, "\"" + name + "\" is not a parameter of " + m_defs);
    return std::nullopt;
}

// A parameter by name on a drive that is connected: the definitions are asked first, so
// an unknown name says so whether or not the link stands.
std::optional<ParameterInfo> CaptureJob::Impl::ConnectedParameter(const std::string& name)
{
    std::optional<ParameterInfo> p = FindParameter(name);
    if (p && !m_doc.IsConnected()) {
        fail(FailureKind::Link, "not connected");
        return std::nullopt;
    }
    return p;
}

std::optional<double> CaptureJob::Impl::ReadParameter(const std::string& name)
{
    const std::optional<ParameterInfo> p = ConnectedParameter(name);
    if (!p)
        return std::nullopt;
    COscMng& m = *m_doc.Manager();
    Variant value;
    // A parameter with a record is read through it; commands, and numbers without a record, are
    // read by number alone.
    if (const PAR_REC* rec = p->command ? nullptr : m.Definitions().GetParRec(p->ipa)) {
        value = m.ReadParRecord(rec);
    } else if (!m.ReadPar(p->ipa, value)) {
        value.clear();
    }
    HRESULT hr = S_OK;
    const double raw = value.isEmpty() ? 0.0 : value.toDouble(&hr);
    // An empty value means the read failed, and one that cannot become a number is treated the
    // same. Checking both keeps the 0.0 placeholder from being returned as a reading.
    if (value.isEmpty() || FAILED(hr)) {
        fail(linkFailureKind(FailureKind::Failed),
             cformat("cannot read %s (PAR %d): %s", p->name.c_str(), p->ipa, linkErrorText().c_str()));
        return std::nullopt;
    }
    // Commands have no scaling, so their raw value is the answer.
    return p->command ? raw : m.ToEngineering(raw, p->scale, p->offset);
}

// Checks and converts the value, writes it, then reads it back. The result is the value read back,
// which may differ slightly from the one asked for because of rounding to the drive's type.
std::optional<double> CaptureJob::Impl::WriteParameter(const std::string& name, double value)
{
    const std::optional<ParameterInfo> p = ConnectedParameter(name);
    if (!p)
        return std::nullopt;
    COscMng& m = *m_doc.Manager();
    // Must come before the range check: comparisons with NaN are false, so NaN would pass it.
    if (!std::isfinite(value)) {
        fail(FailureKind::Request, cformat("%s takes a finite number", p->name.c_str()));
        return std::nullopt;
    }
    // Limits apply in engineering units, and only if the maximum lies above the minimum. With 0 to
    // 100 a value of 120 is refused; with 0 and 0 there's no limit.
    if (!p->command && p->max > p->min && (value < p->min || value > p->max)) {
        fail(FailureKind::Request, cformat("%s takes %g to %g %s, not %g", p->name.c_str(), p->min, p->max,
                                           p->unit.c_str(), value));
        return std::nullopt;
    }
    const double raw = p->command ? value : m.ToRaw(value, p->scale, p->offset);
    Variant written(raw);
    const uint16_t vt = SysCommandVarType(p->type);
    // Converted to the drive's type before sending, so a value it cannot hold is refused without a
    // write. Booleans go as 16-bit integers, which keeps the number; a Variant boolean would turn
    // a 1 into -1.
    if (FAILED(written.changeType(vt == kVtBool ? uint16_t(VT_I2) : vt))) {
        fail(FailureKind::Request, cformat("%g is out of range for %s (%s on the drive)", value, p->name.c_str(),
                                           TargetDataTypeName(p->type)));
        return std::nullopt;
    }
    if (!m.WritePar(p->ipa, written)) {
        fail(linkFailureKind(FailureKind::Failed),
             cformat("cannot write %s (PAR %d): %s", p->name.c_str(), p->ipa, linkErrorText().c_str()));
        return std::nullopt;
    }
    // The inner method is used, since the public one would try to take the job lock a second time.
    const std::optional<double> back = ReadParameter(name);
    if (!back)
        return std::nullopt;
    // Compared in raw units and after the type conversion. A raw 12.4 sent to an integer parameter
    // goes out as 12, so a 12 coming back counts as kept.
    const double sent = written.toDouble();
    const double kept = p->command ? *back : m.ToRaw(*back, p->scale, p->offset);
    // A float parameter comes back as a 4-byte real.
    const double tolerance = p->type == 5 ? std::fabs(sent) * 1e-6 + 1e-30 : 1e-6;
    if (std::fabs(kept - sent) > tolerance) {
        fail(FailureKind::Refused, cformat("the drive kept %s = %g after %g was written", p->name.c_str(), *back, value));
        return std::nullopt;
    }
    return back;
}

std::optional<CaptureData> CaptureJob::Impl::Data()
{
    COscMng& m = *m_doc.Manager();
    const AcquisitionRecord* acq = m.CurrentAcquisition();
    // An acquisition exists as soon as definitions supply one, so its presence alone doesn't show
    // that it holds samples.
    if (!acq || m_generation == 0) {
        fail(FailureKind::Failed, "nothing was captured or loaded yet");
        return std::nullopt;
    }
    CaptureData d;
    d.name = acq->Name();
    d.acqFile = acq->AcqFile();
    const SampleScaling scaling = ScalingOf(m);
    d.setup = CaptureSetupOf(*acq, scaling);
    for (int i = 0; i < acq->SignalCount(); ++i) {
        ChannelData c;
        c.series = ChannelEngValues(*acq, i, scaling);
        if (const SIGN_REC* sig = acq->Signal(i))
            c.description = fixedText(sig->descr, sizeof sig->descr);
        if (const ChannelBuffer* ch = acq->Channel(i)) {
            c.type = ch->dataType;
            c.scale = ch->scale;
            c.offset = ch->offset;
        }
        // Added even if the signal or its buffer is missing, so a channel's index here equals its
        // signal index in the acquisition.
        d.channels.push_back(std::move(c));
    }
    return d;
}

bool CaptureJob::Impl::WriteValues(const std::string& path, bool mat)
{
    const AcquisitionRecord* acq = m_doc.Manager()->CurrentAcquisition();
    if (!acq || m_generation == 0)
        return fail(FailureKind::Failed, "nothing was captured or loaded yet");
    const SampleScaling scaling = ScalingOf(*m_doc.Manager());
    const std::vector<ChannelSeries> series = AcquisitionEngValues(*acq, scaling);
    // Both formats get the same engineering values; the MAT file receives the capture's setup as
    // well.
    const Status written = mat ? WriteMatFile(path, series, CaptureSetupOf(*acq, scaling))
                               : WriteCsvFile(path, series);
    if (!written)
        return fail(FailureKind::File, path + ": cannot write the file: " + written.reason);
    return true;
}

// ---- CaptureJob --------------------------------------------------------------------------

CaptureJob::CaptureJob(JobReport& report, CaptureLoop& loop) : m(std::make_unique<Impl>(report, loop)) {}
CaptureJob::~CaptureJob() = default;

bool CaptureJob::CreateChart()
{
    Impl::Call call(*m);
    return m->CreateChart();
}

bool CaptureJob::Open(const std::string& defs)
{
    Impl::Call call(*m);
    return m->Open(defs);
}

bool CaptureJob::Connect(const std::string& config)
{
    Impl::Call call(*m);
    return m->Connect(config);
}

bool CaptureJob::IsConnected() const { return m->m_doc.IsConnected(); }

void CaptureJob::Disconnect()
{
    Impl::Call call(*m);
    // The read-out uses the link, so it's stopped before the link is closed.
    m->m_doc.Manager()->StopMemRead(true);
    m->m_doc.Connect(false, nullptr);
}

bool CaptureJob::Run(const RunRequest& request)
{
    Impl::Call call(*m);
    return m->Run(request);
}

bool CaptureJob::RunAgain()
{
    Impl::Call call(*m);
    return m->RunAgain();
}

uint64_t CaptureJob::Generation() const { return m->m_generation; }

bool CaptureJob::Save(const std::string& acqPath, const std::string& chartPath)
{
    Impl::Call call(*m);
    return m->Save(acqPath, chartPath);
}

bool CaptureJob::Load(const std::string& acqPath)
{
    Impl::Call call(*m);
    return m->Load(acqPath);
}

std::optional<ParameterInfo> CaptureJob::FindParameter(const std::string& name)
{
    Impl::Call call(*m);
    return m->FindParameter(name);
}

std::optional<double> CaptureJob::ReadParameter(const std::string& name)
{
    Impl::Call call(*m);
    return m->ReadParameter(name);
}

std::optional<double> CaptureJob::WriteParameter(const std::string& name, double value)
{
    Impl::Call call(*m);
    return m->WriteParameter(name, value);
}

// Makes no Call, so it leaves the last failure in place and doesn't wait for the job lock, just
// for the link's.
std::optional<DevLinkStats> CaptureJob::LinkStats() const { return m->LinkStats(); }

std::optional<MemoryReadFigures> CaptureJob::ReadFigures() const
{
    // Tells a run that never reached its read-out from one that read nothing.
    if (!m->m_readStarted)
        return std::nullopt;
    return m->m_read;
}

void CaptureJob::ReportLink()
{
    Impl::Call call(*m);
    m->ReportLink();
}

const AcquisitionRecord* CaptureJob::Acquisition() const { return m->m_doc.Manager()->CurrentAcquisition(); }

std::optional<CaptureData> CaptureJob::Data() const
{
    // Although this method is const, the Call still clears the last failure, so Failure() should
    // be looked at before asking for data.
    Impl::Call call(*m);
    return m->Data();
}

const std::string& CaptureJob::DefinitionsPath() const { return m->m_defs; }

bool CaptureJob::WriteCsv(const std::string& path)
{
    Impl::Call call(*m);
    return m->WriteValues(path, false);
}

bool CaptureJob::WriteMat(const std::string& path)
{
    Impl::Call call(*m);
    return m->WriteValues(path, true);
}

// Refers to the live record, which the next method that makes a Call resets; copy it to keep it.
const JobFailure& CaptureJob::Failure() const { return m->m_failure; }

} // namespace kym::capture
