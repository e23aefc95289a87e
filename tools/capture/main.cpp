// kymoris-capture: one oscilloscope capture without a display, for scripts, CI and a
// machine at the line: definitions, link, set-up, start or arm, read-out, save. Exit
// status 0 when saved, 1 with the reason on standard error, 2 for a bad command line.
#include "Capture.h"

#include "JsonWriter.h"
#include "ToolCli.h"

#include "host/ModuleSetup.h"
#include "platform/sys/CNum.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The synopsis alone: bad() prints it after a refusal and help() prints it ahead of kHelp. It must
// end in a newline, since bad() puts its closing hint straight after it. A new option has to be
// added here, in kHelp and among the registrations in run(); nothing ties the three together.
const char* const kUsage =
    "usage: kymoris-capture --defs FILE.osc --config CONFIG --signals NAME[,NAME...]\n"
    "                       [--samples N | --duration MS] [--rate R | --sample-time MS]\n"
    "                       [--arm --trigger NAME [--level VALUE] [--slope rising|falling] [--delay SAMPLES]]\n"
    "                       [--timeout S] [--save OUT.acq [--chart OUT.txt]] [--csv OUT.csv] [--mat OUT.mat]\n"
    "                       [--repeat N] [--control] [--json]\n";

// The ranges and defaults quoted here are plain text. The limits (four signals, 1 to 65535
// samples) are enforced in run(), and defaults such as level 0, rising slope and 60 seconds are
// the initial values in CaptureOptions, so a change in either place has to be repeated here.
const char* const kHelp =
    "Captures one acquisition from a drive's oscilloscope and saves it, through the same\n"
    "document and manager as the KymorisOCX control.\n"
    "\n"
    "  --defs FILE.osc     definitions file of the target\n"
    "  --config CONFIG     device configuration: \"Vexo:0,1000#COM:/dev/ttyUSB0,115200,N,8,1\",\n"
    "                      \"Vexo:0,1000#TCP:host:port\", or \"Vexo:0,1000#SIM:\" (the built-in demo drive)\n"
    "  --signals A,B,...   up to four signals to sample, by their names in the definitions\n"
    "  --samples N         samples per channel, 1 to 65535 (default: what the target holds)\n"
    "  --rate R            sample divider: one sample every R+1 minimum sample times (default: the target's)\n"
    "  --sample-time MS    sample time in ms, worked into the divider as the acquisition properties do\n"
    "                      (rounded down to a whole multiple of the target's minimum, and at least the\n"
    "                      minimum; not with --rate)\n"
    "  --duration MS       capture length in ms, worked into the samples at the sample time, up to what\n"
    "                      the buffer holds for the signals (not with --samples); with --sample-time alone\n"
    "                      the target's duration is kept and the samples follow\n"
    "  --arm               wait for the trigger instead of starting at once\n"
    "  --trigger NAME      trigger signal (needed with --arm)\n"
    "  --level VALUE       trigger level in the trigger signal's engineering units (default 0)\n"
    "  --slope rising|falling   trigger slope (default rising)\n"
    "  --delay SAMPLES     trigger offset: samples kept from before the trigger (default 0)\n"
    "  --timeout S         longest wait in seconds for the capture, and for progress while reading (default 60)\n"
    "  --save OUT.acq      acquisition file to write; its data file OUT.osd goes beside it\n"
    "  --chart OUT.txt     also write the chart file of the captured tracks\n"
    "  --csv OUT.csv       the values in engineering units as CSV, time in ms from the trigger (- for stdout)\n"
    "  --mat OUT.mat       the same as a MATLAB file: one struct per signal and the set-up\n"
    "                      (at least one of --save, --csv and --mat)\n"
    "  --repeat N          capture N times in a row (0: until Ctrl-C), each capture saved under its\n"
    "                      number (OUT-0001.acq, OUT-0002.acq, ..., and the --chart, --csv and --mat\n"
    "                      files likewise) with one line per capture; Ctrl-C ends after the capture in\n"
    "                      hand is saved (a second Ctrl-C at once)\n"
    "  --control           run the job through the KymorisOCX control, created by its ProgID\n"
    "                      KYMORISOCX.KymorisOCXCtrl.1 in an offscreen window and driven only through\n"
    "                      its dispatch interface; CONFIG becomes the control's remembered configuration,\n"
    "                      --level is in the target's raw units (the control's TriggerLevel), --rate,\n"
    "                      --sample-time and --duration cannot be given (no sample divider there), and\n"
    "                      the chart file is always written beside OUT.acq\n"
    "  --json              print one JSON object at the end instead of the saved lines: the files\n"
    "                      written, the set-up the drive kept, the link's counts and the read-out's rate\n"
    "  --help, --version\n"
    "\n"
    "After the update it prints the sample time and duration the target will use, and after the\n"
    "run the link's counts and the read-out's bytes a second beside the line's limit. Every file\n"
    "it is to write is checked before it connects.\n"
    "\n"
    "Exit status: 0 saved, 1 the capture failed (the reason is on standard error), 2 bad command line.\n"
    "Tracing follows the [Trace] keys of KymorisOcx.ini; read it with kymoris-trace.\n";

