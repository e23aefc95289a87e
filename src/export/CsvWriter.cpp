#include "export/CsvWriter.h"

#include "platform/sys/AtomicFile.h"
#include "platform/sys/CNum.h"
#include "platform/sys/CsvField.h"

#include <charconv>
#include <cmath>

namespace kym {
namespace {

std::string columnTitle(const ChannelSeries& s) { return s.unit.empty() ? s.name : s.name + " [" + s.unit + "]"; }

} // namespace

std::string EngValueText(double value, SamplePrecision precision) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    value += 0.0; // -0 reads as 0
    char buf[64];
    if (precision == SamplePrecision::Float && std::isfinite(float(value))) {
        // The fewest digits within a float's precision of the value: a float sample prints
        // as its shortest text, and 1227 × 0.1f (122.70000182) as 122.7 rather than as the
        // float next to it, 122.700005.
        const double tolerance = std::fabs(value) * 0x1p-24;
        // The decimal is then written in its own shortest form: the general form of one digit
        // would give 60 as "6e+01".
        for (int digits = 1; digits <= 9; ++digits) {
            const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
            double back = 0.0;
            std::from_chars(buf, r.ptr, back);
            if (digits == 9 || std::fabs(back - value) <= tolerance) return shortestDouble(back);
        }
    }
    // The product of an integer and a real scale carries rounding noise in its last bits
    // (871 × 0.1 is 87.10000000000001); 15 digits is what a double holds for sure.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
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
        appendCsvField(out, columnTitle(s));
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

Status WriteCsvFile(const std::string& path, std::span<const ChannelSeries> channels) {
    AtomicFileWriter w(path);
    if (!w.open() || !w.write(CsvText(channels)) || !w.commit())
        return Status::Fail(kExportNotWritten, w.error().empty() ? std::string("the file could not be written") : w.error());
    return Status::Ok();
}

} // namespace kym
