// CaptureJob: the headless capture — definitions, link, set-up, start or arm, wait,
// read-out, save — done through the oscilloscope document and manager exactly as the
// control does it, with no window and nothing to pump: each call runs the job's own
// message loop until its step is over. kymoris-capture is its command line and Python's
// Scope calls it directly. Messages go to a JobReport; any question the document would ask
// is answered No and said. A failed step answers false and leaves Failure(): what kind of
// failure it was and the reason the tool prints.
// Threading: one job is used on the thread that created it; the calls of all jobs of a
// process are serialised (they share the process's UiServices while they run).
#pragma once

#include "capture/LinkReport.h"

#include "capture/CaptureLoop.h"
#include "device/DevComm.h"
#include "export/EngValues.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kym {
class AcqProgressView;
class AcquisitionRecord;
class CKymorisDoc;
} // namespace kym

namespace kym::capture {

enum class FailureKind {
    None,
    Definitions, // the definitions file, an unknown signal or parameter, another drive's firmware
    Link,        // cannot open, lost, no answer
    Timeout,     // the capture did not come in time (the drive was disarmed)
    Refused,     // the drive answered with an error, or kept another value than was written
    Request,     // the request cannot be met with what the drive reported
    Interrupted, // the report asked to stop
    File,        // a file could not be written or read
    Failed,      // anything else the document refused
};

struct JobFailure {
    FailureKind kind = FailureKind::None;
    std::string reason;
    bool interruptedWaiting = false; // interrupted before the read-out began
};

// Where a job's messages go. Calls come on the job's thread, during its calls.
class JobReport {
public:
    virtual ~JobReport() = default;
    // One message: a reason, a note on the set-up, what a message box would have shown.
    virtual void Say(const std::string& text) = 0;
    // Someone watches as it runs (a terminal): the drive's states and the updating notice
    // are said too.
    virtual bool Watching() const { return false; }
    // The view of the read-out's progress; none by default.
    virtual std::unique_ptr<AcqProgressView> Progress();
    // Asked while waiting; true ends the wait (an armed drive is disarmed).
    virtual bool Interrupted() { return false; }
    // Asked while the samples are read; true ends the read-out.
    virtual bool InterruptedWhileReading() { return Interrupted(); }
    // The device library's own messages (why a port did not open) come here too, instead
    // of going to standard error.
    virtual bool TakesDeviceMessages() const { return false; }
};

// One run. What is not given keeps the drive's value, as the drive reported it on
// connection.
struct RunRequest {
    std::vector<std::string> signals;
    std::optional<int> samples;
    std::optional<int> rate;
    std::optional<double> sampleTimeMs; // as typed in the Signal page; excludes rate
    std::optional<double> durationMs;   // as typed in the Signal page; excludes samples
    bool arm = false;
    std::string trigger;  // empty: no trigger signal
    double level = 0.0;   // engineering units of the trigger signal
    int slope = 1;        // 1 rising, 2 falling
    int delay = 0;        // samples
    double timeoutS = 60; // longest wait for the capture, and for progress while reading
    bool repeating = false; // one of captures in a row: an interruption while waiting is not said
};

// A parameter of the definitions, or a system command.
struct ParameterInfo {
    std::string name;
    int ipa = -1;
    std::string unit;
    std::string description;
    double scale = 1.0;
    double offset = 0.0;
    int type = 2;        // target data type
    double min = 0.0;    // min == max: no range given
    double max = 0.0;
    bool command = false; // a system command: raw values, no scaling
};

// One signal of the current acquisition: its engineering values and times (export/).
struct ChannelData {
    ChannelSeries series;
    std::string description;
    int type = 5;       // target data type of its samples
    double scale = 1.0; // of its channel: raw × scale + offset (the definitions' transform)
    double offset = 0.0;
};

struct CaptureData {
    std::string name;
    std::string acqFile; // where it was last saved or loaded from; empty when new
    std::vector<ChannelData> channels;
    CaptureSetup setup;
};

class CaptureJob {
public:
    CaptureJob(JobReport& report, CaptureLoop& loop);
    ~CaptureJob();
    CaptureJob(const CaptureJob&) = delete;
    CaptureJob& operator=(const CaptureJob&) = delete;

    // The chart control (created by class id in the loop's chart parent), filled as the
    // control fills it; only needed for a chart file.
    bool CreateChart();
    // Opens the definitions (not remembered as the control's last document).
    bool Open(const std::string& defs);
    // Connects with `config` (it becomes the control's DevConfString), checks the firmware
    // version and reads the drive's oscilloscope configuration and scale parameters.
    bool Connect(const std::string& config);
    bool IsConnected() const;
    void Disconnect();

    // Set-up, update, start or arm, wait and read-out into the current acquisition.
    bool Run(const RunRequest& request);
    // The last run again, with the set-up it left (the drive is updated only when it
    // changed): start or arm, wait and read-out.
    bool RunAgain();
    // How many runs (and loads) have filled the current acquisition.
    uint64_t Generation() const;
    // The acquisition (and, with a chart, the chart file). The acquisition is kept even
    // when only the chart file fails; false then too.
    bool Save(const std::string& acqPath, const std::string& chartPath = {});
    // A saved acquisition as the current one; its signals are resolved in the definitions
    // when some are open, else taken from its data file.
    bool Load(const std::string& acqPath);

    // Parameters by name (the definitions' parameters, then system commands), in
    // engineering units. A write is read back: the value the drive then holds.
    std::optional<ParameterInfo> FindParameter(const std::string& name);
    std::optional<double> ReadParameter(const std::string& name);
    std::optional<double> WriteParameter(const std::string& name, double value);

    std::optional<DevLinkStats> LinkStats() const;
    // What the last run's memory read-out did; nothing when none began.
    std::optional<MemoryReadFigures> ReadFigures() const;
    // "link: …" and, after a read-out, "memory read: …" (also to the trace log).
    void ReportLink();

    // The current acquisition.
    const AcquisitionRecord* Acquisition() const;
    std::optional<CaptureData> Data() const;
    const std::string& DefinitionsPath() const;
    // The current acquisition's engineering values as CSV, or as a MATLAB file (export/).
    bool WriteCsv(const std::string& path);
    bool WriteMat(const std::string& path);

    const JobFailure& Failure() const;

private:
    class Impl;
    std::unique_ptr<Impl> m;
};

// The definitions file the built-in demo drive ("SIM:") plays.
const std::string& DemoDefinitions();

// Message boxes as JobReport lines, questions answered No and said, dialogs refused.
std::unique_ptr<UiServices> MakeHeadlessUi(JobReport& report);

} // namespace kym::capture
