/*
 * Shows a definitions file as one JSON object or as readable text. runOscInfo opens a COscDefFile
 * and passes it, const, to one of two writers, so a file that fails to open gives an error line
 * and nothing on the output stream. Both writers walk most records through field tables that hold
 * a name, a type and a byte offset per field, which lets one pair of templates per format serve
 * several record types. What has no such table, or has values worked out beyond it, is written out
 * by hand.
 */
#include "OscInfo.h"

#include "JsonWriter.h"
#include "settings/Settings.h"
#include "defs/OscDefFile.h"
#include "platform/profile/Profile.h"
#include "platform/sys/CNum.h"
#include "platform/sys/TextCodec.h"

#include <cstring>
#include <span>
#include <string_view>

namespace kym {

namespace {

// Adds one key per table row, in table order, to an object the caller has already begun and will
// end; that lets writeJson append further keys to the same object. The table must describe T,
// since its offsets are applied to the raw bytes of rec.
template <class T, std::size_t N>
void jsonRecord(JsonWriter& w, const T& rec, const MEMODB_REC (&table)[N]) {
    // Bound to the same table, so index i means the same field in GetString below as in table[i].
    CMemoDb memo;
    memo.Init(table, N);
    for (unsigned i = 0; i < N; ++i) {
        w.Key(table[i].name);
        const char* at = reinterpret_cast<const char*>(&rec) + table[i].offset;
        switch (table[i].type) {
        case kMemoInt: {
            int32_t v;
            // The address comes from a byte offset, so the value is copied out instead of read
            // through a cast pointer, which would depend on alignment and aliasing rules.
            std::memcpy(&v, at, sizeof v);
            w.Int(v);
            break;
        }
        case kMemoReal: {
            double v;
            std::memcpy(&v, at, sizeof v);
            w.Double(v);
            break;
        }
        // Whatever is neither integer nor real goes out as a JSON string, in the form the memo
        // class gives it.
        default:
            w.String(memo.GetString(&rec, i));
        }
    }
}

// An empty span still gives its key, with an empty array, so a script finds the same keys for each
// file.
template <class T, std::size_t N>
void jsonRecords(JsonWriter& w, const char* key, std::span<const T> recs, const MEMODB_REC (&table)[N]) {
    w.Key(key);
    w.BeginArray();
    for (const T& r : recs) {
        w.BeginObject();
        jsonRecord(w, r, table);
        w.EndObject();
    }
    w.EndArray();
}

// Joins the fields as name=value with single spaces and quotes only text fields: an integer a of 1
// and a text b of x give a=1 b="x". The bytes stay in the record's own encoding; callers convert
// the finished line with textToUtf8.
template <class T, std::size_t N>
std::string textRecord(const T& rec, const MEMODB_REC (&table)[N]) {
    CMemoDb memo;
    memo.Init(table, N);
    std::string line;
    for (unsigned i = 0; i < N; ++i) {
        if (i) line += ' ';
        line += table[i].name;
        line += '=';
        std::string v = memo.GetString(&rec, i);
        if (table[i].type == kMemoText) line += '"' + v + '"';
        else line += v;
    }
    return line;
}

template <class T, std::size_t N>
void textRecords(std::FILE* out, const char* title, std::span<const T> recs, const MEMODB_REC (&table)[N]) {
    std::fprintf(out, "\n%s (%zu):\n", title, recs.size());
    for (const T& r : recs) std::fprintf(out, "  %s\n", textToUtf8(textRecord(r, table)).c_str());
}

// Where LookupSysCommand's answer for `name` comes from.
const char* commandSource(const COscDefFile& defs, const SysCommandInfo& c) {
    // The first match wins: a record in the file hides both the settings and the built-in default.
    if (defs.GetSysRec(c.name)) return "file";
    // Has to come before the settings are read, or an entry there would be reported for a command
    // that only a definitions file can supply.
    if (c.source == SysCommandSource::DefinitionsOnly) return "none";
    if (ProfileRead(kAppProfile, "System Ipa", c.name)) return "settings";
    // A negative defaultIpa means the command has no built-in number.
    return c.defaultIpa >= 0 ? "default" : "none";
}

// The whole object is built in memory and printed in one go at the end, so each Begin call here
// needs its matching End before Text() is taken.
void writeJson(const COscDefFile& defs, std::FILE* out) {
    JsonWriter w;
    w.BeginObject();
    w.Key("file");
    w.String(defs.FileName());
    w.Key("version");
    // Without a version record the key stays, with the value null.
    if (const VER_REC* v = defs.GetVerRec()) {
        w.BeginObject();
        jsonRecord(w, *v, kVerFields);
        w.EndObject();
    } else {
        w.Null();
    }
    jsonRecords(w, "appVersions", defs.AppVersions(), kAppVerFields);
    jsonRecords(w, "parameters", defs.Params(), kParFields);
    jsonRecords(w, "systemCommands", defs.SysCommands(), kSysFields);

    w.Key("signals");
    w.BeginArray();
    // Not left to jsonRecords, because the resolved scale, offset and address follow the table's
    // fields inside the same object.
    for (const SIGN_REC& s : defs.Signals()) {
        w.BeginObject();
        jsonRecord(w, s, kSignFields);
        w.Key("scale");
        w.Double(s.scale);
        w.Key("offset");
        w.Double(s.offset);
        w.Key("address");
        w.UInt(s.address);
        w.EndObject();
    }
    w.EndArray();

    jsonRecords(w, "options", defs.Options(), kOptFields);

    w.Key("scaleRefs");
    w.BeginArray();
    for (const ScaleRef& r : defs.ScaleRefs()) {
        w.BeginObject();
        w.Key("scaleParam");
        w.Int(r.scaleParam);
        w.Key("offsetParam");
        w.Int(r.offsetParam);
        w.Key("name");
        // The name is a fixed-size array; strnlen stops at its end should a full-length name leave
        // no room for a terminator.
        w.String(std::string_view(r.name, strnlen(r.name, sizeof r.name)));
        w.EndObject();
    }
    w.EndArray();

    w.Key("swappedFloat");
    w.Bool(defs.IsSwappedFloat());
    w.Key("reverseLinear");
    w.Bool(defs.IsReverseLinear());
    w.Key("memReadCommand");
    w.Int(defs.MemReadCommand());

    w.Key("commands");
    w.BeginObject();
    // Goes through the commands the program knows, with the number each resolves to, whereas
    // "systemCommands" above holds just the records found in the file.
    for (const SysCommandInfo& c : kym::SysCommands()) {
        // Reset for each command, so no type carries over from the one before.
        uint16_t vt = 0;
        const int ipa = defs.LookupSysCommand(c.name, &vt);
        w.Key(c.name);
        w.BeginObject();
        w.Key("ipa");
        w.Int(ipa);
        w.Key("vt");
        w.String(VarTypeName(vt));
        w.EndObject();
    }
    w.EndObject();
    w.EndObject();
    std::fprintf(out, "%s\n", w.Text().c_str());
}

void writeText(const COscDefFile& defs, std::FILE* out) {
    std::fprintf(out, "Definitions file: %s\n", textToUtf8(defs.FileName()).c_str());
    if (const VER_REC* v = defs.GetVerRec())
        std::fprintf(out, "Version: %s\n", textToUtf8(textRecord(*v, kVerFields)).c_str());
    else
        std::fprintf(out, "Version: none (%zu version records)\n", defs.VerRecs().size());
    std::fprintf(out, "Swapped float: %s\n", defs.IsSwappedFloat() ? "yes" : "no");
    std::fprintf(out, "Reverse linear: %s\n", defs.IsReverseLinear() ? "yes" : "no");
    std::fprintf(out, "Memory-read command: %d (0x%X)\n", defs.MemReadCommand(), defs.MemReadCommand());

    // A single record is left to the Version line above; with none or several, the list shows what
    // was found.
    if (defs.VerRecs().size() != 1) textRecords(out, "Version records", defs.VerRecs(), kVerFields);
    textRecords(out, "Application versions", defs.AppVersions(), kAppVerFields);
    textRecords(out, "Parameters", defs.Params(), kParFields);
    textRecords(out, "System commands", defs.SysCommands(), kSysFields);

    std::fprintf(out, "\nSignals (%zu):\n", defs.Signals().size());
    for (const SIGN_REC& s : defs.Signals()) {
        std::fprintf(out, "  %s\n", textToUtf8(textRecord(s, kSignFields)).c_str());
        std::fprintf(out, "    -> scale=%s offset=%s address=0x%08X\n", shortestDouble(s.scale).c_str(),
                     shortestDouble(s.offset).c_str(), s.address);
    }
    textRecords(out, "Options", defs.Options(), kOptFields);

    std::fprintf(out, "\nScale references (%zu):\n", defs.ScaleRefs().size());
    for (const ScaleRef& r : defs.ScaleRefs())
        std::fprintf(out, "  scaleParam=%d offsetParam=%d name=\"%s\"\n", r.scaleParam, r.offsetParam,
                     textToUtf8(std::string_view(r.name, strnlen(r.name, sizeof r.name))).c_str());

    std::fprintf(out, "\nCommands (name, parameter number, variant type, source):\n");
    for (const SysCommandInfo& c : kym::SysCommands()) {
        uint16_t vt = 0;
        const int ipa = defs.LookupSysCommand(c.name, &vt);
        std::fprintf(out, "  %-20s %6d  %-8s %s\n", c.name, ipa, VarTypeName(vt), commandSource(defs, c));
    }
}

} // namespace

int runOscInfo(const std::string& path, bool json, std::FILE* out, std::FILE* err) {
    COscDefFile defs;
    // Any result other than kOpened counts as failure, and the reason is taken from the object
    // that tried to load the file.
    if (defs.Open(path, false) != COscDefFile::kOpened) {
        std::fprintf(err, "kymoris-info: %s\n", defs.LastError().c_str());
        return 1;
    }
    if (json) writeJson(defs, out);
    else writeText(defs, out);
    return 0;
}

} // namespace kym
