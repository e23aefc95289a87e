// kymoris-info for acquisition files: loads a ".acq" as the control does (a fresh
// acquisition named after the file, then Load) and prints everything it holds; prints a
// ".osd" data file's header and blocks without definitions.
#include "AcqInfo.h"

#include "JsonWriter.h"
#include "TrackStats.h"
#include "acq/AcqData.h"
#include "acq/IniFile.h"
#include "acq/OsdFormat.h"
#include "export/CsvWriter.h"
#include "export/EngValues.h"
#include "export/MatWriter.h"
#include "platform/sys/CNum.h"
#include "platform/sys/SysServices.h"
#include "platform/sys/TextCodec.h"
#include "support/Support.h"
#include "target/OscMng.h"
#include "target/SampleDecode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace kym {
namespace {

// Where the engineering values go; an export takes the place of the listing.
struct ExportTargets {
    // Empty means no CSV was asked for; "-" sends it to stdout, and other text is the path of the
    // file to write.
    std::string csv;
    std::string mat;
    bool Any() const { return !csv.empty() || !mat.empty(); }
};

// strnlen stops at the first NUL or at the field's end, so a name that fills its field with no
// terminator is still read within bounds: four bytes "ABCD" in a field of four give four
// characters.
std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
// Takes the length from the array's declared type, so the calls for record fields cannot pass a
// size that belongs to another field.
template <std::size_t N>
std::string text(const char (&field)[N]) {
    return text(field, N);
}

// One output, either as JSON or as indented "key: value" lines.
class Printer {
public:
    // The form is fixed here for the printer's whole life; the callers make the same calls for
    // both forms, and each member chooses what to write.
    explicit Printer(bool json) : m_json(json) {}

    // A null key opens the outermost object. In text form that prints nothing and leaves the depth
    // at 0, so the top-level lines start at the left margin.
    void Begin(const char* key) {
        if (m_json) {
            if (key) m_w.Key(key);
            m_w.BeginObject();
        } else if (key) {
            line(key, "");
            ++m_depth;
        }
    }
    void End() {
        // In text form the End that closes the unnamed outermost object finds the depth already at
        // 0, since its Begin did not raise it; the test keeps the depth from going to -1.
        if (m_json) m_w.EndObject();
        else if (m_depth > 0) --m_depth;
    }
    void BeginList(const char* key) {
        if (m_json) {
            m_w.Key(key);
            m_w.BeginArray();
        } else {
            line(key, "");
            ++m_depth;
        }
    }
    void EndList() {
        if (m_json) m_w.EndArray();
        else if (m_depth > 0) --m_depth;
    }
    // An unnamed object inside a list; `title` heads it in text form.
    void BeginItem(const std::string& title) {
        // The title is dropped in JSON, so what a JSON reader needs from it has to come as a field
        // too, as the name does in "signalViews". Channels and blocks are told apart by their
        // place in the list.
        if (m_json) {
            m_w.BeginObject();
        } else {
            line(title.c_str(), "");
            ++m_depth;
        }
    }
    void EndItem() { End(); }