// Serves both as the parser's error handler and for the checks in run(), so a misspelt option and
// a bad value are reported in the same form. The returned 2 is the exit status, which lets callers
// write "return bad(...)".
int bad(const std::string& why)
{
    std::fprintf(stderr, "kymoris-capture: %s\n%sTry 'kymoris-capture --help'.\n", why.c_str(), kUsage);
    return 2;
}

// Accepts the text only when the conversion used every character: "12x" stops after 2 of 3
// characters and is refused, as is an empty text. `out` is written on success alone, so a refused
// value leaves the default in place. The range check comes before the narrowing cast, so `lo` and
// `hi` must themselves fit an int.
bool toInt(const std::string& text, long long lo, long long hi, int& out)
{
    std::size_t used = 0;
    const long long v = kym::catoll(text, &used);
    if (text.empty() || used != text.size() || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

// Takes the whole text or refuses it, like toInt, but sets no range and stores into `out` even
// when it returns false. A caller must therefore drop the value on false, as run() does by
// returning at once.
bool toReal(const std::string& text, double& out)
{
    std::size_t used = 0;
    out = kym::catof(text, &used);
    return !text.empty() && used == text.size();
}

// Fills the optional on success alone, so a set value is known to be finite and above 0, and an
// empty one means the option was not given.
bool toPositiveMs(const std::string& text, std::optional<double>& out)
{
    double v = 0;
    if (!toReal(text, v) || !std::isfinite(v) || !(v > 0))
        return false;
    out = v;
    return true;
}

// Keeps empty pieces instead of dropping them: "A,,B" gives "A", "" and "B", a trailing comma
// gives a last empty name, and an empty text gives one empty name. run() depends on this to refuse
// such lists. Blanks around a name are kept as part of it.
std::vector<std::string> splitNames(const std::string& text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return names;
        start = comma + 1;
    }
}

// Has the signature CommandLine wants for its usage callback, with the stream chosen by the
// caller.
void help(std::FILE* to)
{
    std::fputs(kUsage, to);
    std::fputs("\n", to);
    std::fputs(kHelp, to);
}

// Prints the outcome as one object, for a failed run as well: "saved" follows the exit status,
// while "files" can still list what was written before the failure. The keys "setup", "link" and
// "memoryRead" are always present and hold null when the run did not get that far or, through the
// control, has no such figures.
void jsonResult(const kym::capture::CaptureOptions& o, const kym::capture::CaptureResult& r, int status)
{
    kym::JsonWriter j;
    j.BeginObject();
    j.Key("saved");
    j.Bool(status == 0);
    j.Key("files");
    j.BeginArray();
    for (const std::string& f : r.files)
        j.String(f);
    j.EndArray();
    j.Key("setup");
    if (r.setupKnown) {
        j.BeginObject();
        j.Key("signals");
        j.BeginArray();
        // The names come from the command line, since CaptureResult carries no signal list; the
        // other set-up figures are the ones the run reported.
        for (const std::string& n : o.signals)
            j.String(n);
        j.EndArray();
        j.Key("samples");
        j.Int(r.samples);
        j.Key("divider");
        j.Int(r.divider);
        j.Key("sampleTimeMs");
        j.Double(r.sampleTimeMs);
        j.Key("durationMs");
        // Derived here and not reported by the run: 1000 samples at 0.1 ms give 100 ms.
        j.Double(r.sampleTimeMs * r.samples);
        j.EndObject();
    } else {
        j.Null();
    }
    j.Key("link");
    if (r.linkKnown) {
        const kym::DevLinkStats& s = r.link;
        j.BeginObject();
        // The table's order is the order of the keys in the output. The wire time stays out of it
        // because it is converted to fractional milliseconds: 1500 microseconds become 1.5.
        const std::pair<const char*, uint64_t> counts[] = {
            {"requests", s.requests},        {"replies", s.replies},       {"repeats", s.repeats},
            {"timeouts", s.timeouts},        {"crcErrors", s.crcErrors},   {"foreignReplies", s.foreignReplies},
            {"bytesSent", s.bytesSent},      {"bytesReceived", s.bytesReceived}};
        for (const auto& [key, value] : counts) {
            j.Key(key);
            j.UInt(value);
        }
        j.Key("wireMs");
        j.Double(double(s.wireMicroseconds) / 1000.0);
        j.EndObject();
    } else {
        j.Null();
    }
    j.Key("memoryRead");
    if (r.readKnown) {
        j.BeginObject();
        j.Key("bytes");
        j.UInt(r.read.bytes);
        j.Key("seconds");
        j.Double(r.read.seconds);
        j.Key("bytesPerSecond");
        // A read-out that failed at once can have no measurable time; null then says there is no
        // rate, and the division by zero is avoided.
        if (r.read.seconds > 0)
            j.Double(double(r.read.bytes) / r.read.seconds);
        else
            j.Null();
        j.Key("packets");
        j.UInt(r.read.packets);
        j.Key("pauseMs");
        j.UInt(r.read.pauseMs);
        int baud = 0;
        int bits = 0;
        // The line's limit is worked out from the configuration text, not measured. `baud` and
        // `bits` only receive the call's other results and are not printed; a limit that is not
        // above 0 becomes null below.
        const double limit = kym::capture::LineLimitBytesPerSecond(o.config, &baud, &bits);
        j.Key("lineBytesPerSecond");
        if (limit > 0)
            j.Double(limit);
        else
            j.Null();
        j.EndObject();
    } else {
        j.Null();
    }
    j.EndObject();
    std::printf("%s\n", j.Text().c_str());
}

// Goes from the command line to the capture in a fixed order: parse, check each value, check the
// combinations, try the output files, register modules if needed, then run the job. Everything
// that can be refused from the command line alone is refused before RunCapture or
// RunControlCapture is called. Returns the process's exit status.
int run(int argc, char** argv)
{
    kym::capture::CaptureOptions o;
    kym::tool::CommandLine cli("kymoris-capture", help);
    cli.setErrorHandler(bad);
    cli.quoteNames(true);
    CLI::App& app = cli.app();
    bool json = false;
    // Numbers are taken as text so that the checks below can quote what was typed. The parser
    // writes into these strings through references, so they must live until parse() has returned.
    std::string signals, samples, rate, sampleTime, duration, level, slope, delay, timeout;
    app.add_flag("--control", o.control);
    app.add_flag("--arm", o.arm);
    app.add_flag("--json", json);
    app.add_option("--defs", o.defs);
    app.add_option("--config", o.config);
    CLI::Option* signalsOpt = app.add_option("--signals", signals);
    CLI::Option* samplesOpt = app.add_option("--samples", samples);
    CLI::Option* rateOpt = app.add_option("--rate", rate);
    CLI::Option* sampleTimeOpt = app.add_option("--sample-time", sampleTime);
    CLI::Option* durationOpt = app.add_option("--duration", duration);
    CLI::Option* triggerOpt = app.add_option("--trigger", o.trigger);
    CLI::Option* levelOpt = app.add_option("--level", level);
    CLI::Option* slopeOpt = app.add_option("--slope", slope);
    CLI::Option* delayOpt = app.add_option("--delay", delay);
    CLI::Option* timeoutOpt = app.add_option("--timeout", timeout);
    app.add_option("--save", o.save);
    app.add_option("--chart", o.chart);
    app.add_option("--csv", o.csv);
    CLI::Option* matOpt = app.add_option("--mat", o.mat);
    std::string repeat;
    CLI::Option* repeatOpt = app.add_option("--repeat", repeat);
    // A result of 0 or more ends the program: 0 after --help or --version, 2 from bad(). Only -1
    // goes on.
    if (const int rc = cli.parse(argc, argv); rc >= 0)
        return rc;
    if (matOpt->count() > 0 && o.mat == "-")
        return bad("--mat wants a file name; a MATLAB file cannot go to standard output");

    if (signalsOpt->count() > 0) {
        o.signals = splitNames(signals);
        for (const std::string& n : o.signals)
            if (n.empty())
                return bad("--signals has an empty name in '" + signals + "'");
        if (o.signals.size() > 4)
            return bad("--signals names more than four signals");
        // Compares each name with those before it, exactly and with case: for "A,B,A" the third
        // name meets the first and is refused. With at most four names this is six comparisons.
        for (std::size_t a = 0; a < o.signals.size(); ++a)
            for (std::size_t b = 0; b < a; ++b)
                if (o.signals[a] == o.signals[b])
                    return bad("--signals names " + o.signals[a] + " twice");
    }
    if (samplesOpt->count() > 0) {
        int n = 0;
        if (!toInt(samples, 1, 65535, n))
            return bad("--samples takes a whole number from 1 to 65535, not '" + samples + "'");
        o.samples = n;
    }
    // 0 is a valid divider, meaning every minimum sample time, so "not given" has to be an empty
    // optional and not a zero. A rate of 4 takes one sample every 5 minimum sample times.
    if (rateOpt->count() > 0) {
        int n = 0;
        if (!toInt(rate, 0, 65535, n))
            return bad("--rate takes a whole number from 0 to 65535, not '" + rate + "'");
        o.rate = n;
    }
    // The count is tested first, so an absent option is not read as an empty, and thus bad,
    // number.
    if (sampleTimeOpt->count() > 0 && !toPositiveMs(sampleTime, o.sampleTimeMs))
        return bad("--sample-time takes a number of milliseconds above 0, not '" + sampleTime + "'");
    if (durationOpt->count() > 0 && !toPositiveMs(duration, o.durationMs))
        return bad("--duration takes a number of milliseconds above 0, not '" + duration + "'");
    const bool haveTrigger = triggerOpt->count() > 0;
    if (levelOpt->count() > 0 && !toReal(level, o.level))
        return bad("--level takes a number, not '" + level + "'");
    if (slopeOpt->count() > 0) {
        if (slope == "rising")
            o.slope = 1;
        else if (slope == "falling")
            o.slope = 2;
        else
            return bad("--slope is 'rising' or 'falling', not '" + slope + "'");
    }
    if (delayOpt->count() > 0 && !toInt(delay, -32768, 32767, o.delay))
        return bad("--delay takes a whole number of samples from -32768 to 32767, not '" + delay + "'");
    // Looks at the counts and not the values, because "--level 0" typed out cannot be told from
    // the default by its value.
    const bool haveTriggerDetail = levelOpt->count() + slopeOpt->count() + delayOpt->count() > 0;
    // Writing the test as !(x > 0) refuses NaN too, which x <= 0 would let through. The upper
    // bound is one day; in milliseconds that is 86,400,000, which still fits the int that
    // RunControlCapture converts it to.
    if (timeoutOpt->count() > 0 && (!toReal(timeout, o.timeoutS) || !(o.timeoutS > 0) || o.timeoutS > 86400))
        return bad("--timeout takes a number of seconds above 0, not '" + timeout + "'");
    // Without the option o.repeat stays -1, one plain capture, and 0 means until interrupted; the
    // tests below therefore ask for >= 0 to learn whether it was given.
    if (repeatOpt->count() > 0 && !toInt(repeat, 0, 999999, o.repeat))
        return bad("--repeat takes a whole number of captures from 0 (until interrupted) to 999999, not '" + repeat +
                   "'");
    // An option given with an empty value counts as missing here, since only the text is looked
    // at.
    if (o.defs.empty())
        return bad("--defs is missing");
    if (o.config.empty())
        return bad("--config is missing");
    if (o.signals.empty())
        return bad("--signals is missing");
    if (o.save.empty() && o.csv.empty() && o.mat.empty())
        return bad("--save is missing (or give --csv or --mat)");
    if (!o.chart.empty() && o.save.empty())
        return bad("--chart needs --save: the chart file is written with the acquisition");
    // Each pair sets the same value of the drive twice; neither may silently win.
    if (o.sampleTimeMs && o.rate)
        return bad("--sample-time and --rate both set the sample divider; give one of them");
    if (o.durationMs && o.samples)
        return bad("--duration and --samples both set the number of samples; give one of them");
    // The reverse is allowed: a trigger without --arm is passed on with the options, and the run
    // starts at once.
    if (o.arm && !haveTrigger)
        return bad("--arm needs --trigger");
    if (haveTriggerDetail && !haveTrigger)
        return bad("--level, --slope and --delay need --trigger");
    if (o.repeat >= 0 && o.control)
        return bad("--repeat cannot be given with --control: the control repeats by its own Repeat command");
    if (o.repeat >= 0 && o.csv == "-")
        return bad("--repeat writes one CSV file per capture; give a file name, not -");
    if (o.control && o.rate)
        return bad("--rate cannot be given with --control: the control's interface has no sample divider");
    // Both need the divider, which the control's interface neither sets nor shows.
    if (o.control && (o.sampleTimeMs || o.durationMs))
        return bad(std::string(o.sampleTimeMs ? "--sample-time" : "--duration") +
                   " cannot be given with --control: the control's interface has no sample divider; "
                   "give --samples");
    // Every file the run is to write, checked before the drive is touched: a capture that
    // cannot be saved is not worth its time on the line.
    if (json && o.csv == "-")
        return bad("--json and --csv - both write standard output; give the CSV a file name");
    for (const std::string* path : {&o.save, &o.chart, &o.csv, &o.mat}) {
        std::string reason;
        // A CSV of "-" is standard output and has no file to try. canCreate() tests the folder
        // with a file of its own, so existing output files are left untouched.
        if (!path->empty() && *path != "-" && !kym::tool::canCreate(*path, reason)) {
            std::fprintf(stderr, "kymoris-capture: cannot write %s: %s\n", path->c_str(), reason.c_str());
            // Status 1 and no usage text: the command line was well formed, and it is the system
            // that refuses the file.
            return 1;
        }
    }
    // The chart and the control are created by class id: on a first run from the build tree
    // or an install, the modules beside the program register themselves, as kymoris does.
    if (o.control || !o.chart.empty())
        for (const std::string& line : kym::registerMissingModules(kym::moduleFolders()))
            std::fprintf(stderr, "kymoris-capture: %s\n", line.c_str());
    kym::capture::CaptureResult result;
    // The pointer also selects the output: null makes the run print its "saved" lines, while a
    // result collects the files silently so that standard output holds only the JSON object.
    kym::capture::CaptureResult* wanted = json ? &result : nullptr;
    const int rc = o.control ? kym::capture::RunControlCapture(o, wanted) : kym::capture::RunCapture(o, wanted);
    // Printed whatever the status, but refusals further up return before this point and leave
    // standard output without an object.
    if (json)
        jsonResult(o, result, rc);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    // run() has returned before finishOutput() flushes standard output, so a capture that
    // succeeded still exits with 1 when its output could not be written, for instance on a full
    // disk.
    return kym::tool::finishOutput("kymoris-capture", run(argc, argv));
}
