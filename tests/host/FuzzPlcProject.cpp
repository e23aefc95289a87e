// Any bytes as a PLC project (up to the first NUL byte) and a definitions text (after it):
// the parser accepts it or names the bad line; for what it accepts, the signal lines are one
// per chosen variable, each a single line of the definitions' tab-separated fields, with a
// negative number of its own.
#include "PlcProject.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

void checkRecords(const ladrix::PlcProject& project, bool global, std::string_view definitions) {
    const std::string out = ladrix::signalRecords(project, global, definitions);
    std::size_t wanted = 0;
    for (const auto& v : project.variables) wanted += v.global == global ? 1 : 0;
    std::size_t seen = 0;
    std::set<int> numbers;
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t nl = out.find('\n', pos);
        if (nl == std::string::npos) std::abort(); // every line ends
        const std::string_view line(out.data() + pos, nl - pos);
        pos = nl + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line.substr(0, 5) != "SIGN\t") std::abort();
        std::size_t tabs = 0;
        for (char c : line) tabs += c == '\t' ? 1 : 0;
        if (tabs != 10 || line.find('\r') != std::string_view::npos) std::abort();
        int idx = 0;
        const auto [p, ec] = std::from_chars(line.data() + 5, line.data() + line.size(), idx);
        if (ec != std::errc() || *p != '\t' || idx >= 0 || !numbers.insert(idx).second) std::abort();
        ++seen;
    }
    if (seen != wanted) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    const std::string_view text = all.substr(0, nul);
    const std::string_view definitions = nul == std::string_view::npos ? std::string_view{} : all.substr(nul + 1);
    ladrix::PlcProject project;
    if (const kym::Status parsed = ladrix::parsePlcProject(text, project); !parsed) {
        if (parsed.code != ladrix::kProjectBadLine || parsed.reason.rfind("line ", 0) != 0) std::abort();
        return 0;
    }
    for (const auto& v : project.variables)
        if (v.targetType == 0 || v.targetType != ladrix::targetTypeOf(v.iecType) || v.bit < 0 || v.bit > 31)
            std::abort();
    checkRecords(project, false, definitions);
    checkRecords(project, true, definitions);
    return 0;
}
