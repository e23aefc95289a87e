// kymoris-info: inspects definitions (".osc"), acquisition (".acq") and data (".osd")
// files; --json prints one JSON object for scripts, --csv and --mat export the values.
#include "AcqInfo.h"
#include "ChartInfo.h"
#include "OscInfo.h"
#include "TrackStats.h"
#include "settings/ControlStrings.h"
#include "platform/sys/CNum.h"
#include "platform/sys/SysServices.h"
#include "ToolCli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// The stream is a parameter because run prints this to stderr when no file was named, while the
// command-line helper receives the function itself.
void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: kymoris-info FILE [--json]\n"
                 "  FILE.osc       definitions file: records, resolved signals, system commands\n"
                 "  FILE.acq       acquisition file and its data; --defs FILE.osc loads the definitions first\n"
                 "  FILE.osd       data file; --samples N when no acquisition file of its name is beside it\n"
                 "  FILE.txt       chart file: tracks; --png OUT.png, --pdf OUT.pdf [--size WxH] draw it\n"
                 "  --csv OUT.csv  (.acq, .osd, .txt) the values in engineering units as CSV, - for stdout\n"
                 "  --mat OUT.mat  (.acq, .osd, .txt) the same as a MATLAB file\n"
                 "  --stats [--from MS] [--to MS]\n"
                 "                 (.acq, .txt) each track's figures, between two times in ms when given\n"
                 "  --help, --version\n");
}

// Whether the file can be read at all, said on stderr before anything is printed.
bool readable(const char* path) {
    // With the error_code overload a failed query does not throw; it counts as "not a folder", and
    // openRegularFile below then supplies the reason.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::fprintf(stderr, "kymoris-info: %s: cannot open the file: it is a folder\n", path);
        return false;
    }
    // Opened without blocking: a FIFO or a device under a file's name is refused at once.
    std::string why;
    // Only proves that the file opens; the descriptor is closed again at once, and the file is
    // later opened anew by its path.
    const int fd = kym::openRegularFile(path, &why);
    if (fd < 0) {
        std::fprintf(stderr, "kymoris-info: %s: cannot open the file: %s\n", path, why.c_str());
        return false;
    }
    ::close(fd);
    return true;
}

