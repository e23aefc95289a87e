// The chart file: tab-separated text, CR LF lines, "ZU_OSC" signature, "%f" numbers.
#include "chart/AnsiText.h"
#include "chart/ChartModel.h"
#include "chart/ChartNumbers.h"

#include "platform/sys/AtomicFile.h"
#include "platform/sys/SysServices.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kym {

namespace {

// Non-empty lines of a text, split at line feeds (a carriage return stays in the line).
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_rest(text) {}

    // The view given back points into the caller's text, which must outlive it. Because the
    // carriage return stays, a blank CR LF line still counts as a line holding one character.
    bool next(std::string_view& line)
    {
        while (!m_rest.empty()) {
            const void* lf = std::memchr(m_rest.data(), '\n', m_rest.size());
            size_t len = lf ? size_t(static_cast<const char*>(lf) - m_rest.data()) : m_rest.size();
            line = m_rest.substr(0, len);
            // A last line without a line feed consumes the rest, so the next call returns false.
            m_rest.remove_prefix(lf ? len + 1 : len);
            if (!line.empty())
                return true;
        }
        return false;
    }

    std::string_view rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

size_t splitFields(std::string_view line, std::vector<std::string_view>& fields, size_t limit);

// The data lines of one stretch of a chart file: the time and the values of each line,
// column by column, up to the first line with too few fields.
struct ParsedRows {
    std::vector<std::vector<double>> columns; // time first, then one per track
    size_t rows = 0;
    size_t lines = 0; // non-empty lines, those after a bad one included
    bool bad = false; // stopped at a line with fewer fields than needed
};

void parseRows(std::string_view text, size_t need, size_t keep, ParsedRows& out)
{
    out.columns.assign(keep, {});
    LineReader lines(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    while (lines.next(line)) {
        ++out.lines;
        if (out.bad)
            continue;
        if (splitFields(line, fields, need) < need) {
            out.bad = true;
            continue;
        }
        if (out.rows == 0) {
            // As many lines again as this one fits in the stretch, so the columns grow rarely.
            const size_t guess = text.size() / (line.size() + 1) + 16;
            for (auto& c : out.columns)
                c.reserve(guess);
        }
        for (size_t k = 0; k < keep; ++k)
            out.columns[k].push_back(parseReal(fields[k]));
        ++out.rows;
    }
}

// Splits the text after line feeds into about `parts` stretches of whole lines.
std::vector<std::string_view> splitLines(std::string_view text, size_t parts)
{
    std::vector<std::string_view> out;
    size_t from = 0;
    for (size_t j = 1; j <= parts && from < text.size(); ++j) {
        size_t to = j == parts ? text.size() : std::max(from, text.size() * j / parts);
        if (to < text.size()) {
            const void* lf = std::memchr(text.data() + to, '\n', text.size() - to);
            to = lf ? size_t(static_cast<const char*>(lf) - text.data()) + 1 : text.size();
        }
        out.push_back(text.substr(from, to - from));
        from = to;
    }
    return out;
}

// The non-empty fields of a line, split at tabs; at most `limit` are kept.
size_t splitFields(std::string_view line, std::vector<std::string_view>& fields, size_t limit)
{
    fields.clear();
    size_t i = 0;
    while (i < line.size() && fields.size() < limit) {
        const void* tab = std::memchr(line.data() + i, '\t', line.size() - i);
        size_t end = tab ? size_t(static_cast<const char*>(tab) - line.data()) : line.size();
        // Neighbouring tabs give no empty field between them: "a", two tabs and "b" make two
        // fields, which shifts the index of everything after a missing value.
        if (end > i)
            fields.push_back(line.substr(i, end - i));
        i = end + 1;
    }
    return fields.size();
}

bool readWholeFile(const std::string& path, std::string& text)
{
    // Without blocking: a FIFO under the name is refused below instead of waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok && S_ISDIR(st.st_mode))
        errno = EISDIR;
    text.clear();
    if (ok) {
        text.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            done += size_t(n);
        }
        text.resize(done);
    }
    ::close(fd);
    return ok;
}

void appendFixed(std::string& out, double v)
{
    char buf[kFixedTextMax];
    out.append(buf, formatFixed6(buf, v));
}

} // namespace