    void Str(const char* key, std::string_view v) {
        if (m_json) {
            m_w.Key(key);
            m_w.String(v);
        } else {
            // The quotes keep an empty string visible as "" and tell a text value from the bare
            // words none, true and false. Quotes inside the value are not escaped in this form.
            line(key, "\"" + std::string(v) + "\"");
        }
    }
    void Int(const char* key, long long v) {
        if (m_json) {
            m_w.Key(key);
            m_w.Int(v);
        } else {
            line(key, cformat("%lld", v));
        }
    }
    void Hex(const char* key, uint32_t v) {
        if (m_json) {
            m_w.Key(key);
            m_w.UInt(v);
        } else {
            // Text shows both notations, JSON the plain number alone: 255 comes out as 255
            // (0x000000FF) here and as 255 there.
            line(key, cformat("%u (0x%08X)", v, v));
        }
    }
    void Real(const char* key, double v) {
        if (m_json) {
            m_w.Key(key);
            m_w.Double(v);
        } else {
            line(key, shortestDouble(v));
        }
    }
    void Bool(const char* key, bool v) {
        if (m_json) {
            m_w.Key(key);
            m_w.Bool(v);
        } else {
            line(key, v ? "true" : "false");
        }
    }
    // A null pointer means there is no value, which differs from an empty string. It gives null in
    // JSON and a bare none in text, while a signal really called none is printed in quotes.
    void NullOr(const char* key, const std::string* v) {
        if (v) return Str(key, *v);
        if (m_json) {
            m_w.Key(key);
            m_w.Null();
        } else {
            line(key, "none");
        }
    }
    void Names(const char* key, const std::vector<std::string>& names) {
        if (m_json) {
            m_w.Key(key);
            m_w.BeginArray();
            for (const std::string& n : names) m_w.String(n);
            m_w.EndArray();
        } else {
            std::string all;
            // The separator depends on whether something has been added yet. This holds even when
            // the first name is empty, because its two quotes already make the text non-empty.
            for (const std::string& n : names) all += (all.empty() ? "\"" : ", \"") + n + "\"";
            line(key, all.empty() ? "none" : all);
        }
    }
    // A template because the set-up's arrays need not share one element type. Each element is
    // widened to long long, which is also what "%lld" requires of its argument.
    template <class T>
    void Ints(const char* key, const T* values, std::size_t n) {
        if (m_json) {
            m_w.Key(key);
            m_w.BeginArray();
            for (std::size_t i = 0; i < n; ++i) m_w.Int(static_cast<long long>(values[i]));
            m_w.EndArray();
        } else {
            std::string all;
            for (std::size_t i = 0; i < n; ++i) all += (i ? " " : "") + cformat("%lld", static_cast<long long>(values[i]));
            line(key, all);
        }
    }
    void Reals(const char* key, const double* values, std::size_t n) {
        if (m_json) {
            m_w.Key(key);
            m_w.BeginArray();
            for (std::size_t i = 0; i < n; ++i) m_w.Double(values[i]);
            m_w.EndArray();
        } else {
            std::string all;
            for (std::size_t i = 0; i < n; ++i) all += (i ? " " : "") + shortestDouble(values[i]);
            line(key, all);
        }
    }
    // Engineering values in JSON, each at the precision of its sample (null where not finite).
    void EngValues(const char* key, const std::vector<double>& values, SamplePrecision precision) {
        // The text listing has no engineering values, only the raw slots, so nothing is written,
        // not even the key.
        if (!m_json) return;
        m_w.Key(key);
        m_w.BeginArray();
        for (double v : values) {
            // JSON has no notation for infinity or NaN. Writing null instead of leaving the value
            // out keeps every later value at the index of its own sample.
            if (std::isfinite(v)) m_w.Number(EngValueText(v, precision));
            else m_w.Null();
        }
        m_w.EndArray();
    }
    // Raw 4-byte slots: a JSON list of unsigned values, or rows of eight in hexadecimal.
    void Slots(const char* key, const std::vector<uint32_t>& slots) {
        if (m_json) {
            m_w.Key(key);
            m_w.BeginArray();
            for (uint32_t s : slots) m_w.UInt(s);
            m_w.EndArray();
            return;
        }
        // The count stands on the key's line and the rows follow below it, so an empty channel
        // still prints "0 slots".
        line(key, cformat("%zu slots", slots.size()));
        // Each row is labelled with the index of its first slot. Ten slots give a row 0 with eight
        // values and a row 8 with two; the inner test on the size ends the short row.
        for (std::size_t i = 0; i < slots.size(); i += 8) {
            std::string row = cformat("%6zu:", i);
            for (std::size_t j = i; j < slots.size() && j < i + 8; ++j) row += cformat(" %08X", slots[j]);
            // Rows have no key, so they bypass line() and indent themselves one level deeper than
            // the heading above them: at depth 2 they start after six spaces.
            std::fprintf(stdout, "%*s%s\n", 2 * (m_depth + 1), "", row.c_str());
        }
    }

