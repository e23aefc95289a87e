#include "capture/TimingOptions.h"

#include "dialogs/DlgPPOscSign.h"
#include "platform/sys/CNum.h"

namespace kym::capture {

std::string FormatMs(double ms)
{
    // minT counts 0.1 µs, so four decimals of a ms hold every sample time exactly.
    std::string t = cformat("%.4f", ms);
    while (t.back() == '0')
        t.pop_back();
    if (t.back() == '.')
        t.pop_back();
    return t;
}

TimingChoice ResolveTiming(const TimingRequest& r, const OscSetup& drive, int signalCount)
{
    TimingChoice c;
    if (r.rate)
        c.rate = uint16_t(*r.rate);
    if (r.samples)
        c.samples = uint16_t(*r.samples);
    if (!r.sampleTimeMs && !r.durationMs)
        return c;
    if (drive.minSampleTime == 0) {
        c = {};
        c.error = "the target reports a minimum sample time of 0, so --sample-time and --duration cannot be "
                  "worked out; give --rate and --samples instead";
        return c;
    }

    const uint32_t minT = drive.minSampleTime;
    const uint16_t rate = r.rate ? uint16_t(*r.rate) : drive.rate;
    // The page reads a divider back from a sample time; the middle of the times that give
    // this divider cannot round to a neighbour.
    const double sampleTime = r.sampleTimeMs ? *r.sampleTimeMs : (double(rate) + 1.5) * double(minT) * 0.0001;
    // Without --duration the page keeps the duration it opened with: the drive's samples at
    // the drive's sample time (a float there too), and the samples follow the new time.
    const float driveEffective = float((double(drive.rate) + 1.0) * double(minT) * 0.0001);
    const double duration = r.durationMs ? *r.durationMs : double(drive.samples) * double(driveEffective);
    const CaptureTiming t = ConvertCaptureTiming(minT, drive.dimBufferMax, signalCount, sampleTime, duration);

    if (r.sampleTimeMs) {
        c.rate = t.rate;
        if (t.rateClamped)
            c.notes.push_back(cformat("--sample-time %s ms is longer than the longest sample time, %.2f ms, which "
                                      "is used",
                                      FormatMs(*r.sampleTimeMs).c_str(), 65536.0 * double(minT) * 0.0001));
    }
    if (r.samples)
        return c;
    if (t.samples == 0) {
        c = {};
        c.error = r.durationMs ? cformat("--duration %s ms is shorter than one sample time, %s ms",
                                         FormatMs(*r.durationMs).c_str(), FormatMs(double(t.effective)).c_str())
                               : std::string("the target holds no samples to keep the duration of; give --duration "
                                             "or --samples");
        return c;
    }
    c.samples = t.samples;
    if (t.durationClamped)
        c.notes.push_back(cformat("%s %s ms is longer than the longest capture of %d signal%s at this sample time, "
                                  "%.2f ms; %s ms is used",
                                  r.durationMs ? "--duration" : "the target's duration of", FormatMs(duration).c_str(),
                                  signalCount, signalCount == 1 ? "" : "s", t.maxDuration,
                                  FormatMs(t.duration).c_str()));
    return c;
}

} // namespace kym::capture
