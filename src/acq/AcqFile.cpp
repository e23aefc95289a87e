// Save and Load of an acquisition: the ".acq" settings through IniFile and the ".osd"
// data file beside it.
#include "acq/AcqData.h"
#include "acq/IniFile.h"
#include "acq/OsdFormat.h"

#include "platform/profile/Profile.h"
#include "platform/sys/AtomicFile.h"
#include "platform/sys/CNum.h"
#include "platform/sys/SysServices.h"
#include "support/Support.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kym {
namespace {

constexpr const char* kView = "View";
constexpr const char* kData = "Data";
constexpr const char* kSettings = "Settings";

// Takes both separators, so "C:\data\run.osd" and "data/run.osd" both give "run.osd". A path that
// ends in a separator gives an empty name.
std::string_view fileNamePart(std::string_view path) {
    std::size_t sep = path.find_last_of("/\\");
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

// Joins base and index without padding: "Color" and 2 give "Color2".
std::string indexedKey(const char* base, int i) { return cformat("%s%d", base, i); }

// "Signal" followed by the decimal index as "%d" writes it: the index, else -1.
int signalKeyIndex(std::string_view key) {
    static constexpr std::string_view prefix = "signal";
    // At most ten digits pass, so the value stays below 10,000,000,000 and cannot overflow the
    // 64-bit sum before the range test at the end.
    if (key.size() <= prefix.size() || key.size() > prefix.size() + 10) return -1;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != prefix[i]) return -1;
    }
    std::string_view digits = key.substr(prefix.size());
    // A leading zero is refused because "%d" never writes one: "Signal12" gives 12 and "Signal0"
    // gives 0, but "Signal012" gives -1.
    if (digits.size() > 1 && digits[0] == '0') return -1;
    long long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v <= 0x7FFFFFFF ? int(v) : -1;
}

// The "Settings" signal list as the file stands: "Signal"+i for i below "SignalsNum".
// Built from the keys present, so a nonsense count costs nothing; an absent or empty
// entry matches no name.
class SettingsList {
public:
    explicit SettingsList(const IniFile& ini) {
        int count = IniToInt(ini.Read(kSettings, "SignalsNum"));
        for (const std::string& key : ini.Keys(kSettings)) {
            int i = signalKeyIndex(key);
            // An absent or unreadable "SignalsNum" converts to 0, so no entry passes; a negative
            // count has the same effect.
            if (i < 0 || i >= count) continue;
            // Keys that differ only in letter case, such as "Signal3" and "signal3", share an
            // index; the first with a value keeps it, since an empty value is not stored.
            if (std::any_of(m_entries.begin(), m_entries.end(), [i](const Entry& e) { return e.index == i; }))
                continue;
            std::string value = ini.Read(kSettings, key.c_str());
            if (!value.empty()) m_entries.push_back({i, std::move(value)});
        }
        // Keys can stand in any order in the file, while Load adds signals in entry order. Sorting
        // also makes IndexOf return the lowest index for a name listed twice.
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
    }

    int IndexOf(std::string_view name) const {
        for (const Entry& e : m_entries)
            if (e.name == name) return e.index;
        return -1;
    }

    struct Entry {
        int index;
        std::string name;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// Reads up to `size` bytes; fewer only at the end of the file or on an error.
std::size_t readSome(std::FILE* f, void* data, std::size_t size) { return std::fread(data, 1, size, f); }

// What the data file was saved as: its size and the CRC-32 of its bytes, written to the
// acquisition file so that a data file from another save is recognised.
struct DataCheck {
    long long size = 0;
    uint32_t crc = 0;