    // The JSON text gathers in the writer and goes out only here, so this call has to follow the
    // End of the outermost object. The text form has printed each line as it came and needs
    // nothing more.
    void Finish() {
        if (m_json) std::fprintf(stdout, "%s\n", m_w.Text().c_str());
    }

private:
    // Names in Windows-1252 definitions come out as UTF-8, as in the JSON form.
    void line(const char* key, const std::string& value) {
        // An empty string padded to width 2 * m_depth makes the indent. A heading passes an empty
        // value and then gets no blank after its colon: at depth 1, "setup" would print as two
        // spaces and "setup:".
        std::fprintf(stdout, "%*s%s:%s%s\n", 2 * m_depth, "", textToUtf8(key).c_str(), value.empty() ? "" : " ",
                     textToUtf8(value).c_str());
    }

    bool m_json;
    JsonWriter m_w;
    // Nesting level of the text form, two spaces each; the JSON form leaves it at 0.
    int m_depth = 0;
};

// Writes into whichever object is open, so the caller puts Begin and End around it. Codes such as
// type and trg stay the plain numbers of the record.
void printSignalRecord(Printer& p, const SIGN_REC& r) {
    p.Int("idx", r.idx);
    p.Str("name", text(r.name));
    p.Int("type", r.type);
    p.Str("um", text(r.um));
    p.Str("descr", text(r.descr));
    p.Real("scale", r.scale);
    p.Real("offset", r.offset);
    p.Str("strScale", text(r.strScale));
    p.Str("strOffs", text(r.strOffs));
    p.Int("trg", r.trg);
    p.Int("bitPos", r.bitPos);
    p.Str("strAddr", text(r.strAddr));
    p.Int("ownedCopy", r.ownedCopy);
    p.Hex("address", r.address);
}

// Shared by the channels of an acquisition and the blocks of a data file, which keeps their keys
// alike in both listings. Like printSignalRecord it opens no object of its own.
void printChannelFields(Printer& p, const ChannelBuffer& ch) {
    p.Int("scopeParam", ch.scopeParam);
    p.Int("dataSize", ch.dataSize);
    p.Int("dataType", ch.dataType);
    p.Int("bitPos", ch.bitPos);
    p.Real("scale", ch.scale);
    p.Real("offset", ch.offset);
}

// Opens and closes its own object. The arrays are printed with all kOscChannels entries whatever
// numCh says, so entries of channels not in use appear as well.
void printSetup(Printer& p, const OscSetup& s) {
    p.Begin("setup");
    p.Ints("scope", s.scope, kOscChannels);
    p.Int("rate", s.rate);
    p.Int("dimBufferMax", s.dimBufferMax);
    p.Int("samples", s.samples);
    p.Int("minSampleTime", s.minSampleTime);
    p.Int("numCh", s.numCh);
    p.Real("maxDuration", s.maxDuration);
    p.Ints("chDim", s.chDim, kOscChannels);
    p.Ints("chType", s.chType, kOscChannels);
    p.Ints("chAddrM", s.chAddrM, kOscChannels);
    p.Ints("chAddrD", s.chAddrD, kOscChannels);
    p.Int("trgSource", s.trgSource);
    p.Real("trgLevel", s.trgLevel);
    p.Int("trgSlope", s.trgSlope);
    p.Int("trgOffset", s.trgOffset);
    p.Int("trgStartIdx", s.trgStartIdx);
    p.Int("trgEndIdx", s.trgEndIdx);
    p.Reals("gain", s.gain, kOscChannels);
    p.Reals("offset", s.offset, kOscChannels);
    p.Ints("bitPos", s.bitPos, kOscChannels);
    p.Real("samplePeriodMs", s.SamplePeriodMs());
    p.End();
}

// Stands in for the control's document: it answers the manager's question for the definitions path
// with what showAcquisition has put into path.
class InfoDocument : public COscDocIntf {
public:
    std::string path;
    std::string DefinitionsPath() const override { return path; }
};

// Each signal's points as the chart shows them after the run: the engineering values of
// the export, at the chart's times (one sample period apart from its first point at 0).
int showStats(const std::string& path, const AcquisitionRecord& acq, SampleScaling scaling, const StatsRange& range,
              bool json) {
    const std::vector<ChannelSeries> channels = AcquisitionEngValues(acq, scaling);
    // One time axis serves all the tracks. It is made as long as the longest channel, and each
    // track takes only its first values.size() entries.
    std::size_t points = 0;
    for (const ChannelSeries& c : channels) points = std::max(points, c.values.size());
    std::vector<double> times;
    PointTimes(points, double(acq.Setup().SamplePeriodUnits()), times);
    // The tracks refer to times through spans, so times must neither change nor go away before
    // printTrackStats returns.
    std::vector<StatsTrack> tracks;
    // The last member is the number of time units in a millisecond: with 10000, a time of 25000
    // units is 2.5 ms.
    for (const ChannelSeries& c : channels)
        tracks.push_back({c.name, c.unit, SeriesView(std::span(times).first(c.values.size()), c.values), 10000.0});
    return printTrackStats(path, tracks, range, json);
}

// Writes the exports asked for; false after saying on stderr which could not be written.
bool writeExports(const AcquisitionRecord& acq, SampleScaling scaling, const std::string& defsFile,
                  const ExportTargets& to) {
    // The series are computed once, so a CSV and a MAT file asked for together hold the same
    // values. The CSV goes first; if the MAT file then fails, the CSV already written stays.
    const std::vector<ChannelSeries> channels = AcquisitionEngValues(acq, scaling);
    std::string why;
    if (to.csv == "-") {
        const std::string text = CsvText(channels);
        // fwrite may only fill the stream's buffer, so an error such as a full disk can show up at
        // the flush; both have to succeed.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "kymoris-info: cannot write the CSV to stdout\n");
            return false;
        }
    } else if (!to.csv.empty() && !WriteCsvFile(to.csv, channels, why)) {
        std::fprintf(stderr, "kymoris-info: %s: cannot write the file: %s\n", to.csv.c_str(), why.c_str());
        return false;
    }
    if (!to.mat.empty() && !WriteMatFile(to.mat, channels, CaptureSetupOf(acq, scaling, defsFile), why)) {
        std::fprintf(stderr, "kymoris-info: %s: cannot write the file: %s\n", to.mat.c_str(), why.c_str());
        return false;
    }
    return true;
}

