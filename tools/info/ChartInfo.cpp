/*
 * Loads a tab-separated chart text into a ChartModel without a window and reports its tracks as a
 * listing, as figures or as CSV and MAT exports, with PNG and PDF pictures on request. The size
 * option and the first line are checked before the model parses the text. The same text is then
 * read again for the units, and that list is matched to the tracks by index in every output.
 * Figures, exports and listing exclude one another in that order; pictures come last and only if
 * the output before them succeeded.
 */
#include "ChartInfo.h"

#include "JsonWriter.h"
#include "TrackStats.h"

#include "chart/AnsiText.h"
#include "chart/ChartModel.h"
#include "chart/ChartPicture.h"
#include "chart/TrackMeasure.h"
#include "chart/qt/ChartPictureFile.h"

#include "export/CsvWriter.h"
#include "export/MatWriter.h"
#include "platform/sys/CNum.h"
#include "platform/sys/SysServices.h"
#include "platform/sys/TextCodec.h"

#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    // Borrowed from the caller's InfoOptions, which has to outlive this struct.
    const char* file = nullptr;
    bool json = false;
    bool stats = false;
    kym::StatsRange range;
    std::string png;
    std::string pdf;
    // The picture size in use when no --size is given.
    int width = 1200;
    int height = 800;
    std::string csv; // "-" for stdout
    std::string mat;
};

// The oscilloscope control's chart stores times in 0.1 us and shows them in ms.
constexpr float kChartUnitsPerMs = 10000.0f;

// Both texts keep the bytes of the file; the unit is converted where an output needs it.
struct TrackLine {
    std::string name;
    std::string unit;
};

// Accepts a number, an x or X, a second number and nothing after it; w and h change only on
// success. In "1200x800" the first number uses four characters and the rest is "800".
bool parseSize(const char* text, int& w, int& h)
{
    std::size_t used = 0;
    std::string_view s(text);
    long long a = kym::catoll(s, &used);
    if (used == 0 || used >= s.size() || (s[used] != 'x' && s[used] != 'X'))
        return false;
    std::string_view rest = s.substr(used + 1);
    std::size_t used2 = 0;
    long long b = kym::catoll(rest, &used2);
    // Large numbers are capped at 2^30 before they are narrowed to int. Without that, 4294968096
    // would turn into 800 and pass as a valid size.
    if (used2 == 0 || used2 != rest.size() || !kym::validPictureSize(int(std::min(a, 1LL << 30)), int(std::min(b, 1LL << 30))))
        return false;
    w = int(a);
    h = int(b);
    return true;
}

// Empty fields are dropped, so "A", two tabs and "B" give two fields, and a line of tabs alone
// gives none. The carriage return of a Windows line end is removed too.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) {
        if (!field.empty() && field.back() == '\r')
            field.pop_back();
        if (!field.empty())
            fields.push_back(field);
    }
    return fields;
}

// The units of the track lines, which the chart itself does not keep.
std::vector<TrackLine> trackLines(std::string_view text, int n)
{
    std::vector<TrackLine> lines;
    int lineNo = 0;
    // The list comes out shorter than n when the text ends early, so its users compare the index
    // with its size before they read a unit.
    while (int(lines.size()) < n && !text.empty()) {
        std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::vector<std::string> f = splitTabs(line);
        if (f.empty())
            continue;
        // Lines without fields were passed over above and do not count. The first two that remain
        // are skipped: with n = 3, the third to the fifth non-empty lines are taken.
        if (++lineNo <= 2)
            continue;
        lines.push_back({f[0], f.size() > 1 ? f[1] : std::string()});
    }
    return lines;
}

