/*
 * Turns the text of a PLC project into variables with type codes and addresses, and writes those
 * variables out as SIGN records for a definitions file. The parser cuts the text into lines and
 * fields and stops at the first bad line. The record writer runs the same field splitter over the
 * existing definitions to learn which numbers are taken, then numbers its own records around them.
 */
#include "PlcProject.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <set>

namespace ladrix {

namespace {

std::string upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Blank-separated fields; a field in double quotes may hold blanks.
std::vector<std::string> fields(std::string_view line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            // An unclosed quote takes the rest of the line as its field. Two quotes with nothing
            // between them give an empty field, so later fields keep their position.
            const std::size_t stop = end == std::string_view::npos ? line.size() : end;
            out.emplace_back(line.substr(i + 1, stop - i - 1));
            i = stop + 1;
        } else {
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
            out.emplace_back(line.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

// Keeps what fits a text field of the definitions file and what its reader can take back.
std::string fieldText(std::string_view s, std::size_t capacity)
{
    std::string r;
    // A capacity of 80 lets 79 characters through. It must be at least 1, as 0 would wrap around
    // and cut nothing. Quotes, tabs and line breaks become blanks because they would end the field
    // or the record early.
    for (char c : s.substr(0, capacity - 1))
        r += (c == '"' || c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    return r;
}

} // namespace

int targetTypeOf(std::string_view iecType)
{
    static const struct { const char* name; int code; } kTypes[] = {
        {"INT", 1},   {"DINT", 2},  {"UINT", 3},  {"WORD", 3},  {"UDINT", 4}, {"DWORD", 4},
        {"REAL", 5},  {"BOOL", 6},  {"SINT", 12}, {"USINT", 13}, {"BYTE", 13},
    };
    const std::string u = upper(iecType);
    for (const auto& t : kTypes)
        if (u == t.name) return t.code;
    return 0;
}

kym::Status parsePlcProject(std::string_view text, PlcProject& project)
{
    // A reused object starts empty. After a failure it still holds what the lines before the bad
    // one gave.
    project = {};
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        // With CR LF line ends the CR would otherwise stick to the last field, and an address
        // there would fail the whole-field test below.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string> f = fields(line);
        if (f.empty() || f[0][0] == ';') continue;
        const std::string keyword = upper(f[0]);
        auto fail = [&](const std::string& why) {
            return kym::Status::Fail(kProjectBadLine, "line " + std::to_string(lineNo) + ": " + why);
        };
        if (keyword == "PROJECT") {
            if (f.size() < 2) return fail("PROJECT needs a name");
            project.name = f[1];
            continue;
        }
        if (keyword != "TARGET" && keyword != "GLOBAL")
            return fail("unknown keyword " + f[0] + " (PROJECT, TARGET or GLOBAL)");
        if (f.size() < 4) return fail(keyword + " needs a name, a type and an address");
        PlcVariable v;
        v.global = keyword == "GLOBAL";
        v.name = f[1];
        v.iecType = f[2];
        v.targetType = targetTypeOf(f[2]);
        if (v.targetType == 0) return fail("unknown type " + f[2]);
        const std::string& addr = f[3];
        const char* end = addr.data() + addr.size();
        const char* begin = addr.data();
        // from_chars accepts no 0x prefix, so it is skipped: 0x1F is read from 1F as 31. A bare 0x
        // is left alone and fails, since reading stops at the x.
        if (addr.size() > 2 && addr[0] == '0' && (addr[1] == 'x' || addr[1] == 'X')) begin += 2;
        const auto [p, ec] = std::from_chars(begin, end, v.address, 16);
        if (ec != std::errc() || p != end || begin == end) return fail("bad address " + addr + " (hexadecimal)");
        std::size_t next = 4;
        // A fifth field that starts with a digit is the bit number, and the description is then
        // the sixth. Otherwise the fifth is the description and the bit stays 0.
        if (next < f.size() && !f[next].empty() && std::isdigit(static_cast<unsigned char>(f[next][0]))) {
            const auto [q, ec2] = std::from_chars(f[next].data(), f[next].data() + f[next].size(), v.bit);
            if (ec2 != std::errc() || q != f[next].data() + f[next].size() || v.bit < 0 || v.bit > 31)
                return fail("bad bit number " + f[next] + " (0 to 31)");
            ++next;
        }
        if (next < f.size()) v.description = f[next];
        project.variables.push_back(std::move(v));
    }
    return kym::Status::Ok();
}

std::string signalRecords(const PlcProject& project, bool global, std::string_view definitions)
{
    // Starting from 0 makes the new numbers negative even when the definitions hold only positive
    // numbers or none.
    int lowest = 0;
    std::set<int> used;
    std::size_t pos = 0;
    while (pos < definitions.size()) {
        const std::size_t nl = definitions.find('\n', pos);
        std::string_view line = definitions.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? definitions.size() : nl + 1;
        const std::vector<std::string> f = fields(line);
        if (f.size() >= 2 && upper(f[0]) == "SIGN") {
            int idx = 0;
            const auto [p, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), idx);
            if (ec == std::errc()) {
                lowest = std::min(lowest, idx);
                used.insert(idx);
            }
        }
    }
    // Below the lowest number in use; a file that already reaches the smallest number
    // leaves the free negative numbers nearest 0 instead.
    long long below = static_cast<long long>(lowest) - 1;
    int spare = -1;
    // With 5 and -3 in use, the records get -4, -5 and so on. The counter is a long long so that
    // it can step below the smallest int without overflow; after that, numbers come from -1
    // downwards, passing over those in use.
    auto nextNumber = [&]() {
        if (below >= std::numeric_limits<int>::min()) return static_cast<int>(below--);
        while (used.count(spare)) --spare;
        return spare--;
    };
    std::string out = ";\n;\t" + std::string(global ? "Global" : "Target") + " variables of the PLC project " +
                      fieldText(project.name, 80) + "\n;\n";
    for (const PlcVariable& v : project.variables) {
        if (v.global != global) continue;
        char addr[16];
        std::snprintf(addr, sizeof addr, "%08X", unsigned(v.address));
        const std::string descr = v.description.empty() ? v.name : v.description;
        // An address-defined signal can be sampled and used as a trigger.
        out += "SIGN\t" + std::to_string(nextNumber()) + "\t" + std::to_string(v.targetType) + "\t" +
               fieldText(v.name, 30) + "\t\"\"\t\"" + fieldText(descr, 80) + "\"\t1\t0\t1\t" +
               std::to_string(v.bit) + "\t" + addr + "\n";
    }
    return out;
}

} // namespace ladrix