// Called only when the result is not kAcqLoaded. The text is a phrase that continues a message
// after the file's name.
const char* loadFailure(int result) {
    switch (result) {
    case kAcqNothingDone: return "nothing loaded";
    case kAcqDataFileError: return "its data file cannot be read";
    default: return "its data file is missing or is not a data file";
    }
}

// One load serves three outcomes, tried in this order: exports, figures, listing. The first two
// refuse a load that is not complete, while the listing is printed anyway with the result code in
// it and the exit status set to 1.
int showAcquisition(const std::string& path, const std::string& defsPath, bool json, const ExportTargets& to,
                    const StatsRange* stats) {
    // Declared before the manager, which gets its address, so that it is destroyed after the
    // manager.
    InfoDocument doc;
    doc.path = defsPath;
    COscMng mng;
    mng.SetDocument(&doc);
    // An empty path skips the definitions and is no error. When given, they are opened before the
    // acquisition is loaded, because the trigger signal is resolved against them.
    if (!defsPath.empty() && !mng.OpenDefinitions(defsPath)) {
        // The definitions' own reason already begins with the file name.
        const std::string& why = mng.Definitions().LastError();
        if (why.empty())
            std::fprintf(stderr, "kymoris-info: %s: cannot load the definitions file\n", defsPath.c_str());
        else
            std::fprintf(stderr, "kymoris-info: %s\n", why.c_str());
        return 1;
    }
    if (!mng.NewAcquisition(CPath(path).GetName())) return 1;
    AcquisitionRecord& acq = *mng.CurrentAcquisition();
    // The result is kept rather than acted on here, since the listing still shows what an
    // incomplete load brought in.
    int result = acq.Load(path);
    const SIGN_REC* loadedTrigger = acq.TriggerSignal();
    // Without the definitions the trigger signal is not resolved, yet the capture had one and
    // its values' times count from it. One of the data file's own records stands in, else a
    // record that only names it.
    SIGN_REC namedTrigger {};
    if (!loadedTrigger) {
        const std::string name = IniFile(path).Read("Settings", "TriggerSignal");
        if (!name.empty()) {
            // The loop ends as soon as a trigger is set, so among records with the same name the
            // first one is used.
            for (int i = 0; i < acq.SignalCount() && !acq.HasTriggerSignal(); ++i)
                if (SignalName(*acq.Signal(i)) == name) acq.SetTriggerSignal(acq.Signal(i));
            if (!acq.HasTriggerSignal()) {
                // The record starts zeroed and one byte less than the field is copied. A longer
                // name is therefore cut but still ends in a NUL, which strncpy alone would not
                // add.
                std::strncpy(namedTrigger.name, name.c_str(), sizeof namedTrigger.name - 1);
                // A zeroed record would carry a scale of 0; 1.0 leaves values unscaled.
                namedTrigger.scale = 1.0;
                // The address is handed over, so the record is declared at function level, not in
                // this block: it has to last through the exports, the figures and the listing.
                acq.SetTriggerSignal(&namedTrigger);
            }
        }
    }
    // Taken once, so whichever output follows works with the same scaling.
    const SampleScaling scaling = ScalingOf(mng);
    // Comes before the Printer is made: with the CSV on stdout nothing else may be printed there,
    // and the messages go to stderr.
    if (to.Any()) {
        // Zeros in place of samples that could not be read are no values to hand on.
        if (result != kAcqLoaded) {
            std::fprintf(stderr, "kymoris-info: %s: %s; nothing exported\n", path.c_str(), loadFailure(result));
            return 1;
        }
        return writeExports(acq, scaling, {}, to) ? 0 : 1;
    }
    if (stats) {
        if (result != kAcqLoaded) {
            std::fprintf(stderr, "kymoris-info: %s: %s; no figures\n", path.c_str(), loadFailure(result));
            return 1;
        }
        return showStats(path, acq, scaling, *stats, json);
    }

    Printer p(json);
    p.Begin(nullptr);
    p.Int("result", result);
    p.Str("name", acq.Name());
    p.Str("acqFile", acq.AcqFile());
    p.Str("dataFile", acq.DataFile());
    p.Str("defsName", acq.DefinitionsName());
    p.Bool("sameDefinitions", acq.SameDefinitions());
    p.Int("type", acq.Type());
    printSetup(p, acq.Setup());
    std::vector<std::string> names;
    for (int i = 0; i < acq.SignalCount(); ++i) names.emplace_back(SignalName(*acq.Signal(i)));
    p.Names("signals", names);
    std::optional<std::string> trigger;
    if (loadedTrigger) trigger = std::string(SignalName(*loadedTrigger));
    p.NullOr("triggerSignal", trigger ? &*trigger : nullptr);

    const AcqViewState& v = acq.View();
    p.Begin("view");
    // The other view fields are printed even when this is false, so a reader has to look at it
    // first.
    p.Bool("valid", v.valid);
    p.Int("startIndex", v.startIndex);
    p.Real("viewRange", v.viewRange);
    p.Real("timeDiv", v.timeDiv);
    p.Bool("grid", v.grid);
    p.Bool("points", v.points);
    p.Int("measureBar", v.measureBar);
    p.Bool("triggerBar", v.triggerBar);
    p.End();

    p.BeginList("signalViews");
    for (const SignalView& sv : acq.SignalViews()) {
        // The name is copied into a std::string because "%s" needs a terminated text; the copy
        // lives until BeginItem has returned.
        p.BeginItem(cformat("\"%s\"", std::string(sv.Name()).c_str()));
        p.Str("name", sv.Name());
        p.Bool("valid", sv.valid);
        p.Hex("color", sv.color);
        p.Real("min", sv.min);
        p.Real("max", sv.max);
        p.Int("show", sv.show);
        p.Int("digital", sv.digital);
        p.EndItem();
    }
    p.EndList();

    p.BeginList("channels");
    for (int i = 0; i < acq.ChannelCount(); ++i) {
        const ChannelBuffer& ch = *acq.Channel(i);
        p.BeginItem(cformat("channel %d", i));
        printChannelFields(p, ch);
        p.Hex("memAddress", ch.memAddress);
        p.Hex("dataAddress", ch.dataAddress);
        p.Slots("samples", ch.samples);
        // Only JSON carries the converted values and their times; the text listing stops at the
        // raw slots.
        if (json) {
            // The points as the chart shows them; a channel without a signal shows none.
            const ChannelSeries eng = ChannelEngValues(acq, i, scaling);
            p.EngValues("values", eng.values, eng.precision);
            p.Reals("timeMs", eng.timeMs.data(), eng.timeMs.size());
        }
        p.EndItem();
    }
    p.EndList();
    p.End();
    p.Finish();
    return result == kAcqLoaded ? 0 : 1;
}