// The whole file in one read; false with errno set when it cannot be read.
bool readFile(const char* path, std::string& out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    out.clear();
    char chunk[1 << 16];
    std::size_t n = 0;
    // The size only speeds up the read. If the file cannot be seeked or reports no size, the loop
    // further down reads all of it.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        std::rewind(f);
        if (size > 0) {
            // Straight into the text, on huge pages where the system gives them: a file of
            // a hundred megabytes is otherwise as many page faults as it has 4 KB pages.
            out.reserve(std::size_t(size));
            // The advice has to come between reserve and resize: resize writes zeros through the
            // whole buffer and so already touches its pages.
            kym::Track3::adviseHugePages(out.data(), out.capacity());
            out.resize(std::size_t(size));
            // Cuts the text to what was really read, so no zeros stay at the end if the file
            // turned out shorter.
            out.resize(std::fread(out.data(), 1, out.size(), f));
        }
    }
    // Picks up whatever lies beyond the size found above, and the whole file when no size was
    // found.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

double firstTime(const kym::Track3& t)
{
    if (t.samplesNum() == 0)
        return 0.0;
    // Once the ring has wrapped, the oldest sample is the one after the last written. With 1000
    // slots and write index 299 that is slot 300; with index 999 the remainder brings it back to
    // 0.
    int oldest = t.wrapped() ? (t.writeIndex() + 1) % t.dimBuffer() : 0;
    return t.timeAt(oldest);
}

double lastTime(const kym::Track3& t)
{
    // The write index points at the newest sample, not at the next free slot.
    return t.samplesNum() == 0 ? 0.0 : t.timeAt(t.writeIndex());
}

// kUnset marks a missing value and must not go out as a number: JSON gets null, and text() prints
// "-" in the same case.
void number(kym::JsonWriter& w, double v)
{
    if (v == kym::kUnset)
        w.Null();
    else
        w.Double(v);
}

std::string text(double v)
{
    return v == kym::kUnset ? std::string("-") : kym::shortestDouble(v);
}

// A track's extreme; unset for a track without samples, whatever the chart keeps for it
// after AutoArrange.
double extreme(const kym::Track3& t, double v)
{
    return t.samplesNum() == 0 ? kym::kUnset : v;
}

