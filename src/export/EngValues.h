// Engineering values of an acquisition, as scripts and spreadsheets want them: per signal
// its name and unit as UTF-8, the scaled values and the times in ms from the capture's time
// origin (the trigger sample at 0, the samples before it negative; without a trigger signal
// the first sample at 0), and the set-up that goes with them. Pure functions; thread-safe
// on an acquisition nobody changes meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kym {

// The Status code of a CSV or MAT write that failed; its reason says why.
inline constexpr int kExportNotWritten = 1;

class AcquisitionRecord;
class COscMng;

// How the raw slots become values; the loaded definitions decide:
// the reverse-linear transform, and floats with their 16-bit halves exchanged.
struct SampleScaling {
    bool reverseLinear = false;
    bool swappedFloat = false;
};
// The manager's flags for its loaded definitions (both clear without definitions).
SampleScaling ScalingOf(const COscMng& manager);

// The precision a value was sampled with: a 32-bit float sample, or a narrow integer scaled
// by a float, keeps a float's digits; other integer samples the 15 digits a double holds
// for sure.
enum class SamplePrecision { Float, Double };

// One signal's points.
struct ChannelSeries {
    std::string name; // UTF-8
    std::string unit; // UTF-8, may be empty
    std::vector<double> values;
    std::vector<double> timeMs;
    SamplePrecision precision = SamplePrecision::Double;
};

// The points of signal `index` (on channel `index`) of `acq`, in the order the chart shows
// them: the trigger window unwrapped as the chart exchange does. A signal without a channel
// buffer (nothing captured yet) has no points; an index outside the signals gives an empty
// series without a name.
ChannelSeries ChannelEngValues(const AcquisitionRecord& acq, int index, SampleScaling scaling = {});
// Every signal of `acq`, in signal order.
std::vector<ChannelSeries> AcquisitionEngValues(const AcquisitionRecord& acq, SampleScaling scaling = {});

// The position of the time origin in the unwrapped window, in samples: the trigger delay
// when the acquisition has a trigger signal, else 0.
int64_t TimeOriginSamples(const AcquisitionRecord& acq);
// The time of point `k` of the window in ms: (k − origin) × sample period.
double PointTimeMs(const AcquisitionRecord& acq, int64_t k);

// The set-up of a capture, with texts as UTF-8.
struct CaptureSetup {
    double sampleTimeMs = 0.0;
    int samples = 0;
    std::string triggerSignal;  // empty without one
    double triggerLevel = 0.0;  // engineering units of the trigger signal
    double triggerLevelRaw = 0.0;
    int triggerSlope = 1;       // 1 rising, 2 falling
    int triggerDelay = 0;       // samples before the trigger
    std::string definitionsFile;
    std::string date;           // ISO 8601, UTC ("2027-01-02T03:45:39Z")
};

// The set-up of `acq`. `definitionsFile` names the definitions (the acquisition's own
// definitions name when empty); the date is its data file's time when it was loaded from or
// saved to disk, else now.
CaptureSetup CaptureSetupOf(const AcquisitionRecord& acq, SampleScaling scaling = {},
                            const std::string& definitionsFile = {});

// A file's modification time as ISO 8601 UTC; now when the file cannot be read.
std::string FileDateUtc(const std::string& path);

} // namespace kym