// The acquisition file beside a data file that names it, or none.
std::optional<std::string> acquisitionBeside(const std::string& path) {
    // For "run1.osd" this looks for "run1.acq" and accepts it only if its Data/File entry names
    // "run1.osd". Just the file names are compared, so a pair moved together to another folder
    // still matches.
    CPath beside(path);
    beside.SetExt(".acq");
    if (!beside.IsFile()) return std::nullopt;
    IniFile ini(beside.GetPath());
    if (CPath(ini.Read("Data", "File")).GetFileName() != CPath(path).GetFileName()) return std::nullopt;
    return beside.GetPath();
}

// Samples per block of a data file: the acquisition file beside it (named after it and
// naming it) says, else the file's size when it holds whole blocks.
std::optional<unsigned> samplesPerBlock(const std::string& path, std::size_t size, int32_t count) {
    if (std::optional<std::string> acqFile = acquisitionBeside(path)) {
        std::string samples = IniFile(*acqFile).Read("Settings", "SamplesNum");
        // Held to 16 bits, the width in which the set-up keeps its sample count. An empty entry
        // falls through to the estimate from the file's size.
        if (!samples.empty()) return unsigned(uint16_t(IniToInt(samples)));
    }
    // A file with nothing after the preamble, or a count of zero or less, has no blocks to
    // measure; the test also keeps the division below from dividing by zero.
    if (size <= kOsdPreambleSize || count <= 0) return std::nullopt;
    // A save writes one block per signal up to the four channel buffers.
    std::size_t blocks = std::size_t(std::min(count, kOscChannels));
    std::size_t rest = size - kOsdPreambleSize;
    // The blocks must share the rest evenly. Two signals with 1000 samples each leave 2 * (head +
    // 4000) bytes, so each block is head + 4000 and the answer is 1000.
    if (rest % blocks != 0) return std::nullopt;
    std::size_t each = rest / blocks;
    // The head is checked first because the subtraction is unsigned and would wrap for a smaller
    // block. What follows the head must be whole 4-byte slots, at most 65535 of them, the largest
    // 16-bit count.
    if (each < kOsdBlockHeadSize || (each - kOsdBlockHeadSize) % 4 != 0 || (each - kOsdBlockHeadSize) / 4 > 65535)
        return std::nullopt;
    return unsigned((each - kOsdBlockHeadSize) / 4);
}