void print(const Options& o, kym::ChartModel& chart, const std::string& version, const std::vector<TrackLine>& lines)
{
    if (o.json) {
        kym::JsonWriter w;
        w.BeginObject();
        w.Key("file");
        w.String(o.file);
        w.Key("version");
        w.String(version);
        w.Key("tracks");
        w.BeginArray();
        for (int k = 0; k < chart.tracksNo(); ++k) {
            const kym::Track3& t = *chart.track(k);
            w.BeginObject();
            w.Key("name");
            w.String(kym::toUtf8(t.name()));
            w.Key("unit");
            w.String(size_t(k) < lines.size() ? lines[size_t(k)].unit : std::string());
            w.Key("samples");
            w.Int(t.samplesNum());
            w.Key("firstTime");
            // Times are listed in the chart's own units of 0.1 us, while the exports divide them
            // by 10000 to get ms.
            w.Double(firstTime(t));
            w.Key("lastTime");
            w.Double(lastTime(t));
            w.Key("min");
            number(w, extreme(t, t.minValue()));
            w.Key("max");
            number(w, extreme(t, t.maxValue()));
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
        std::fputs(w.Text().c_str(), stdout);
        std::fputs("\n", stdout);
        return;
    }
    std::printf("%s: chart file, version %s, %d tracks\n", o.file, version.c_str(), chart.tracksNo());
    // The text form numbers the tracks from 1, though the index into the chart and the lines
    // starts at 0.
    for (int k = 0; k < chart.tracksNo(); ++k) {
        const kym::Track3& t = *chart.track(k);
        std::printf("track %d: %s [%s]  samples=%d  time=%s..%s  min=%s  max=%s\n", k + 1,
                    kym::toUtf8(t.name()).c_str(),
                    size_t(k) < lines.size() ? kym::textToUtf8(lines[size_t(k)].unit).c_str() : "",
                    t.samplesNum(), text(firstTime(t)).c_str(), text(lastTime(t)).c_str(), text(extreme(t, t.minValue())).c_str(),
                    text(extreme(t, t.maxValue())).c_str());
    }
}

// The tracks as series: each track's ring oldest first, times from 0.1 µs ticks to ms.
std::vector<kym::ChannelSeries> chartSeries(kym::ChartModel& chart, const std::vector<TrackLine>& lines)
{
    std::vector<kym::ChannelSeries> all;
    for (int k = 0; k < chart.tracksNo(); ++k) {
        const kym::Track3& t = *chart.track(k);
        kym::ChannelSeries s;
        s.name = kym::toUtf8(t.name());
        s.unit = size_t(k) < lines.size() ? kym::textToUtf8(lines[size_t(k)].unit) : std::string();
        const int n = t.samplesNum();
        const int oldest = t.wrapped() ? (t.writeIndex() + 1) % t.dimBuffer() : 0;
        for (int i = 0; i < n; ++i) {
            // Unrolls the ring into time order: with four slots, all full, and write index 1, the
            // oldest is slot 2 and the order is 2, 3, 0, 1.
            const int at = (oldest + i) % t.dimBuffer();
            s.values.push_back(t.valueAt(at));
            s.timeMs.push_back(t.timeAt(at) / 10000.0);
        }
        all.push_back(std::move(s));
    }
    return all;
}

int exportChart(const Options& o, kym::ChartModel& chart, const std::vector<TrackLine>& lines)
{
    const std::vector<kym::ChannelSeries> series = chartSeries(chart, lines);
    std::string why;
    if (o.csv == "-") {
        const std::string text = kym::CsvText(series);
        // A write error may show only when the buffer is flushed, so the flush is part of the
        // test.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "kymoris-info: cannot write the CSV to stdout\n");
            return 1;
        }
    } else if (!o.csv.empty() && !kym::WriteCsvFile(o.csv, series, why)) {
        std::fprintf(stderr, "kymoris-info: %s: cannot write the file: %s\n", o.csv.c_str(), why.c_str());
        return 1;
    }
    if (!o.mat.empty()) {
        // A chart file keeps no set-up: what its first track's times and count tell.
        kym::CaptureSetup setup;
        if (!series.empty()) {
            const std::vector<double>& t = series[0].timeMs;
            setup.samples = int(t.size());
            // The step between the first two times stands for the whole track: 0.0 and 0.5 give
            // 0.5 ms. With fewer than two samples there is no step, and 0 is passed.
            setup.sampleTimeMs = t.size() >= 2 ? t[1] - t[0] : 0.0;
        }
        setup.triggerSlope = 0;
        setup.date = kym::FileDateUtc(o.file);
        if (!kym::WriteMatFile(o.mat, series, setup, why)) {
            std::fprintf(stderr, "kymoris-info: %s: cannot write the file: %s\n", o.mat.c_str(), why.c_str());
            return 1;
        }
    }
    return 0;
}

