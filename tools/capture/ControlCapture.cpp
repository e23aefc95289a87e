// kymoris-capture --control: the same job through the KymorisOCX control itself, created by
// its ProgID in an offscreen container and driven only through its dispatch interface, as a
// script or another program would drive it.
#include "Capture.h"

#include "control/KymorisOCXLib.h"
#include "defs/OscDefFile.h"
#include "settings/Settings.h"

#include "platform/qt/HostedControl.h"
#include "platform/qt/QtHost.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/sys/CNum.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <cstdlib>
#include <unistd.h>

namespace kym::capture {
namespace {

using namespace ocxdispid;

int fail(const std::string& reason)
{
    std::fprintf(stderr, "kymoris-capture: %s\n", reason.c_str());
    return 1;
}

class ControlDriver {
public:
    explicit ControlDriver(IDispatch* control) : m_ctl(control) {}

    bool call(DISPID id, std::initializer_list<Variant> args = {})
    {
        Variant v;
        return SUCCEEDED(callMethod(m_ctl, id, args, &v)) && v.vt == VT_BOOL && v.boolVal != 0;
    }
    bool put(DISPID id, const Variant& value) { return SUCCEEDED(putProperty(m_ctl, id, value)); }
    Variant get(DISPID id)
    {
        Variant v;
        getProperty(m_ctl, id, v);
        return v;
    }
    bool flag(DISPID id) { return get(id).boolVal != 0; }

private:
    IDispatch* m_ctl;
};

} // namespace

int RunControlCapture(const CaptureOptions& o, CaptureResult* result)
{
    ensureQtApplication(true);
    std::unique_ptr<UiServices> ui = MakeHeadlessUi();
    setUiServices(ui.get());
    // No dialog of the control may wait for a user who is not there.
    setControlDialogsEnabled(false);
    struct Restore {
        ~Restore()
        {
            setControlDialogsEnabled(true);
            setUiServices(nullptr);
        }
    } restore;

    // The control connects with its remembered configuration, as it does for a user.
    if (!WriteDevConfString(o.config))
        return fail("cannot keep the device configuration in the control's profile (KymorisOCX.ini)");
    HRESULT hr = E_FAIL;
    ComPtr<IDispatch> ctl = createInstance<IDispatch>(kKymorisOCXProgId, &hr);
    if (!ctl)
        return fail(std::string("cannot create the control ") + kKymorisOCXProgId + ": " + hresultText(hr) +
                    " (register libKymorisOCX.so with kymoris-regsvr)");
    std::string error;
    std::unique_ptr<HostedControl> host = HostedControl::host(ctl.get(), 900, 520, &error);
    if (!host)
        return fail("the control cannot create its window: " + error);
    ControlDriver c(ctl.get());

    if (!c.call(kOpenDefFile, {Variant(o.defs), Variant(0)}))
        return fail("cannot open the definitions file " + o.defs);
    if (!c.call(kConnectDev, {Variant(1), Variant(o.config)}) || !c.flag(kConnected))
        return fail("cannot connect with " + o.config);
    for (const std::string& name : o.signals)
        if (!c.call(kAddSignal, {Variant(name)}))
            return fail("\"" + name + "\" is not a signal of " + o.defs + " that can be sampled");
    if (o.samples)
        c.put(kSamplesNum, Variant(double(*o.samples)));
    // Choosing the acquisition again shows the tracks of its new signal set; it also takes
    // the set-up's trigger delay back from the drive, so the trigger comes after it.
    c.put(kCurrentAcquisition, c.get(kCurrentAcquisition));
    if (!o.trigger.empty()) {
        // The control's TriggerSignal passes over a name that cannot trigger and reads back
        // empty: the run would arm on another source and look like a success.
        COscDefFile defs;
        const SIGN_REC* rec = defs.Open(o.defs, false) == COscDefFile::kOpened ? defs.GetSignRecByName(o.trigger)
                                                                              : nullptr;
        if (!rec || !COscDefFile::CanTrigger(*rec))
            return fail("\"" + o.trigger + "\" is not a signal of " + o.defs + " that can trigger");
        c.put(kTriggerSignal, Variant(o.trigger));
        c.put(kTriggerLevel, Variant(o.level));
        c.put(kTriggerSlope, Variant(std::int16_t(o.slope)));
        c.put(kTriggerDelayTime, Variant(double(o.delay)));
    }

    if (!c.call(o.arm ? kArmTrigger : kStartAcquisition))
        return fail("the control did not take the run");
    bool started = false;
    bool reading = false;
    const auto timeoutMs = int(o.timeoutS * 1000);
    const bool ended = host->pumpUntil(
        [&] {
            const int state = c.get(kIndicatorState).lVal;
            started |= state == 0 || state == 1;
            const bool running = c.flag(kAcqRunning);
            reading |= running;
            return (reading && !running) || (!started && !reading && !c.flag(kConnected));
        },
        timeoutMs);
    if (!ended && started && !reading) {
        // The same command again, while the control watches its run, stops watching and
        // disarms the drive, which would otherwise stay armed after the tool has gone.
        c.call(o.arm ? kArmTrigger : kStartAcquisition);
        host->pump(0);
    }
    if (!ended || !reading)
        return fail(started ? cformat("no capture within %g s", o.timeoutS)
                            : std::string("the run did not start"));

    namespace fs = std::filesystem;
    // With the CSV on standard output the notes go beside it, to standard error.
    std::FILE* notes = o.csv == "-" ? stderr : stdout;
    const auto saved = [&](const std::string& path) {
        if (result)
            result->files.push_back(path);
        else
            std::fprintf(notes, "saved %s\n", path.c_str());
    };
    if (!o.save.empty()) {
        if (!c.call(kSaveAcquisition, {Variant(o.save)}))
            return fail("cannot save " + o.save);
        // The control writes its chart file, then the acquisition with its data file,
        // beside each other under the acquisition's name.
        const fs::path beside = fs::path(o.save).replace_extension(".txt");
        if (result)
            result->files = {beside.string(), o.save, fs::path(o.save).replace_extension(".osd").string()};
        else
            saved(o.save);
        if (!o.chart.empty()) {
            std::error_code ec;
            const bool same = fs::absolute(beside, ec) == fs::absolute(o.chart, ec);
            if (!same)
                fs::copy_file(beside, o.chart, fs::copy_options::overwrite_existing, ec);
            if (ec)
                return fail("cannot write the chart file " + o.chart + ": " + ec.message());
            if (!same || !result)
                saved(o.chart);
        }
    }
    // The control's own export members; they show (here: print) the reason of a failure.
    if (o.csv == "-") {
        // The control writes files only; a folder of this run's own carries the text over.
        std::string folder = std::filesystem::temp_directory_path().string() + "/kymoris-capture.XXXXXX";
        if (!::mkdtemp(folder.data()))
            return fail("cannot make a temporary folder for the CSV");
        const std::string temp = folder + "/values.csv";
        const bool ok = c.call(kExportCsv, {Variant(temp)});
        if (ok) {
            std::ifstream in(temp, std::ios::binary);
            std::cout << in.rdbuf() << std::flush;
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!ok || !std::cout)
            return fail("cannot write the CSV to standard output");
    } else if (!o.csv.empty()) {
        if (!c.call(kExportCsv, {Variant(o.csv)}))
            return fail("cannot write " + o.csv);
        saved(o.csv);
    }
    if (!o.mat.empty()) {
        if (!c.call(kExportMat, {Variant(o.mat)}))
            return fail("cannot write " + o.mat);
        saved(o.mat);
    }
    return 0;
}

} // namespace kym::capture
