/*
 * Turns channel series and the capture's set-up into a MAT file. Each signal becomes one libmatio
 * struct built from small variables, under a name made unique beforehand, and the struct for the
 * set-up follows last. libmatio writes to a temporary file, which must be closed before its bytes
 * are read back and handed to the AtomicFileWriter; the destination changes only at the commit.
 * Owning wrappers free the variables, the MAT handle and the temporary file on every return path.
 */
#include "export/MatWriter.h"

#include "platform/sys/AtomicFile.h"
#include "platform/sys/TextCodec.h"

#include <matio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <unistd.h>

namespace kym {
namespace {

constexpr std::size_t kMaxNameLength = 63; // MATLAB's namelengthmax

const std::set<std::string> kKeywords = {"break", "case", "catch", "classdef", "continue", "else", "elseif",
                                         "end", "for", "function", "global", "if", "otherwise", "parfor",
                                         "persistent", "return", "spmd", "switch", "try", "while"};

// Explicit ASCII ranges, so the result does not depend on the locale.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isIdentChar(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Makes a valid but not yet unique name: "2nd µ" gives "s_2nd__", "end" gives "s_end" and an empty
// name "s_".
std::string identifier(std::string_view name) {
    std::string id;
    // One '_' per character, not per byte of its UTF-8 form.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(name[i]);
        // Bytes of the form 10xxxxxx continue a UTF-8 character whose lead byte has already given
        // its '_'.
        if ((b & 0xC0) == 0x80) continue;
        id += isIdentChar(char(b)) ? char(b) : '_';
    }
    if (id.empty() || !isAsciiLetter(id[0]) || kKeywords.count(id)) id = "s_" + id;
    // Cut after the prefix is added, so that the prefix counts towards the limit. Only ASCII is
    // left here, so no character is split.
    if (id.size() > kMaxNameLength) id.resize(kMaxNameLength);
    return id;
}

struct VarDeleter {
    void operator()(matvar_t* v) const { Mat_VarFree(v); }
};
using Var = std::unique_ptr<matvar_t, VarDeleter>;

// An n×1 matrix. An empty vector may have a null data(), so a local's address is passed with 0
// rows. Option 0 makes libmatio copy the data, which scalar() relies on, as its vector is gone
// when it returns.
Var column(const std::vector<double>& values) {
    size_t dims[2] = {values.size(), 1};
    double none = 0.0;
    return Var(Mat_VarCreate(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims,
                             values.empty() ? &none : const_cast<double*>(values.data()), 0));
}

Var scalar(double v) { return column(std::vector<double>{v}); }

// Text as UTF-8 (miUTF8), its dimensions in characters, as MATLAB writes it; scipy reads
// miUINT16 characters through the system's byte codec and would garble them.
Var text(const std::string& utf8) {
    // Characters and bytes differ outside ASCII: "°C" is 3 bytes but 1×2 characters. Empty text
    // becomes 0×0.
    const std::size_t chars = decodeText(utf8).size();
    size_t dims[2] = {chars == 0 ? 0u : 1u, chars};
    char none = 0;
    return Var(Mat_VarCreate(nullptr, MAT_C_CHAR, MAT_T_UTF8, 2, dims,
                             utf8.empty() ? &none : const_cast<char*>(utf8.data()), 0));
}

struct Field {
    const char* name;
    Var value;
};

// A 1×1 struct of the fields in order; none when any part could not be made.
Var structOf(const char* name, std::vector<Field> fields) {
    std::vector<const char*> names;
    for (const Field& f : fields) {
        if (!f.value) return nullptr;
        names.push_back(f.name);
    }
    // The call takes no field count; the null marks the end of the list.
    names.push_back(nullptr);
    size_t dims[2] = {1, 1};
    Var s(Mat_VarCreateStruct2(name, 2, dims, names.data()));
    if (!s) return nullptr;
    for (Field& f : fields) {
        // The struct takes the field over; a field it held before comes back to be freed.
        Var old(Mat_VarSetStructFieldByName(s.get(), f.name, 0, f.value.get()));
        // Freeing the struct frees its fields too, so the Var must let go or the field would be
        // freed twice.
        f.value.release();
    }
    return s;
}

// Reserves a unique file name for libmatio and removes the file on destruction. An empty path
// means that creation failed and error() says why.
class TempFile {
public:
    TempFile() {
        std::error_code ec;
        std::string dir = std::filesystem::temp_directory_path(ec).string();
        if (ec || dir.empty()) dir = "/tmp";
        m_path = dir + "/kymoris-mat.XXXXXX";
        // mkstemp replaces the X's in m_path itself and creates the file, so the name is taken at
        // once. The descriptor is not needed, since libmatio opens the file by name.
        const int fd = ::mkstemp(m_path.data());
        if (fd < 0) {
            m_error = std::strerror(errno);
            m_path.clear();
        } else {
            ::close(fd);
        }
    }
    ~TempFile() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

private:
    std::string m_path;
    std::string m_error;
};

struct MatDeleter {
    void operator()(mat_t* m) const { Mat_Close(m); }
};

} // namespace

