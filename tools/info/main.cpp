// kymoris-info: inspects definitions (".osc"), acquisition (".acq") and data (".osd")
// files; --json prints one JSON object for scripts, --csv and --mat export the values.
#include "AcqInfo.h"
#include "ChartInfo.h"
#include "OscInfo.h"
#include "settings/ControlStrings.h"
#include "ToolOptions.h"
#include "platform/sys/SysServices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: kymoris-info FILE [--json]\n"
                 "  FILE.osc       definitions file: records, resolved signals, system commands\n"
                 "  FILE.acq       acquisition file and its data; --defs FILE.osc loads the definitions first\n"
                 "  FILE.osd       data file; --samples N when no acquisition file of its name is beside it\n"
                 "  FILE.txt       chart file: tracks; --png OUT.png, --pdf OUT.pdf [--size WxH] draw it\n"
                 "  --csv OUT.csv  (.acq, .osd, .txt) the values in engineering units as CSV, - for stdout\n"
                 "  --mat OUT.mat  (.acq, .osd, .txt) the same as a MATLAB file\n"
                 "  --help, --version\n");
}

// Whether the file can be read at all, said on stderr before anything is printed.
bool readable(const char* path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::fprintf(stderr, "kymoris-info: %s: cannot open the file: it is a folder\n", path);
        return false;
    }
    // Opened without blocking: a FIFO or a device under a file's name is refused at once.
    std::string why;
    const int fd = kym::openRegularFile(path, &why);
    if (fd < 0) {
        std::fprintf(stderr, "kymoris-info: %s: cannot open the file: %s\n", path, why.c_str());
        return false;
    }
    ::close(fd);
    return true;
}

std::string lowerExtension(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(path.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace

#ifndef KYM_INFO_ACQ
int runAcqInfo(int, char** argv) {
    std::fprintf(stderr, "kymoris-info: %s: acquisition files are not available in this build\n", argv[1]);
    return 1;
}
#endif

#ifndef KYM_INFO_CHART
int runChartInfo(int, char** argv) {
    std::fprintf(stderr, "kymoris-info: %s: chart files are not available in this build\n", argv[1]);
    return 1;
}
#endif

int main(int argc, char** argv) {
    kym::RegisterControlStrings();
    if (const int rc = kym::tool::standardOptions(argc, argv, "kymoris-info", usage); rc >= 0)
        return rc;
    if (argc < 2 || argv[1][0] == '-') {
        if (argc >= 2) std::fprintf(stderr, "kymoris-info: unknown option %s; the file comes first\n", argv[1]);
        usage(stderr);
        return 2;
    }
    if (!readable(argv[1]))
        return 1;
    const std::string ext = lowerExtension(argv[1]);
    if (ext == ".acq" || ext == ".osd") return runAcqInfo(argc, argv);
    if (ext == ".txt") return runChartInfo(argc, argv);
    if (ext != ".osc") {
        std::fprintf(stderr, "kymoris-info: %s: unknown file type (expected .osc, .acq, .osd or .txt)\n", argv[1]);
        return 2;
    }
    bool json = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else {
            std::fprintf(stderr, "kymoris-info: unknown option %s\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    return kym::runOscInfo(argv[1], json);
}