int draw(const Options& o, kym::ChartModel& chart)
{
    // Without a picture to draw, Qt is never started.
    if (o.png.empty() && o.pdf.empty())
        return 0;
    // No display is needed: the pictures are drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps referring to argc and argv while the application exists, so they are locals
    // declared before it. The name is an array because argv needs writable characters.
    int argc = 1;
    char name[] = "kymoris-info";
    char* argv[] = {name, nullptr};
    // Without a desktop session Qt would warn that it has no runtime folder.
    kym::ensureRuntimeDir();
    // Qt's messages say which program they come from; none is held back.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        std::fprintf(stderr, "kymoris-info: %s\n", message.toLocal8Bit().constData());
    });
    QGuiApplication app(argc, argv);
    std::string error;
    // The first failure ends the drawing, so no PDF is attempted after a failed PNG.
    if (!o.png.empty() && !kym::writeChartPng(chart, o.png, o.width, o.height, error)) {
        std::fprintf(stderr, "kymoris-info: %s\n", error.c_str());
        return 1;
    }
    if (!o.pdf.empty() && !kym::writeChartPdf(chart, o.pdf, o.width, o.height, error)) {
        std::fprintf(stderr, "kymoris-info: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int runChartInfo(const InfoOptions& options)
{
    Options o;
    o.file = options.file.c_str();
    o.json = options.json;
    o.png = options.png;
    o.pdf = options.pdf;
    // Checked before the file is opened, so a mistyped size is reported without loading anything;
    // status 2 sets it apart from file errors.
    if (!options.size.empty() && !parseSize(options.size.c_str(), o.width, o.height)) {
        std::fprintf(stderr, "kymoris-info: --size %s: expected WxH, each 60 to 20000 pixels (e.g. 1200x800)\n",
                     options.size.c_str());
        return 2;
    }
    o.csv = options.csv;
    o.mat = options.mat;
    o.stats = options.stats;
    o.range = {options.fromMs, options.toMs};

    std::string content;
    if (!readFile(o.file, content)) {
        std::fprintf(stderr, "kymoris-info: cannot open %s: %s\n", o.file, std::strerror(errno));
        return 1;
    }

    // If the file has no line end, find gives npos and the whole content counts as the first line.
    std::vector<std::string> head = splitTabs(content.substr(0, content.find('\n')));
    if (head.size() < 3 || head[0] != "ZU_OSC" || (head[1] != "10" && head[1] != "11") || kym::catol(head[2]) < 1) {
        std::fprintf(stderr,
                     "kymoris-info: %s: not a chart file (its first line must be ZU_OSC, the version 10 or 11 "
                     "and the number of tracks, separated by tabs)\n",
                     o.file);
        return 1;
    }

    kym::ChartModel chart;
    chart.createCollection();
    chart.setLoadThreads(int(std::thread::hardware_concurrency())); // the file alone is read here
    // The oscilloscope control's colours and switches for its chart.
    chart.putBackColor(0x000000);
    chart.putGraphColor(0xC0C0C0);
    chart.putMeasureBar(0);
    chart.putXScale(kChartUnitsPerMs);
    chart.putTimeUnit(u"ms");
    chart.putViewAxes(1);
    chart.putViewLegend(1);
    // On failure the track count tells how far the parser came: with tracks present the fault lies
    // in a data line, otherwise in the track lines.
    if (!chart.loadText(content)) {
        std::fprintf(stderr,
                     "kymoris-info: %s: %s\n", o.file,
                     chart.tracksNo() > 0 ? "a data line has fewer values than there are tracks"
                                          : "the track lines are incomplete");
        return 1;
    }
    // Has to wait for the load, since the chart's track count says how many lines to take.
    const std::vector<TrackLine> lines = trackLines(content, chart.tracksNo());
    // The chart keeps no unit of its own; the file's go to the legend and the value scale.
    for (int k = 0; k < chart.tracksNo() && size_t(k) < lines.size(); ++k)
        if (!lines[size_t(k)].unit.empty())
            chart.track(k)->putUm(kym::fromAnsi(lines[size_t(k)].unit));
    if (o.stats) {
        std::vector<kym::StatsTrack> tracks;
        for (int k = 0; k < chart.tracksNo(); ++k) {
            const kym::Track3& t = *chart.track(k);
            tracks.push_back({kym::toUtf8(t.name()), size_t(k) < lines.size() ? lines[size_t(k)].unit : std::string(),
                              kym::trackSeries(t), kChartUnitsPerMs});
        }
        const int rc = kym::printTrackStats(o.file, tracks, o.range, o.json);
        // Figures replace the exports and the listing, yet pictures can still follow; if the
        // figures failed, their status is returned and nothing is drawn.
        return rc != 0 ? rc : draw(o, chart);
    }
    // Exports replace the listing, so a CSV sent to stdout is not mixed with other text.
    if (!o.csv.empty() || !o.mat.empty()) {
        if (const int rc = exportChart(o, chart, lines); rc != 0)
            return rc;
    } else {
        print(o, chart, head[1], lines);
    }
    return draw(o, chart);
}