// The whole data file, opened as a regular file only; false after saying why.
bool readDataFile(const std::string& path, std::string& bytes) {
    std::string why;
    const int fd = openRegularFile(path, &why);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!f) {
        // fdopen takes the descriptor over only when it succeeds, and fclose then closes both. If
        // it fails, the descriptor is still open and has to be closed here.
        if (fd >= 0) ::close(fd);
        std::fprintf(stderr, "kymoris-info: %s: cannot open the file: %s\n", path.c_str(), why.c_str());
        return false;
    }
    char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
    return true;
}

// Lists as much as the file holds, even when it is damaged. The exit status follows the header
// alone: blocks that are cut short are reported as "truncated" and on their own do not make it 1.
int showDataFile(const std::string& path, std::optional<unsigned> samples, bool json) {
    std::string bytes;
    if (!readDataFile(path, bytes)) return 1;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());

    uint8_t header[kOsdHeaderSize] = {};
    // A short file fills only the front of the zeroed buffer, so the decoder gets a full-sized
    // header and never reads past the file's bytes.
    std::memcpy(header, data, std::min(bytes.size(), sizeof header));
    OsdHeader h = DecodeOsdHeader(header);
    // A count given by the caller wins; the neighbouring acquisition file and the size are
    // consulted only without one.
    if (!samples) samples = samplesPerBlock(path, bytes.size(), h.signalCount);
    // A file that ends inside its header holds no acquisition, whatever its first bytes say.
    const bool headerCut = bytes.size() < kOsdPreambleSize;
    const bool valid = h.signatureOk && h.versionOk && !headerCut;

    Printer p(json);
    p.Begin(nullptr);
    p.Str("file", path);
    p.Int("size", (long long)bytes.size());
    p.Str("signature", h.signature);
    p.Str("version", h.version);
    p.Bool("valid", valid);
    p.Int("signalCount", h.signalCount);
    p.Str("defsName", h.defsName);
    // Each index takes four bytes, at 272 and 276, so the file must reach 276 and 280. In a
    // shorter file the key is left out rather than printed as 0.
    if (bytes.size() >= 276) p.Int("trgStartIdx", int32_t(GetLE32(data + 272)));
    if (bytes.size() >= 280) p.Int("trgEndIdx", int32_t(GetLE32(data + 276)));
    if (samples) p.Int("samples", *samples);

    std::size_t at = kOsdPreambleSize;
    bool cut = headerCut;
    p.BeginList("blocks");
    if (samples) {
        const std::size_t blockSize = kOsdBlockHeadSize + 4 * std::size_t(*samples);
        // A file that ends exactly between two blocks stops the loop without counting as cut. That
        // is normal when the header counts more signals than there are channel buffers: six
        // signals still leave only four blocks.
        for (int32_t i = 0; i < h.signalCount && at < bytes.size(); ++i) {
            if (bytes.size() - at < kOsdBlockHeadSize) {
                cut = true;
                break;
            }
            SIGN_REC rec;
            // Copied, not cast, as the bytes at this offset need not be aligned for the struct.
            // SIGN_REC has to match the file's record byte for byte.
            std::memcpy(&rec, data + at, sizeof rec);
            ChannelBuffer ch;
            uint8_t fields[kOsdChannelFieldsSize];
            std::memcpy(fields, data + at + kOsdRecordSize, sizeof fields);
            DecodeChannelFields(fields, ch);
            // Counts the whole slots still present, up to the expected number: with 1000 expected
            // and 401 bytes left after the head, 100 are shown and the odd byte is ignored.
            std::size_t have = std::min<std::size_t>(*samples, (bytes.size() - at - kOsdBlockHeadSize) / 4);
            ch.samples.resize(have);
            SamplesFromLE(data + at + kOsdBlockHeadSize, have, ch.samples.data());
            p.BeginItem(cformat("block %d", i));
            p.Begin("record");
            printSignalRecord(p, rec);
            p.End();
            printChannelFields(p, ch);
            p.Slots("samples", ch.samples);
            p.EndItem();
            // Tested after printing, so the samples that are there appear before the listing
            // stops.
            if (have < *samples) {
                cut = true;
                break;
            }
            at += blockSize;
        }
    }
    p.EndList();
    p.Bool("truncated", cut);
    // Bytes after the last listed block. After a cut the remainder belongs to a broken block, so
    // it is reported as 0; without a sample count the key is left out.
    if (samples) p.Int("trailingBytes", at < bytes.size() && !cut ? (long long)(bytes.size() - at) : 0);
    p.End();
    p.Finish();
    // These notes go to stderr after the listing is finished, so they do not mix with JSON on
    // stdout.
    if (headerCut)
        std::fprintf(stderr, "kymoris-info: %s: truncated inside its header (%zu of %zu bytes)\n", path.c_str(),
                     bytes.size(), kOsdPreambleSize);
    else if (!samples && bytes.size() > kOsdPreambleSize)
        std::fprintf(stderr, "kymoris-info: %s: samples per block unknown; give --samples N\n", path.c_str());
    return valid ? 0 : 1;
}

