// The options every Kymoris tool answers alike: --help (or -h) prints the usage on
// standard output and exits 0; --version prints the tool's name and the project version.
#pragma once

#include <cstdio>
#include <cstring>

#ifndef KYM_VERSION
#error "KYM_VERSION comes from the kymtool target"
#endif

namespace kym::tool {

// -1 when neither option is on the command line, else the exit status.
inline int standardOptions(int argc, char** argv, const char* name, void (*usage)(std::FILE*))
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, KYM_VERSION);
            return 0;
        }
    }
    return -1;
}

} // namespace kym::tool