std::string ChartModel::saveText() const
{
    std::string out;
    int32_t n = tracksNo();
    const Track3* first = track(0);
    // A chart without tracks gives an empty text, without even the signature line.
    if (!first)
        return out;

    // Rows follow track 0's ring in time order; the other tracks share its ring indices.
    std::vector<int32_t> order;
    // With a capacity of 5, a wrapped ring and write index 1, the oldest sample is at 2 and the
    // order is 2, 3, 4, 0, 1. Before the ring wraps, only 0 up to the write index hold samples.
    int32_t wi = first->writeIndex();
    if (first->wrapped()) {
        for (int32_t i = wi + 1; i < m_dimBuffer; ++i)
            order.push_back(i);
    }
    for (int32_t i = 0; i <= wi; ++i)
        order.push_back(i);

    // Only an estimate at 16 characters a number, which spares repeated growth. Longer text still
    // fits, as the string grows when needed.
    out.reserve(64 + size_t(n) * 32 + order.size() * (size_t(n) + 1) * 16);
    char head[64];
    out.append(head, size_t(std::snprintf(head, sizeof head, "ZU_OSC\t10\t%d\r\n", int(n))));
    out.append("time\t...\r\n");
    for (int32_t k = 0; k < n; ++k) {
        out.append(toAnsi(track(k)->name()));
        out.push_back('\t');
        out.append(toAnsi(track(k)->um()));
        out.append("\r\n");
    }
    std::vector<const Track3*> tracks;
    for (int32_t k = 0; k < n; ++k)
        tracks.push_back(track(k));
    for (int32_t i : order) {
        // The time column comes from track 0 alone. Loading mirrors this by giving the same times
        // to every track.
        appendFixed(out, first->timeAt(i));
        for (const Track3* t : tracks) {
            out.push_back('\t');
            appendFixed(out, t->valueAt(i));
        }
        out.append("\r\n");
    }
    return out;
}

FileResult ChartModel::save(const std::u16string& fileName)
{
    m_fileError.clear();
    if (!m_collection) {
        m_fileError = "the chart has no window yet, so it holds no tracks to save";
        setLastError(kChartFileError);
        return FileResult::Failed;
    }
    // Tested before the name, so saving an empty chart succeeds and creates no file.
    if (tracksNo() == 0) {
        setLastError(0);
        return FileResult::Ok;
    }
    if (fileName.empty()) {
        // Nothing is written, and the caller still gets success with the error set.
        m_fileError = "no file name was given, so nothing was written";
        setLastError(kChartFileError);
        return FileResult::Ok;
    }
    AtomicFileWriter file(toAnsi(fileName));
    // The chain stops at the first failure: the text is built only once the file is open, and
    // commit runs only after a complete write.
    bool ok = file.open() && file.write(saveText()) && file.commit();
    if (!ok)
        m_fileError = "cannot create " + toAnsi(fileName) + ": " + file.error();
    setLastError(ok ? 0 : kChartFileError);
    return ok ? FileResult::Ok : FileResult::Failed;
}