// Gives the extension with its dot, or an empty string: "DATA.ACQ" yields ".acq", while
// "run.1/data" yields nothing because its last dot lies before the last slash. Both slash styles
// count as separators.
std::string lowerExtension(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(path.substr(dot));
    // Only A to Z are changed, so the result does not depend on the locale and other bytes of the
    // name pass through untouched.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace

#ifndef KYM_INFO_ACQ
// Stands in when the build does not define KYM_INFO_ACQ, so run can call it either way. It must
// sit outside the unnamed namespace, since a definition in there would be a different function
// from the global one.
int runAcqInfo(const InfoOptions& o) {
    std::fprintf(stderr, "kymoris-info: %s: acquisition files are not available in this build\n", o.file.c_str());
    return 1;
}
#endif

#ifndef KYM_INFO_CHART
// The same arrangement for charts: it matches the global declaration in ChartInfo.h and ends with
// status 1 after the message.
int runChartInfo(const InfoOptions& o) {
    std::fprintf(stderr, "kymoris-info: %s: chart files are not available in this build\n", o.file.c_str());
    return 1;
}
#endif

namespace {

// Takes the command line to the one function that handles the file type. The checks go from the
// file itself to the options and then the output paths, so a contradiction is reported before any
// content is printed. Here 2 stands for a command-line mistake and 1 for a file that cannot be
// read or written.
int run(int argc, char** argv) {
    kym::tool::CommandLine cli("kymoris-info", usage);
    CLI::App& app = cli.app();
    InfoOptions o;
    std::vector<std::string> files;
    // Kept as text, so that the check further down can refuse trailing characters and out-of-range
    // numbers with its own message.
    std::string samples;
    app.add_flag("--json", o.json);
    // The option pointers are kept because count() tells whether an option was given at all, which
    // an empty string in o cannot show.
    CLI::Option* defs = app.add_option("--defs", o.defs);
    CLI::Option* samplesOpt = app.add_option("--samples", samples);
    CLI::Option* png = app.add_option("--png", o.png);
    CLI::Option* pdf = app.add_option("--pdf", o.pdf);
    CLI::Option* size = app.add_option("--size", o.size);
    CLI::Option* csv = app.add_option("--csv", o.csv);
    CLI::Option* mat = app.add_option("--mat", o.mat);
    CLI::Option* stats = app.add_flag("--stats", o.stats);
    std::string from, to;
    CLI::Option* fromOpt = app.add_option("--from", from)->type_name("a time in ms");
    CLI::Option* toOpt = app.add_option("--to", to)->type_name("a time in ms");
    // Collects all positional arguments, so that a second file name can be named in the message
    // below.
    app.add_option("FILE", files);
    // A result of 0 or more is a final exit status; a negative one means carry on.
    if (const int rc = cli.parse(argc, argv); rc >= 0)
        return rc;
    if (files.empty()) {
        // A bare call gets just the usage text; with options but no file, this line says first
        // what is missing. Both end with status 2.
        if (argc > 1) std::fprintf(stderr, "kymoris-info: no file given\n");
        usage(stderr);
        return 2;
    }
    if (files.size() > 1)
        return cli.fail("one file at a time, not also " + files[1]);
    o.file = files[0];
    if (!readable(o.file.c_str()))
        return 1;
    const std::string ext = lowerExtension(o.file);
    // The word also goes into the message for a misplaced option, and a null pointer marks an
    // unknown type.
    const char* kind = ext == ".osc" ? "definitions" : ext == ".acq" ? "acquisition" : ext == ".osd" ? "data"
                     : ext == ".txt" ? "chart" : nullptr;
    if (!kind) {
        std::fprintf(stderr, "kymoris-info: %s: unknown file type (expected .osc, .acq, .osd or .txt)\n", o.file.c_str());
        return 2;
    }
    // Each option belongs to some kinds of file; elsewhere it would be quietly ignored.
    const struct {
        CLI::Option* option;
        std::string_view exts;
    } owners[] = {{defs, ".acq"}, {samplesOpt, ".osd"}, {png, ".txt"}, {pdf, ".txt"}, {size, ".txt"},
                  {csv, ".acq .osd .txt"}, {mat, ".acq .osd .txt"}, {stats, ".acq .txt"},
                  {fromOpt, ".acq .txt"}, {toOpt, ".acq .txt"}};
    for (const auto& owner : owners)
        if (owner.option->count() > 0 && owner.exts.find(ext) == std::string_view::npos)
            return cli.fail(owner.option->get_name() + " is not an option for " + kind + " files");
    for (CLI::Option* out : {csv, mat})
        if (out->count() > 0 && (out->as<std::string>().empty() || (out == mat && out->as<std::string>() == "-"))) {
            std::fprintf(stderr, "kymoris-info: %s wants a file name%s\n", out->get_name().c_str(),
                         out == csv ? " (- for stdout)" : "");
            return 2;
        }
    if (o.json && (!o.csv.empty() || !o.mat.empty())) {
        std::fprintf(stderr, "kymoris-info: --json lists the file; --csv and --mat export it: give one or the other\n");
        return 2;
    }
    // Pairs each option with its text and its target, so both ends go through the same parsing. An
    // option that was not given leaves its optional empty, which later means an open end.
    for (auto [option, text, ms] : {std::tuple{fromOpt, &from, &o.fromMs}, std::tuple{toOpt, &to, &o.toMs}}) {
        std::string error;
        if (option->count() > 0 && !kym::parseStatsTime(option->get_name(), *text, *ms, error)) {
            std::fprintf(stderr, "kymoris-info: %s\n", error.c_str());
            return 2;
        }
    }
    // Comes after the parsing above, since it looks at the parsed values.
    if ((o.fromMs || o.toMs) && !o.stats) {
        std::fprintf(stderr, "kymoris-info: --from and --to go with --stats\n");
        return 2;
    }
    if (o.stats && (!o.csv.empty() || !o.mat.empty())) {
        std::fprintf(stderr, "kymoris-info: --stats prints figures; --csv and --mat export values: give one or the other\n");
        return 2;
    }
    if (samplesOpt->count() > 0) {
        std::size_t used = 0;
        const long long n = kym::catoll(samples, &used);
        // The used count rejects text such as "12x", where only 2 of 3 characters are a number.
        // The range is checked while the value is still a long long, so the conversion to unsigned
        // below cannot change it.
        if (samples.empty() || used != samples.size() || n < 0 || n > 65535) {
            std::fprintf(stderr, "kymoris-info: --samples wants a number from 0 to 65535\n");
            return 2;
        }
        o.samples = unsigned(n);
    }
    // The files to write are checked before the file is read and drawn.
    for (const std::string* out : {&o.png, &o.pdf, &o.csv, &o.mat}) {
        std::string reason;
        // An empty name means that output was not requested, and a dash is no path to test.
        if (!out->empty() && *out != "-" && !kym::tool::canCreate(*out, reason)) {
            std::fprintf(stderr, "kymoris-info: cannot write %s: %s\n", out->c_str(), reason.c_str());
            return 1;
        }
    }
    if (ext == ".acq" || ext == ".osd") return runAcqInfo(o);
    if (ext == ".txt") return runChartInfo(o);
    // Only .osc is left here, as unknown extensions were turned away earlier. Of the options, just
    // --json matters for this type.
    return kym::runOscInfo(o.file, o.json);
}

} // namespace

int main(int argc, char** argv) {
    // Registered before run, so the strings are in place before any file is loaded.
    kym::RegisterControlStrings();
    // run has finished before finishOutput is entered, so that call gets the exit status after all
    // printing by the file handlers, and its result becomes the status of the process.
    return kym::tool::finishOutput("kymoris-info", run(argc, argv));
}
