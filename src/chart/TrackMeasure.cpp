#include "chart/TrackMeasure.h"

#include "chart/AnsiText.h"
#include "chart/ChartModel.h"

#include "platform/sys/CNum.h"

#include <algorithm>

namespace kym {

SeriesView trackSeries(const Track3& track)
{
    const std::vector<double>& v = track.ringValues();
    const std::vector<double>& t = track.ringTimes();
    const std::size_t slots = std::min({v.size(), t.size(), std::size_t(std::max(track.dimBuffer(), 0))});
    if (track.samplesNum() == 0 || slots == 0)
        return {};
    const std::size_t newest = std::size_t(track.writeIndex());
    if (!track.wrapped() || newest + 1 >= slots)
        return SeriesView({t.data(), v.data(), std::min(newest + 1, slots)}, {});
    return SeriesView({t.data() + newest + 1, v.data() + newest + 1, slots - newest - 1}, {t.data(), v.data(), newest + 1});
}

bool measureRange(const ChartModel& model, const Track3& track, double& from, double& to)
{
    if (track.samplesNum() == 0)
        return false;
    if (model.measureBar() != 0) {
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

std::string frequencyText(double perStoredUnit, const ChartModel& model)
{
    const double xs = model.xScale() != 0.0f ? double(model.xScale()) : 1.0;
    const double perUserUnit = perStoredUnit * xs;
    const std::string unit = toAnsi(model.timeUnit());
    double hz = 0.0;
    if (unit == "s")
        hz = perUserUnit;
    else if (unit == "ms")
        hz = perUserUnit * 1e3;
    else if (unit == "us" || unit == "\xC2\xB5s")
        hz = perUserUnit * 1e6;
    else
        return cformat("%.6g /%s", perUserUnit, unit.empty() ? "t" : unit.c_str());
    return cformat("%.6g Hz", hz);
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
    const std::optional<double> figures[] = {f.min, f.max, f.mean, f.rms, f.peakToPeak, f.atFrom, f.atTo, f.delta};
    for (std::size_t i = 0; i < std::size(figures); ++i)
        cells[i] = text(figures[i]);
    if (f.frequency)
        cells[kColMeasFrequency - kColMeasMin] = frequencyText(*f.frequency, model);
    return cells;
}

} // namespace kym
