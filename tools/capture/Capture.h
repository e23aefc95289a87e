// kymoris-capture's job: one headless capture (capture/CaptureJob) from the command
// line's options, its messages on standard error and what it saved on standard output;
// or the same through the control created by ProgID. Main thread only.
#pragma once

#include "capture/LinkReport.h"

#include "platform/ui/UiServices.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kym::capture {

struct CaptureOptions {
    std::string defs;
    std::string config;
    std::vector<std::string> signals;
    std::optional<int> samples;
    std::optional<int> rate;
    std::optional<double> sampleTimeMs; // as typed in the Signal page; excludes rate
    std::optional<double> durationMs;   // as typed in the Signal page; excludes samples
    bool arm = false;
    std::string trigger;
    double level = 0.0;   // engineering units of the trigger signal
    int slope = 1;        // 1 rising, 2 falling
    int delay = 0;        // samples
    double timeoutS = 60; // longest wait for the capture, and for progress while reading
    std::string save;
    std::string chart;    // empty: no chart file
    std::string csv;      // engineering values as CSV; "-" for standard output
    std::string mat;      // engineering values as a MATLAB file
    bool control = false; // through the KymorisOCX control's dispatch interface
    int repeat = -1;      // captures in a row, each saved under its number; 0 until interrupted, -1 one
};

// "run.acq" with number 3 is "run-0003.acq" (the number before the extension); an empty path
// stays empty.
std::string NumberedPath(const std::string& path, int n);

// What a capture did, for --json: filled as far as the run got.
struct CaptureResult {
    std::vector<std::string> files; // written, in the order they were written
    bool setupKnown = false;        // the set-up the drive kept after the update
    int samples = 0;
    int divider = 0;
    double sampleTimeMs = 0.0;
    bool linkKnown = false;
    DevLinkStats link;
    bool readKnown = false;         // the memory read-out started
    MemoryReadFigures read;
};

// 0 when the acquisition (the chart file and the exports) were saved, 1 otherwise; the
// reason is on standard error. Prints the saved lines unless `result` is given, which then
// receives what the run did.
int RunCapture(const CaptureOptions& options, CaptureResult* result = nullptr);
// The same through the control created by ProgID (ControlCapture.cpp); the control shows
// neither the link's counts nor the read-out's figures.
int RunControlCapture(const CaptureOptions& options, CaptureResult* result = nullptr);

// Message boxes as lines on standard error, questions answered No, dialogs refused.
std::unique_ptr<UiServices> MakeHeadlessUi();

} // namespace kym::capture