// A data file's values without its acquisition file: the blocks as signals and channels,
// the trigger window from the header; the sample time is then unknown.
int exportDataFile(const std::string& path, std::optional<unsigned> samples, const ExportTargets& to) {
    // An acquisition file that names this one also knows the sample time and the trigger, so the
    // export is made from it instead. A sample count given by the caller skips this and reads the
    // blocks directly.
    if (!samples) {
        if (std::optional<std::string> acqFile = acquisitionBeside(path)) return showAcquisition(*acqFile, {}, false, to, nullptr);
    }
    std::string bytes;
    if (!readDataFile(path, bytes)) return 1;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    uint8_t header[kOsdHeaderSize] = {};
    std::memcpy(header, data, std::min(bytes.size(), sizeof header));
    const OsdHeader h = DecodeOsdHeader(header);
    // Stricter than the listing: a header that does not check out ends the export before its other
    // fields are used.
    if (!h.signatureOk || !h.versionOk || bytes.size() < kOsdPreambleSize) {
        std::fprintf(stderr, "kymoris-info: %s: not a data file (ZU_OSC version 11); nothing exported\n", path.c_str());
        return 1;
    }
    if (!samples) samples = samplesPerBlock(path, bytes.size(), h.signalCount);
    if (!samples) {
        std::fprintf(stderr, "kymoris-info: %s: samples per block unknown; give --samples N\n", path.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "kymoris-info: %s: no acquisition file names it; times assume the shortest sample time and "
                 "no trigger\n",
                 path.c_str());
    AcquisitionRecord acq(h.defsName);
    OscSetup& s = acq.Setup();
    // The count comes from the file: a negative one becomes 0, and 6 becomes 4, the number of
    // channel buffers.
    const int blocks = std::clamp(h.signalCount, 0, kOscChannels);
    s.numCh = uint16_t(blocks);
    s.samples = uint16_t(*samples);
    s.trgStartIdx = int32_t(GetLE32(data + 272));
    s.trgEndIdx = int32_t(GetLE32(data + 276));
    // Has to follow numCh and samples, because the loop below writes into the channels' sample
    // buffers without sizing them itself.
    if (blocks > 0) acq.RebuildChannels();
    const std::size_t blockSize = kOsdBlockHeadSize + 4 * std::size_t(*samples);
    for (int i = 0; i < blocks; ++i) {
        const std::size_t at = kOsdPreambleSize + std::size_t(i) * blockSize;
        // Every block must be whole. The outputs are written only after the loop, so a short block
        // leaves no partial export behind.
        if (bytes.size() < at + blockSize) {
            std::fprintf(stderr, "kymoris-info: %s: block %d is cut short; nothing exported\n", path.c_str(), i);
            return 1;
        }
        auto rec = std::make_unique<SIGN_REC>();
        std::memcpy(rec.get(), data + at, sizeof *rec);
        // Signals are added in the order of the channels, so signal i and channel i come from the
        // same block. The acquisition owns the record from here on.
        acq.AddOwnedSignal(std::move(rec));
        ChannelBuffer& ch = *acq.Channel(i);
        uint8_t fields[kOsdChannelFieldsSize];
        std::memcpy(fields, data + at + kOsdRecordSize, sizeof fields);
        DecodeChannelFields(fields, ch);
        SamplesFromLE(data + at + kOsdBlockHeadSize, *samples, ch.samples.data());
    }
    return writeExports(acq, {}, {}, to) ? 0 : 1;
}

} // namespace
} // namespace kym

int runAcqInfo(const InfoOptions& o) {
    using namespace kym;
    std::string ext = CPath(o.file).GetExt();
    // Lowers ASCII letters only, independent of the locale, so ".ACQ" is taken like ".acq". Every
    // other extension is treated as a data file.
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const bool isAcq = ext == ".acq";
    const ExportTargets to{o.csv, o.mat};
    const StatsRange range{o.fromMs, o.toMs};
    // An export takes precedence over both the figures and the listing, so json is passed as false
    // and no range is given.
    if (to.Any()) return isAcq ? showAcquisition(o.file, o.defs, false, to, nullptr) : exportDataFile(o.file, o.samples, to);
    return isAcq ? showAcquisition(o.file, o.defs, o.json, to, o.stats ? &range : nullptr)
                 : showDataFile(o.file, o.samples, o.json);
}
