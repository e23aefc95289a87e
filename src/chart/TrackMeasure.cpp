#include "chart/TrackMeasure.h"

#include "chart/ChartModel.h"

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

} // namespace kym