bool ChartModel::loadLines(std::string_view text, std::string_view version)
{
    LineReader lines(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    if (!lines.next(line) || splitFields(line, fields, 3) < 3 || fields[0] != "ZU_OSC") {
        m_fileError = "not a chart file: its first line is not \"ZU_OSC\", the version and the number of tracks";
        return false;
    }
    if (fields[1] != version) {
        m_fileError = "chart file version " + std::string(fields[1]) + " is not supported (only 10 and 11 are read)";
        return false;
    }
    long n = parseInt(fields[2]);
    if (n < 1) {
        m_fileError = "the chart file holds no tracks";
        return false;
    }

    if (!removeAllTracks())
        return false;
    if (!lines.next(line)) { // the caption line
        m_fileError = "the chart file ends before its track lines";
        return false;
    }
    for (long k = 0; k < n; ++k) {
        if (!lines.next(line) || splitFields(line, fields, 2) < 2) {
            m_fileError = "track line " + std::to_string(k + 1) + " of the chart file is missing or has no unit field";
            return false;
        }
        if (!addTrack(fromAnsi(fields[0]))) {
            m_fileError = "track " + std::to_string(k + 1) + " could not be created";
            return false;
        }
    }

    size_t need = size_t(n) + 1;
    int32_t present = tracksNo();
    std::vector<Track3*> tracks;
    for (int32_t k = 0; k < present; ++k)
        tracks.push_back(track(k));

    // The lines are read in stretches, on several threads when asked, then go to the tracks
    // in order.
    // A stretch gives the same ring, extremes and window as adding its samples one by one
    // whenever the track refits to its data or already has a window (otherwise the first
    // sample alone sets the window, so those go one by one).
    const std::string_view data = lines.rest();
    const size_t parts = data.size() < (size_t(1) << 20) ? 1 : size_t(m_loadThreads);
    const std::vector<std::string_view> stretches = splitLines(data, parts * 4);
    std::vector<ParsedRows> parsed(stretches.size());
    const size_t keep = size_t(present) + 1;
    {
        std::atomic<size_t> nextStretch{0};
        auto work = [&] {
            for (size_t j = nextStretch++; j < stretches.size(); j = nextStretch++)
                parseRows(stretches[j], need, keep, parsed[j]);
        };
        std::vector<std::thread> helpers;
        try {
            for (size_t k = 1; k < parts; ++k)
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads: the ones there are, this one included, read every stretch.
        }
        work();
        for (std::thread& h : helpers)
            h.join();
    }
    size_t dataLines = 0;
    for (const ParsedRows& rows : parsed)
        dataLines += rows.lines;
    putDimBuffer(int32_t(std::min<size_t>(dataLines, INT32_MAX)));

    bool complete = true;
    int32_t lineNo = 0;
    for (ParsedRows& rows : parsed) {
        const double* times = rows.columns[0].data();
        for (int32_t k = 0; k < present; ++k) {
            Track3* t = tracks[size_t(k)];
            const double* v = rows.columns[size_t(k) + 1].data();
            size_t i = 0;
            while (i < rows.rows && !t->autoFit() && (t->min() == kUnset || t->max() == kUnset)) {
                t->addSamples(1, v + i, times + i);
                ++i;
            }
            if (i < rows.rows)
                t->addSamples(int32_t(rows.rows - i), v + i, times + i);
        }
        lineNo += int32_t(rows.rows);
        if (rows.bad) {
            m_fileError = "data line " + std::to_string(lineNo + 1) + " of the chart file has fewer than " +
                          std::to_string(need) + " fields";
            complete = false;
            break;
        }
    }
    return complete;
}

bool ChartModel::loadText(std::string_view text)
{
    // The text ends at its first zero byte, as a terminated string would.
    if (const void* nul = std::memchr(text.data(), 0, text.size()))
        text = text.substr(0, size_t(static_cast<const char*>(nul) - text.data()));
    LineReader probe(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    std::string_view version = "10";
    // Any version other than "11" keeps "10" as the expected one, so a file marked "12" is refused
    // by loadLines with its version message.
    if (probe.next(line) && splitFields(line, fields, 3) >= 2 && fields[1] == "11")
        version = "11";
    m_fileError.clear();
    // The last error is left alone on this path; load sets it.
    if (!loadLines(text, version))
        return false;
    setLastError(0);
    autoArrange();
    return true;
}

FileResult ChartModel::load(const std::u16string& fileName)
{
    std::string text;
    m_fileError.clear();
    if (!m_collection)
        m_fileError = "the chart has no window yet: create its window before loading";
    else if (fileName.empty())
        m_fileError = "no file name was given";
    else if (!readWholeFile(toAnsi(fileName), text))
        m_fileError = "cannot open " + toAnsi(fileName) + ": " + std::strerror(errno);
    // loadText clears m_fileError, so it must run only when the checks above found nothing.
    // Otherwise their message would be lost.
    if (!m_fileError.empty() || !loadText(text)) {
        setLastError(kChartFileError);
        return FileResult::Failed;
    }
    return FileResult::Ok;
}

} // namespace kym
