/*
 * Measures each track over one time range given in ms and prints the figures as text or JSON.
 * printTrackStats puts the range ends in order, converts them to each track's own stored units,
 * lets measureSeries do the calculation, and only then fills in the ends that were not given, for
 * display. A figure that could not be measured is an empty optional, and it stays visible in both
 * formats. parseStatsTime serves the command line beforehand, turning an option's text into such a
 * range end.
 */
#include "TrackStats.h"

#include "JsonWriter.h"

#include "measure/SeriesFigures.h"
#include "platform/sys/CNum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kym {

namespace {

// The span of all tracks' samples in ms, for a range end that was not given.
void wholeSpan(const std::vector<StatsTrack>& tracks, std::optional<double>& first, std::optional<double>& last)
{
    // Each time is divided by its own track's unitsPerMs, so tracks with different units can be
    // compared. If no track has a sample, both ends stay empty.
    for (const StatsTrack& t : tracks) {
        for (std::size_t i = 0; i < t.series.size(); ++i) {
            const double ms = t.series.time(i) / t.unitsPerMs;
            first = first ? std::min(*first, ms) : ms;
            last = last ? std::max(*last, ms) : ms;
        }
    }
}

void jsonNumber(JsonWriter& w, const char* key, const std::optional<double>& v)
{
    // The key is written even without a value, so each track object has the same set of keys.
    w.Key(key);
    if (v)
        w.Double(*v);
    else
        w.Null();
}

std::string textOf(const std::optional<double>& v, const std::string& unit)
{
    if (!v)
        return "-";
    // Six significant digits: 1234567 with unit V becomes "1.23457e+06 V". A missing value is a
    // bare dash without a unit.
    std::string s = cformat("%.6g", *v);
    return unit.empty() ? s : s + " " + unit;
}

} // namespace

bool parseStatsTime(const std::string& option, const std::string& text, std::optional<double>& ms, std::string& error)
{
    std::size_t used = 0;
    const double v = catof(text, &used);
    // The whole text must be a finite number: "12.5ms" fails because just 4 of its 6 characters
    // are used. On failure ms keeps its former value.
    if (text.empty() || used != text.size() || !std::isfinite(v)) {
        error = cformat("%s %s: expected a time in ms (e.g. 12.5)", option.c_str(), text.c_str());
        return false;
    }
    ms = v;
    return true;
}

int printTrackStats(const std::string& file, const std::vector<StatsTrack>& tracks, const StatsRange& range, bool json)
{
    std::optional<double> from = range.fromMs, to = range.toMs;
    // Ends given in reverse are exchanged, so 20 to 10 measures the same range as 10 to 20.
    if (from && to && *from > *to)
        std::swap(from, to);
    std::optional<double> first, last;
    wholeSpan(tracks, first, last);

    std::vector<SeriesFigures> figures;
    for (const StatsTrack& t : tracks) {
        // A time given in decimal ms may land a rounding step beside the sample it names;
        // the ends reach that far out, so both stay included.
        auto units = [&](double ms, double outward) {
            const double u = ms * t.unitsPerMs;
            // For 12.5 ms at 10000 units per ms, u is 125000 and the margin about 1.26e-7 units.
            // The fixed 1e-9 keeps a margin at time 0, where the relative part vanishes.
            return u + outward * (std::abs(u) * 1e-12 + 1e-9);
        };
        // An end that was not given is left open, so it cuts off no samples of the track.
        const double a = from ? units(*from, -1) : -HUGE_VAL;
        const double b = to ? units(*to, +1) : HUGE_VAL;
        figures.push_back(measureSeries(t.series, a, b));
        // Periods per stored unit, given in Hz.
        if (figures.back().frequency)
            *figures.back().frequency *= t.unitsPerMs * 1000.0;
    }
    // Done after the loop, which must still see a missing end as open. The header then shows the
    // span of all tracks together, which a single track may not fill.
    if (!from)
        from = first;
    if (!to)
        to = last;

    if (json) {
        JsonWriter w;
        w.BeginObject();
        w.Key("file");
        w.String(file);
        jsonNumber(w, "from", from);
        jsonNumber(w, "to", to);
        w.Key("tracks");
        w.BeginArray();
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            // figures holds one entry per track in the same order, so k addresses both.
            const SeriesFigures& f = figures[k];
            w.BeginObject();
            w.Key("name");
            w.String(tracks[k].name);
            w.Key("unit");
            w.String(tracks[k].unit);
            w.Key("samples");
            w.Int((long long)f.samples);
            jsonNumber(w, "min", f.min);
            jsonNumber(w, "max", f.max);
            jsonNumber(w, "mean", f.mean);
            jsonNumber(w, "rms", f.rms);
            jsonNumber(w, "peakToPeak", f.peakToPeak);
            jsonNumber(w, "atFrom", f.atFrom);
            jsonNumber(w, "atTo", f.atTo);
            jsonNumber(w, "delta", f.delta);
            jsonNumber(w, "frequency", f.frequency);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
        std::printf("%s\n", w.Text().c_str());
        return 0;
    }

    std::printf("%s: %zu tracks, from %s to %s\n", file.c_str(), tracks.size(), textOf(from, "ms").c_str(),
                textOf(to, "ms").c_str());
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        const SeriesFigures& f = figures[k];
        const std::string& u = tracks[k].unit;
        std::printf("%s [%s]: samples=%zu  min=%s  max=%s  mean=%s  rms=%s  p-p=%s  at from=%s  at to=%s  "
                    "delta=%s  frequency=%s\n",
                    tracks[k].name.c_str(), u.c_str(), f.samples, textOf(f.min, u).c_str(), textOf(f.max, u).c_str(),
                    textOf(f.mean, u).c_str(), textOf(f.rms, u).c_str(), textOf(f.peakToPeak, u).c_str(),
                    textOf(f.atFrom, u).c_str(), textOf(f.atTo, u).c_str(), textOf(f.delta, u).c_str(),
                    textOf(f.frequency, "Hz").c_str());
    }
    return 0;
}

} // namespace kym
