#include "export/EngValues.h"

#include "acq/AcqData.h"
#include "defs/OscDefRecords.h"
#include "platform/sys/TextCodec.h"
#include "target/OscMng.h"
#include "target/SampleDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <span>
#include <sys/stat.h>

namespace kym {
namespace {

std::string field(const char* text, std::size_t size) { return textToUtf8(std::string_view(text, strnlen(text, size))); }

bool isFloatType(int32_t type) {
    switch (type) {
    case kTypeInt16:
    case kTypeInt32:
    case kTypeUInt16:
    case kTypeUInt32:
    case kTypeBit:
    case kTypeInt8:
    case kTypeUInt8: return false;
    default: return true; // the decoding reads every other code as a float
    }
}

// The largest magnitude of a raw sample of a narrow integer type; 0 for the 32-bit ones.
double narrowRawRange(int32_t type) {
    switch (type) {
    case kTypeInt16:
    case kTypeUInt16: return 65536.0;
    case kTypeInt8:
    case kTypeUInt8: return 256.0;
    case kTypeBit: return 1.0;
    default: return 0.0;
    }
}

bool floatExact(double v) { return double(float(v)) == v; }

// A float sample has a float's digits whatever its scale. A narrow integer scaled by a
// float (the scale parameters the target holds are floats) has no more: 82 × 0.1f is
// 8.2000001221895 only by the scale's rounding. A float keeps such values apart when its
// spacing at the largest value stays well below one raw step; else, and for 32-bit
// integers, the double's 15 digits.
SamplePrecision precisionOf(int32_t type, double gain, double offset, bool reverseLinear) {
    if (isFloatType(type)) return SamplePrecision::Float;
    const double range = narrowRawRange(type);
    const double g = gain == 0.0 ? 1.0 : std::fabs(gain);
    if (range == 0.0 || !floatExact(gain) || !floatExact(offset)) return SamplePrecision::Double;
    const double o = std::fabs(offset);
    const double largest = reverseLinear ? (range + o) / g : range * g + o;
    const double step = reverseLinear ? 1.0 / g : g;
    return largest * 0x1p-24 <= step / 4 ? SamplePrecision::Float : SamplePrecision::Double;
}

std::string isoDate(std::time_t t) {
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

} // namespace

SampleScaling ScalingOf(const COscMng& manager) { return {manager.IsReverseLinear(), manager.IsSwappedFloat()}; }

int64_t TimeOriginSamples(const AcquisitionRecord& acq) {
    return acq.HasTriggerSignal() ? int64_t(acq.Setup().trgOffset) : 0;
}

double PointTimeMs(const AcquisitionRecord& acq, int64_t k) {
    // An exact integer count of 0.1 µs divided once, so that the text of each time is its
    // exact decimal.
    const int64_t units = (k - TimeOriginSamples(acq)) * int64_t(acq.Setup().SamplePeriodUnits());
    return double(units) / 10000.0;
}

ChannelSeries ChannelEngValues(const AcquisitionRecord& acq, int index, SampleScaling scaling) {
    ChannelSeries out;
    const SIGN_REC* rec = acq.Signal(index);
    if (!rec) return out;
    out.name = field(rec->name, sizeof rec->name);
    out.unit = field(rec->um, sizeof rec->um);
    const ChannelBuffer* ch = acq.Channel(index);
    if (!ch) {
        out.precision = precisionOf(rec->type, rec->scale, rec->offset, scaling.reverseLinear);
        return out;
    }
    out.precision = precisionOf(ch->dataType, ch->scale, ch->offset, scaling.reverseLinear);
    const OscSetup& s = acq.Setup();
    const std::size_t slots = std::min<std::size_t>(s.samples, ch->samples.size());
    if (slots == 0) return out;
    int first = 0;
    int last = 0;
    StoredTriggerWindow(s, first, last);
    ChannelTransform t;
    t.type = ch->dataType;
    t.bitPos = ch->bitPos;
    t.swappedFloat = scaling.swappedFloat;
    t.reverseLinear = scaling.reverseLinear;
    // The channel's own scale, as the chart shows it: the data file's for a loaded
    // acquisition, the set-up's for a capture.
    t.gain = ch->scale;
    t.offset = ch->offset;
    const std::size_t n = ChannelValues(std::span(ch->samples).first(slots), first, last, t, out.values);
    out.timeMs.resize(n);
    for (std::size_t k = 0; k < n; ++k) out.timeMs[k] = PointTimeMs(acq, int64_t(k));
    return out;
}

std::vector<ChannelSeries> AcquisitionEngValues(const AcquisitionRecord& acq, SampleScaling scaling) {
    std::vector<ChannelSeries> all;
    all.reserve(std::size_t(acq.SignalCount()));
    for (int i = 0; i < acq.SignalCount(); ++i) all.push_back(ChannelEngValues(acq, i, scaling));
    return all;
}

CaptureSetup CaptureSetupOf(const AcquisitionRecord& acq, SampleScaling scaling, const std::string& definitionsFile) {
    const OscSetup& s = acq.Setup();
    CaptureSetup c;
    c.sampleTimeMs = s.SamplePeriodMs();
    c.samples = s.samples;
    c.triggerLevelRaw = s.trgLevel;
    c.triggerLevel = s.trgLevel;
    if (const SIGN_REC* trg = acq.TriggerSignal()) {
        c.triggerSignal = field(trg->name, sizeof trg->name);
        c.triggerLevel = COscMng::RawToEngineering(s.trgLevel, trg->scale, trg->offset, scaling.reverseLinear);
    }
    c.triggerSlope = s.trgSlope;
    c.triggerDelay = s.trgOffset;
    c.definitionsFile = textToUtf8(definitionsFile.empty() ? acq.DefinitionsName() : definitionsFile);
    c.date = acq.AcqFile().empty() ? isoDate(std::time(nullptr))
                                   : FileDateUtc(AcquisitionRecord::ResolveDataFile(acq.AcqFile(), acq.DataFile()));
    return c;
}

std::string FileDateUtc(const std::string& path) {
    struct stat st {};
    return isoDate(::stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr));
}

} // namespace kym