std::vector<std::string> MatVariableNames(std::span<const ChannelSeries> channels) {
    // Reserved from the start, so a signal called "setup" becomes "setup_2".
    std::set<std::string> taken = {"setup"};
    std::vector<std::string> names;
    for (const ChannelSeries& s : channels) {
        const std::string base = identifier(s.name);
        std::string id = base;
        for (int n = 2; taken.count(id); ++n) {
            const std::string suffix = "_" + std::to_string(n);
            // Built from base each time, so suffixes do not pile up: three signals "Speed" give
            // "Speed", "Speed_2", "Speed_3". A 63-character base keeps 61 characters before "_2".
            id = base.substr(0, kMaxNameLength - suffix.size()) + suffix;
        }
        taken.insert(id);
        names.push_back(id);
    }
    return names;
}

Status WriteMatFile(const std::string& path, std::span<const ChannelSeries> channels, const CaptureSetup& setup) {
    // The destination first: a folder that cannot take the file is said before any work.
    AtomicFileWriter out(path);
    if (!out.open())
        return Status::Fail(kExportNotWritten, out.error());
    // libmatio writes only to a named file of its own; its bytes are then copied into place.
    TempFile temp;
    if (temp.path().empty())
        return Status::Fail(kExportNotWritten, "cannot create a temporary file: " + temp.error());
    bool written = false;
    {
        // Lives only in this block: Mat_Close must complete the file before it is read back below.
        std::unique_ptr<mat_t, MatDeleter> mat(
            Mat_CreateVer(temp.path().c_str(), "MATLAB 5.0 MAT-file, written by Kymoris", MAT_FT_MAT5));
        if (!mat)
            return Status::Fail(kExportNotWritten, "libmatio cannot create the file");
        // True before the loop, so that without channels the set-up is still written; the first
        // failure ends the loop and skips the set-up.
        written = true;
        const std::vector<std::string> names = MatVariableNames(channels);
        for (std::size_t i = 0; i < channels.size() && written; ++i) {
            const ChannelSeries& s = channels[i];
            std::vector<Field> fields;
            fields.push_back({"time_ms", column(s.timeMs)});
            fields.push_back({"values", column(s.values)});
            fields.push_back({"unit", text(s.unit)});
            fields.push_back({"name", text(s.name)});
            Var v = structOf(names[i].c_str(), std::move(fields));
            // structOf gives null when a part could not be made; Mat_VarWrite returns 0 on
            // success.
            written = v && Mat_VarWrite(mat.get(), v.get(), MAT_COMPRESSION_NONE) == 0;
        }
        if (written) {
            std::vector<Field> fields;
            fields.push_back({"sample_time_ms", scalar(setup.sampleTimeMs)});
            fields.push_back({"samples", scalar(setup.samples)});
            fields.push_back({"trigger_signal", text(setup.triggerSignal)});
            fields.push_back({"trigger_level", scalar(setup.triggerLevel)});
            fields.push_back({"trigger_level_raw", scalar(setup.triggerLevelRaw)});
            fields.push_back({"trigger_slope", scalar(setup.triggerSlope)});
            fields.push_back({"trigger_delay", scalar(setup.triggerDelay)});
            fields.push_back({"definitions_file", text(setup.definitionsFile)});
            fields.push_back({"date", text(setup.date)});
            Var v = structOf("setup", std::move(fields));
            written = v && Mat_VarWrite(mat.get(), v.get(), MAT_COMPRESSION_NONE) == 0;
        }
    }
    if (!written)
        return Status::Fail(kExportNotWritten, "libmatio could not write the variables");
    std::ifstream in(temp.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer directly and do not set its state, so what shows here
    // is a file that did not open.
    if (!in && !in.eof())
        return Status::Fail(kExportNotWritten, "cannot read back the temporary file");
    if (!out.write(bytes) || !out.commit())
        return Status::Fail(kExportNotWritten, out.error().empty() ? std::string("the file could not be written") : out.error());
    return Status::Ok();
}

} // namespace kym
