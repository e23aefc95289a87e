/*
 * Measures a track's samples over a time range and writes the figures as list cells or as CSV
 * rows. Both outputs take the same path: measureRange yields the bounds in stored time,
 * trackSeries exposes the ring as one or two pieces in time order, and measureSeries computes from
 * the two. Frequencies go through frequencyUnit, so the list and the file agree on factor and unit
 * name. The samples are read in place, so the track must not change while such a view is in use.
 */
#include "chart/TrackMeasure.h"

#include "chart/AnsiText.h"
#include "chart/ChartModel.h"

#include "platform/sys/CNum.h"
#include "platform/sys/CsvField.h"

#include <algorithm>

namespace kym {

SeriesView trackSeries(const Track3& track)
{
    const std::vector<double>& v = track.ringValues();
    const std::vector<double>& t = track.ringTimes();
    // A negative buffer size becomes 0 before the cast; as std::size_t it would turn into a huge
    // count.
    const std::size_t slots = std::min({v.size(), t.size(), std::size_t(std::max(track.dimBuffer(), 0))});
    if (track.samplesNum() == 0 || slots == 0)
        return {};
    const std::size_t newest = std::size_t(track.writeIndex());
    if (!track.wrapped() || newest + 1 >= slots)
        return SeriesView({t.data(), v.data(), std::min(newest + 1, slots)}, {});
    // With 8 slots and the newest sample in slot 2, the oldest data is in slots 3 to 7 (5 values),
    // followed by slots 0 to 2 (3 values). With the newest in slot 7 the ring is already in time
    // order, and the single piece returned above is enough.
    return SeriesView({t.data() + newest + 1, v.data() + newest + 1, slots - newest - 1}, {t.data(), v.data(), newest + 1});
}

bool measureRange(const ChartModel& model, const Track3& track, double& from, double& to)
{
    if (track.samplesNum() == 0)
        return false;
    if (model.measureBar() != 0) {
        // The bounds come from the cursors' pixel positions, and blue may stand to the right of
        // red; the swap below restores from <= to.
        from = model.pixelToTime(model.cursor(kBlueCursor).line.left, &track);
        to = model.pixelToTime(model.cursor(kRedCursor).line.left, &track);
    } else {
        // What the view shows: the newest shown sample at the right edge, ViewRange back.
        const Track3* ref = track.wrapped() && model.track(0) ? model.track(0) : &track;
        const int32_t index = model.newestShownIndex(*ref);
        if (index < 0)
            return false;
        to = track.timeAt(index);
        from = to - model.viewRange();
    }
    if (from > to)
        std::swap(from, to);
    return true;
}

// Stored time is user time multiplied by XScale, with 0 read as 1. A signal of 0.05 periods per
// stored unit, in ms with a scale of 1, gets the factor 1000 and reads 50 Hz.
FrequencyUnit frequencyUnit(const ChartModel& model)
{
    const double xs = model.xScale() != 0.0f ? double(model.xScale()) : 1.0;
    const std::string unit = toAnsi(model.timeUnit());
    if (unit == "s")
        return {xs, "Hz"};
    if (unit == "ms")
        return {xs * 1e3, "Hz"};
    if (unit == "us" || unit == "\xC2\xB5s")
        return {xs * 1e6, "Hz"};
    return {xs, "/" + (unit.empty() ? std::string("t") : unit)};
}

std::string frequencyText(double perStoredUnit, const ChartModel& model)
{
    const FrequencyUnit u = frequencyUnit(model);
    return cformat("%.6g %s", perStoredUnit * u.perStoredUnit, u.name.c_str());
}

std::array<std::string, kListColumns - kColMeasMin> measureCells(const ChartModel& model, const Track3& track)
{
    std::array<std::string, kListColumns - kColMeasMin> cells;
    double from = 0.0, to = 0.0;
    if (!measureRange(model, track, from, to))
        return cells;
    const SeriesFigures f = measureSeries(trackSeries(track), from, to);
    // The unit stands beside them in the "Um" column.
    auto text = [](const std::optional<double>& v) { return v ? cformat("%.6g", *v) : std::string(); };
    // The order must follow the columns from kColMeasMin to kColMeasDelta, because the loop index
    // is also the cell index.
    const std::optional<double> figures[] = {f.min, f.max, f.mean, f.rms, f.peakToPeak, f.atFrom, f.atTo, f.delta};
    for (std::size_t i = 0; i < std::size(figures); ++i)
        cells[i] = text(figures[i]);
    if (f.frequency)
        cells[kColMeasFrequency - kColMeasMin] = frequencyText(*f.frequency, model);
    return cells;
}

} // namespace kym

namespace kym {

namespace {

void appendNumber(std::string& out, const std::optional<double>& v)
{
    out += ',';
    if (v)
        out += shortestDouble(*v + 0.0); // -0 reads as 0
}

} // namespace

std::string measurementsCsv(const ChartModel& model)
{
    const std::string timeUnit = toAnsi(model.timeUnit());
    const std::string inTime = timeUnit.empty() ? std::string() : " [" + timeUnit + "]";
    const FrequencyUnit fu = frequencyUnit(model);
    const double xs = model.xScale() != 0.0f ? double(model.xScale()) : 1.0;

    std::string out = "name,unit,samples,";
    appendCsvField(out, "from" + inTime);
    out += ',';
    appendCsvField(out, "to" + inTime);
    out += ",min,max,mean,rms,peakToPeak,atFrom,atTo,delta,";
    appendCsvField(out, "frequency [" + fu.name + "]");
    out += '\n';
    for (int32_t i = 0; i < model.tracksNo(); ++i) {
        const Track3* track = model.track(i);
        if (!track)
            continue;
        appendCsvField(out, toAnsi(track->name()));
        out += ',';
        appendCsvField(out, toAnsi(track->um()));
        double from = 0.0, to = 0.0;
        if (!measureRange(model, *track, from, to)) {
            out += ",0,,,,,,,,,,,\n";
            continue;
        }
        const SeriesFigures f = measureSeries(trackSeries(*track), from, to);
        out += ',';
        out += std::to_string(f.samples);
        // Division by the scale turns stored time into user time: 2500 at a scale of 1000 is
        // written as 2.5.
        appendNumber(out, from / xs);
        appendNumber(out, to / xs);
        for (const std::optional<double>& v : {f.min, f.max, f.mean, f.rms, f.peakToPeak, f.atFrom, f.atTo, f.delta})
            appendNumber(out, v);
        appendNumber(out, f.frequency ? std::optional<double>(*f.frequency * fu.perStoredUnit) : std::nullopt);
        out += '\n';
    }
    return out;
}

} // namespace kym
