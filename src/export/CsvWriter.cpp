#include "export/CsvWriter.h"

#include "platform/sys/AtomicFile.h"
#include "platform/sys/CNum.h"

#include <charconv>
#include <cmath>

namespace kym {
namespace {

// Quoted, with its quotes doubled, when it holds a separator, a quote or a line end.
void appendField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string columnTitle(const ChannelSeries& s) { return s.unit.empty() ? s.name : s.name + " [" + s.unit + "]"; }

} // namespace

std::string EngValueText(double value, SamplePrecision precision) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    value += 0.0; // -0 reads as 0
    char buf[64];
    std::to_chars_result r {};
    const float f = float(value);
    if (precision == SamplePrecision::Float && std::isfinite(f)) {
        r = std::to_chars(buf, buf + sizeof buf, f + 0.0f);
    } else {
        // The product of an integer and a real scale carries rounding noise in its last
        // bits (871 × 0.1 is 87.10000000000001); 15 digits is what a double holds for sure.
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    }
    return std::string(buf, r.ptr);
}

std::string CsvText(std::span<const ChannelSeries> channels) {
    std::string out;
    std::size_t rows = 0;
    for (const ChannelSeries& s : channels) rows = std::max(rows, s.values.size());
    out.reserve(32 + rows * (channels.size() + 1) * 12);
    out += "time [ms]";
    for (const ChannelSeries& s : channels) {
        out += ',';
        appendField(out, columnTitle(s));
    }
    out += '\n';
    for (std::size_t k = 0; k < rows; ++k) {
        for (const ChannelSeries& s : channels) {
            if (k < s.timeMs.size()) {
                out += shortestDouble(s.timeMs[k] + 0.0);
                break;
            }
        }
        for (const ChannelSeries& s : channels) {
            out += ',';
            if (k < s.values.size()) out += EngValueText(s.values[k], s.precision);
        }
        out += '\n';
    }
    return out;
}

bool WriteCsvFile(const std::string& path, std::span<const ChannelSeries> channels, std::string& error) {
    AtomicFileWriter w(path);
    if (!w.open() || !w.write(CsvText(channels)) || !w.commit()) {
        error = w.error().empty() ? std::string("the file could not be written") : w.error();
        return false;
    }
    return true;
}

} // namespace kym