    void add(const void* data, std::size_t n) {
        crc = uint32_t(::crc32_z(crc, static_cast<const Bytef*>(data), n));
        size += static_cast<long long>(n);
    }
    std::string text() const { return cformat("%lld,%08X", size, crc); }
    static std::optional<DataCheck> parse(const std::string& text) {
        const std::size_t comma = text.find(',');
        if (comma == std::string::npos || comma == 0 || text.size() - comma - 1 != 8) return std::nullopt;
        DataCheck c;
        for (std::size_t i = 0; i < comma; ++i) {
            if (text[i] < '0' || text[i] > '9' || c.size > (1LL << 50)) return std::nullopt;
            c.size = c.size * 10 + (text[i] - '0');
        }
        for (std::size_t i = comma + 1; i < text.size(); ++i) {
            const char h = text[i];
            const int v = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            if (v < 0) return std::nullopt;
            c.crc = c.crc << 4 | uint32_t(v);
        }
        return c;
    }
    bool operator==(const DataCheck&) const = default;
};

// The data file written through the writer, its check kept along.
class CheckedWriter {
public:
    explicit CheckedWriter(AtomicFileWriter& w) : m_w(w) {}
    bool write(const void* data, std::size_t size) {
        m_check.add(data, size);
        return m_w.write(data, size);
    }
    const DataCheck& check() const { return m_check; }

private:
    AtomicFileWriter& m_w;
    DataCheck m_check;
};

// The check of a whole open file; the file is back at its start afterwards.
std::optional<DataCheck> checkOf(std::FILE* f) {
    DataCheck c;
    std::vector<uint8_t> buf(1 << 16);
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) c.add(buf.data(), n);
    const bool failed = std::ferror(f) != 0;
    std::rewind(f);
    if (failed) return std::nullopt;
    return c;
}

// Where a save may be stopped on purpose, so that tests can look at what a kill at that
// moment leaves: KYMORIS_SAVE_STOP names the step after which the process kills itself.
// Read by the save only.
void stopPoint(const char* step) {
    const std::optional<std::string> at = getEnv("KYMORIS_SAVE_STOP", 64);
    if (at && *at == step) ::kill(::getpid(), SIGKILL);
}

bool writeSamples(CheckedWriter& w, const std::vector<uint32_t>& samples, std::size_t count) {
    std::size_t have = std::min(count, samples.size());
    if constexpr (std::endian::native == std::endian::little) {
        if (have && !w.write(samples.data(), have * 4)) return false;
    } else {
        std::vector<uint8_t> bytes(have * 4);
        SamplesToLE(samples.data(), have, bytes.data());
        if (have && !w.write(bytes.data(), bytes.size())) return false;
    }
    static const uint8_t zeros[4096] = {};
    for (std::size_t left = (count - have) * 4; left > 0;) {
        std::size_t n = std::min(left, sizeof zeros);
        if (!w.write(zeros, n)) return false;
        left -= n;
    }
    return true;
}

// The data file to read, opened without blocking and only when it is a regular file in the
// acquisition file's folder: a name that leads elsewhere through a link is refused as a
// folder part in the name is.
std::FILE* openDataFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    if (ec) return nullptr;
    const fs::path folder = fs::canonical(fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path(), ec);
    if (ec || target.parent_path() != folder) return nullptr;
    const int fd = openRegularFile(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

// Fills `samples` from the file; stops at the end of the file. False on a read error.
bool readSamples(std::FILE* f, std::vector<uint32_t>& samples) {
    // The vector's size decides how many bytes are taken, so the caller must size it first. A
    // short read still returns true; Load tells it apart with feof.
    std::size_t bytes = samples.size() * 4;
    if constexpr (std::endian::native == std::endian::little) {
        readSome(f, samples.data(), bytes);
    } else {
        std::vector<uint8_t> raw(bytes, 0);
        readSome(f, raw.data(), bytes);
        SamplesFromLE(raw.data(), samples.size(), samples.data());
    }
    return !std::ferror(f);
}

// Asks the open handle rather than the path, so the size belongs to the very file being read. The
// -1 for anything but a regular file falls below the smallest size OsdFits accepts.
long long dataFileSize(std::FILE* f) {
    struct stat st {};
    return ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

// A record from a data file may come from anywhere: its texts end inside their fields.
void terminateTexts(SIGN_REC& rec) {
    // Overwrites the last byte even when the text fills its field, so such a text loses its final
    // character.
    rec.name[sizeof rec.name - 1] = 0;
    rec.um[sizeof rec.um - 1] = 0;
    rec.descr[sizeof rec.descr - 1] = 0;
    rec.strScale[sizeof rec.strScale - 1] = 0;
    rec.strOffs[sizeof rec.strOffs - 1] = 0;
    rec.strAddr[sizeof rec.strAddr - 1] = 0;
}

} // namespace

std::string AcquisitionRecord::ResolveDataFile(std::string_view acqFile, std::string_view dataFile) {
    std::string_view bare = fileNamePart(dataFile);
    // An empty result stands for "no data file": CheckDataFile returns false for it, and Load then
    // reports the file as missing.
    if (bare.empty() || bare == "." || bare == "..") return {};
    std::size_t sep = acqFile.find_last_of("/\\");
    std::string path = sep == std::string_view::npos ? std::string() : std::string(acqFile.substr(0, sep + 1));
    // With acqFile "C:\runs\a.acq" and dataFile "D:\old\a.osd" the result is "C:/runs/a.osd": the
    // folder comes from the settings file and the stored folder is dropped.
    std::replace(path.begin(), path.end(), '\\', '/');
    path += bare;
    return path;
}

bool AcquisitionRecord::IsAcquisitionFile(const std::string& path) {
    const IniFile ini(path);
    return !ini.Keys(kSettings).empty() || !ini.Keys(kData).empty();
}

bool CheckDataFile(const std::string& path) {
    const int fd = openRegularFile(path);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!f) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    uint8_t header[kOsdHeaderSize] = {};
    readSome(f, header, sizeof header);
    std::fclose(f);
    OsdHeader h = DecodeOsdHeader(header);
    return h.signatureOk && h.versionOk;
}

bool AcquisitionRecord::Save(const std::string& path) {
    if (!m_manager || path.empty()) return false;
    if (path != m_acqFile) {
        m_acqFile = path;
        m_name = CPath(path).GetName();
        m_dataFile = m_name + ".osd";
    }
    if (m_dataFile.empty()) m_dataFile = CPath(m_acqFile).GetName() + ".osd";

    IniFile ini(m_acqFile);
    // The settings are collected and written in one replace after the data file, so that a
    // save cut short leaves the old pair, or the new data file beside the old settings,
    // which the load refuses when they do not fit together.
    ProfileBatch batch(ini.Path());
    // A failed write that does not stop the save still makes it false.
    bool ok = true;
    m_view.valid = true;
    ok &= ini.Write(kView, "ViewRange", IniFromReal(m_view.viewRange));
    ok &= ini.Write(kView, "StartTime", IniFromInt(m_view.startIndex));
    ok &= ini.Write(kView, "ViewGrid", IniFromInt(m_view.grid ? 1 : 0));
    ok &= ini.Write(kView, "ViewPoint", IniFromInt(m_view.points ? 1 : 0));
    ok &= ini.Write(kView, "ViewBar", IniFromInt(m_view.measureBar));
    ok &= ini.Write(kView, "ViewTrg", IniFromInt(m_view.triggerBar ? 1 : 0));
    ok &= ini.Write(kView, "TimeDiv", IniFromReal(m_view.timeDiv));

    // Track settings are indexed by the signal list this save writes: the list the file held
    // before (none on a first save) would drop them, or file them under another signal.
    for (const SignalView& v : m_signalViews) {
        int i = -1;
        for (int s = 0; s < SignalCount() && i < 0; ++s)
            if (SignalName(*Signal(s)) == v.Name()) i = s;
        if (i < 0) continue;
        ok &= ini.Write(kView, indexedKey("Color", i).c_str(), IniFromInt(int32_t(v.color)));
        ok &= ini.Write(kView, indexedKey("Show", i).c_str(), IniFromInt(v.show));
        ok &= ini.Write(kView, indexedKey("Digital", i).c_str(), IniFromInt(v.digital));
        ok &= ini.Write(kView, indexedKey("MinValue", i).c_str(), IniFromReal(v.min));
        ok &= ini.Write(kView, indexedKey("MaxValue", i).c_str(), IniFromReal(v.max));
    }

    ok &= ini.Write(kData, "File", m_dataFile);

    if (!ini.Write(kSettings, "Name", m_name)) return false;
    if (!ini.Write(kSettings, "SamplesNum", IniFromInt(m_setup.samples))) return false;
    if (!ini.Write(kSettings, "SamplesTime", IniFromInt(m_setup.rate))) return false;
    if (!ini.Write(kSettings, "Type", IniFromInt(m_type))) return false;
    if (!ini.Write(kSettings, "SignalsNum", IniFromInt(SignalCount()))) return false;
    for (int i = 0; i < SignalCount(); ++i)
        ok &= ini.Write(kSettings, indexedKey("Signal", i).c_str(), std::string(SignalName(*Signal(i))));
    std::string trigger = m_triggerSignal ? std::string(SignalName(*m_triggerSignal)) : std::string();
    if (!ini.Write(kSettings, "TriggerSignal", trigger)) return false;
    if (!ini.Write(kSettings, "TriggerLevel", IniFromReal(m_setup.trgLevel))) return false;
    if (!ini.Write(kSettings, "TriggerSlope", IniFromInt(m_setup.trgSlope))) return false;
    if (!ini.Write(kSettings, "TriggerDelayTime", IniFromInt(m_setup.trgOffset))) return false;

    // The new data file replaces the old one only once it is complete.
    AtomicFileWriter out(ResolveDataFile(m_acqFile, m_dataFile));
    if (!out.open()) {
        batch.discard();
        return false;
    }
    CheckedWriter data(out);
    uint8_t header[kOsdHeaderSize];
    EncodeOsdHeader(header, SignalCount(), m_defsName);
    uint8_t window[8];
    PutLE32(window, uint32_t(m_setup.trgStartIdx));
    PutLE32(window + 4, uint32_t(m_setup.trgEndIdx));
    data.write(header, sizeof header);
    data.write(window, sizeof window);
    if (!m_channels.empty()) {
        int blocks = std::min(SignalCount(), ChannelCount());
        for (int i = 0; i < blocks && out.ok(); ++i) {
            const ChannelBuffer& ch = m_channels[std::size_t(i)];
            uint8_t fields[kOsdChannelFieldsSize];
            EncodeChannelFields(fields, ch);
            data.write(Signal(i), kOsdRecordSize);
            data.write(fields, sizeof fields);
            writeSamples(data, ch.samples, m_setup.samples);
        }
    }
    stopPoint("data-written");
    if (!out.ok() || !out.commit()) {
        batch.discard();
        return false;
    }
    stopPoint("data-renamed");
    // Ties the settings to this data file: a kill between the two replaces leaves the new
    // data file beside settings that name another, and the load refuses that pair.
    if (!ini.Write(kData, "Check", data.check().text())) {
        batch.discard();
        return false;
    }
    const bool saved = batch.commit() && ok;
    if (saved) m_unsaved = false;
    stopPoint("settings-renamed");
    return saved;
}

int AcquisitionRecord::Load(const std::string& path) {
    if (!m_manager || path.empty()) return kAcqNothingDone;
    m_acqFile = path;
    IniFile ini(path);

    // Converts the key's value when the key is present; true then.
    auto withKey = [&ini](const char* section, const char* key, auto&& apply) {
        std::string value = ini.Read(section, key);
        if (value.empty()) return false;
        apply(value);
        return true;
    };

    m_view.valid = false;
    bool viewSeen = false;
    viewSeen |= withKey(kView, "ViewRange", [&](const std::string& v) { m_view.viewRange = IniToReal(v); });
    viewSeen |= withKey(kView, "StartTime", [&](const std::string& v) { m_view.startIndex = IniToInt(v); });
    viewSeen |= withKey(kView, "ViewGrid", [&](const std::string& v) { m_view.grid = IniToInt(v) != 0; });
    viewSeen |= withKey(kView, "ViewPoint", [&](const std::string& v) { m_view.points = IniToInt(v) != 0; });
    viewSeen |= withKey(kView, "ViewBar", [&](const std::string& v) { m_view.measureBar = IniToInt(v); });
    viewSeen |= withKey(kView, "ViewTrg", [&](const std::string& v) { m_view.triggerBar = IniToInt(v) != 0; });
    viewSeen |= withKey(kView, "TimeDiv", [&](const std::string& v) { m_view.timeDiv = IniToReal(v); });
    if (viewSeen) m_view.valid = true;

    m_dataFile = std::string(fileNamePart(ini.Read(kData, "File")));

    withKey(kSettings, "Name", [&](const std::string& v) { m_name = v; });
    withKey(kSettings, "SamplesNum", [&](const std::string& v) { m_setup.samples = uint16_t(IniToInt(v)); });
    withKey(kSettings, "SamplesTime", [&](const std::string& v) { m_setup.rate = uint16_t(IniToInt(v)); });
    withKey(kSettings, "Type", [&](const std::string& v) { m_type = IniToInt(v); });
    const SettingsList stored(ini);
    for (const SettingsList::Entry& e : stored.Entries())
        if (const SIGN_REC* rec = m_manager->FindDefinedSignal(e.name)) AddSignal(rec);
    withKey(kSettings, "TriggerSignal",
            [&](const std::string& v) { SetTriggerSignal(m_manager->FindDefinedSignal(v)); });
    withKey(kSettings, "TriggerLevel", [&](const std::string& v) { m_setup.trgLevel = float(IniToReal(v)); });
    withKey(kSettings, "TriggerSlope", [&](const std::string& v) { m_setup.trgSlope = uint16_t(IniToInt(v)); });
    withKey(kSettings, "TriggerDelayTime", [&](const std::string& v) { m_setup.trgOffset = IniToInt(v); });

    RebuildChannels();

    std::string dataPath = ResolveDataFile(m_acqFile, m_dataFile);
    if (!CheckDataFile(dataPath)) return kAcqDataFileMissing;
    std::FILE* f = openDataFile(dataPath);
    if (!f) return kAcqDataFileMissing;
    // Settings saved with a check load only the data file they were saved with; older
    // saves have none and load as they always did.
    const std::string checkText = ini.Read(kData, "Check");
    if (!checkText.empty()) {
        const std::optional<DataCheck> expected = DataCheck::parse(checkText);
        const std::optional<DataCheck> found = checkOf(f);
        if (!expected || !found || !(*expected == *found)) {
            std::fclose(f);
            return kAcqDataFileError;
        }
    }

    uint8_t preamble[kOsdPreambleSize] = {};
    const bool whole = readSome(f, preamble, sizeof preamble) == sizeof preamble;
    OsdHeader h = DecodeOsdHeader(reinterpret_cast<const uint8_t(&)[kOsdHeaderSize]>(preamble));
    const std::string signalsNum = ini.Read(kSettings, "SignalsNum");
    const auto listed = signalsNum.empty() ? std::nullopt : std::optional<int32_t>(IniToInt(signalsNum));
    if (!whole || !OsdFits(h, dataFileSize(f), m_setup.samples, listed)) {
        std::fclose(f);
        return kAcqDataFileError;
    }
    MatchDefinitionsName(h.defsName);
    m_setup.trgStartIdx = int32_t(GetLE32(preamble + kOsdHeaderSize));
    m_setup.trgEndIdx = int32_t(GetLE32(preamble + kOsdHeaderSize + 4));

    // With the same definitions the records named in the settings are the ones in use.
    bool skipRecords = SignalCount() > 0 && m_sameDefinitions;
    int blocks = skipRecords ? SignalCount() : std::max(h.signalCount, 0);
    // The set-up came from the acquisition current before, whose capture may have used
    // fewer channels than this file holds: without more buffers its last signals would
    // stay zero.
    if (const int wanted = std::min(blocks, kOscChannels); wanted > ChannelCount()) {
        m_setup.numCh = uint16_t(wanted);
        RebuildChannels();
    }
    blocks = std::min(blocks, ChannelCount());
    for (int i = 0; i < blocks && !std::ferror(f); ++i) {
        if (skipRecords) {
            if (std::fseek(f, long(kOsdRecordSize), SEEK_CUR) != 0) break;
        } else {
            auto rec = std::make_unique<SIGN_REC>();
            if (readSome(f, rec.get(), kOsdRecordSize) != kOsdRecordSize) break;
            terminateTexts(*rec);
            AddOwnedSignal(std::move(rec));
        }
        uint8_t fields[kOsdChannelFieldsSize];
        if (readSome(f, fields, sizeof fields) != sizeof fields) break;
        ChannelBuffer& ch = m_channels[std::size_t(i)];
        DecodeChannelFields(fields, ch);
        if (!readSamples(f, ch.samples) || std::feof(f)) break;
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return kAcqDataFileError;

    for (SignalView& v : m_signalViews) {
        int i = stored.IndexOf(v.Name());
        if (i < 0) continue;
        v.valid = false;
        bool seen = false;
        seen |= withKey(kView, indexedKey("Color", i).c_str(),
                        [&](const std::string& s) { v.color = uint32_t(IniToInt(s)); });
        seen |= withKey(kView, indexedKey("Show", i).c_str(), [&](const std::string& s) { v.show = IniToInt(s); });
        seen |= withKey(kView, indexedKey("Digital", i).c_str(),
                        [&](const std::string& s) { v.digital = IniToInt(s); });
        seen |= withKey(kView, indexedKey("MinValue", i).c_str(), [&](const std::string& s) { v.min = IniToReal(s); });
        seen |= withKey(kView, indexedKey("MaxValue", i).c_str(), [&](const std::string& s) { v.max = IniToReal(s); });
        if (seen) v.valid = true;
    }
    m_loading = false;
    return kAcqLoaded;
}

} // namespace kym
