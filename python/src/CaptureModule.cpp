// _capture: the native half of kymoris.Scope and kymoris.load. A Job is one headless capture
// job (capture/CaptureJob) on its own plain message loop: no window, no dispatch, nothing
// to pump. Every call releases the GIL for as long as the job works (it only takes it back
// every 100 ms while waiting, to see whether Ctrl+C was pressed). A failed step raises the
// exception class the Python half registered for its kind, with the reason the tools print.
// A Job is used on the thread that created it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "capture/CaptureJob.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;
using namespace kym;
using namespace kym::capture;

namespace {

// The exception classes by failure kind, from the Python half.
std::map<std::string, py::object>& errorClasses()
{
    // The map lives on the heap and is never deleted, so no static destructor releases Python
    // objects after the interpreter is gone. Its entries are dropped earlier, by the atexit hook
    // at the end of the module's set-up.
    static auto* classes = new std::map<std::string, py::object>();
    return *classes;
}

// These strings are the keys step() looks up among the registered classes, so they must match the
// keys passed to set_errors. None and Failed have no class of their own and share "error", which
// is also the fallback key.
const char* kindName(FailureKind k)
{
    switch (k) {
    case FailureKind::Definitions: return "definitions";
    case FailureKind::Link: return "link";
    case FailureKind::Timeout: return "timeout";
    case FailureKind::Refused: return "refused";
    case FailureKind::Request: return "request";
    case FailureKind::Interrupted: return "interrupted";
    case FailureKind::File: return "file";
    case FailureKind::None:
    case FailureKind::Failed: break;
    }
    return "error";
}

// Keeps what the job says; sees Ctrl+C while the job waits.
class PythonReport : public JobReport {
public:
    // Can run while step() has released the GIL, so it stores a plain string and touches no Python
    // object.
    void Say(const std::string& text) override { messages.push_back(text); }
    bool TakesDeviceMessages() const override { return true; }
    // Once an interruption is seen the answer stays true until step() resets it, so the signal
    // check is not run again and the exception in pending is not overwritten.
    bool Interrupted() override
    {
        if (interrupted)
            return true;
        // The waiting job runs without the GIL, and the signal check below may run Python
        // handlers, so the GIL is taken for this scope only.
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) {
            // Raised again once the job is back (KeyboardInterrupt, or what a handler raised).
            pending = std::make_unique<py::error_already_set>();
            interrupted = true;
        }
        return interrupted;
    }

    std::vector<std::string> messages;
    bool interrupted = false;
    // Holds Python references, so it is moved out or destroyed only with the GIL held.
    std::unique_ptr<py::error_already_set> pending;
};

// Copies into an array NumPy owns, so the result outlives the vector it came from.
py::array_t<double> toArray(const std::vector<double>& v)
{
    py::array_t<double> a(py::ssize_t(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
}

class Job {
public:
    Job() : m_loop(MakePlainLoop()), m_job(std::make_unique<CaptureJob>(m_report, *m_loop)) {}
    // Python may drop the last reference on another thread. There both pointers are released, so
    // the member destructors that follow find nothing to delete.
    ~Job()
    {
        // The job's windows belong to its thread; elsewhere they are left to the process.
        if (std::this_thread::get_id() != m_thread) {
            (void)m_job.release();
            (void)m_loop.release();
            return;
        }
        // The job is torn down without the GIL. This guard ends with the destructor's body, so
        // m_report, which may hold a Python exception, is destroyed with the GIL held again.
        py::gil_scoped_release nogil;
        m_job.reset();
    }

    void open(const std::string& defs)
    {
        step([&] { return m_job->Open(defs); });
    }
    void connect(const std::string& config)
    {
        step([&] { return m_job->Connect(config); });
    }
    // Does not go through step(): no result is examined, so only a call from the wrong thread
    // raises here.
    void disconnect()
    {
        checkThread();
        py::gil_scoped_release nogil;
        m_job->Disconnect();
    }
    bool connected() const { return m_job->IsConnected(); }

    void run(const std::vector<std::string>& signals, std::optional<int> samples, std::optional<int> rate,
             std::optional<double> sampleTimeMs, std::optional<double> durationMs, bool arm, const std::string& trigger,
             double level, int slope, int delay, double timeout)
    {
        // The arguments are already C++ values and are gathered here before step() releases the
        // GIL. None from Python arrives as an empty optional and is passed on as such; nothing is
        // checked at this level.
        RunRequest r;
        r.signals = signals;
        r.samples = samples;
        r.rate = rate;
        r.sampleTimeMs = sampleTimeMs;
        r.durationMs = durationMs;
        r.arm = arm;
        r.trigger = trigger;
        r.level = level;
        r.slope = slope;
        r.delay = delay;
        r.timeoutS = timeout;
        step([&] { return m_job->Run(r); });
    }
    std::uint64_t generation() const { return m_job->Generation(); }

    void save(const std::string& path)
    {
        step([&] { return m_job->Save(path); });
    }
    void load(const std::string& path)
    {
        step([&] { return m_job->Load(path); });
    }
    void writeCsv(const std::string& path)
    {
        step([&] { return m_job->WriteCsv(path); });
    }
    void writeMat(const std::string& path)
    {
        step([&] { return m_job->WriteMat(path); });
    }

    double read(const std::string& name)
    {
        std::optional<double> v;
        // The lambda stores the result and reports whether there is one. step() throws when there
        // is none, so the dereference below always finds a value.
        step([&] { return (v = m_job->ReadParameter(name)).has_value(); });
        return *v;
    }
    double write(const std::string& name, double value)
    {
        std::optional<double> v;
        step([&] { return (v = m_job->WriteParameter(name, value)).has_value(); });
        // Returns the value the job handed back, not the argument.
        return *v;
    }
    py::dict parameter(const std::string& name)
    {
        std::optional<ParameterInfo> p;
        // Only the lookup runs without the GIL; the dict is built after step() has taken it back.
        step([&] { return (p = m_job->FindParameter(name)).has_value(); });
        py::dict d;
        d["name"] = text(p->name);
        d["number"] = p->ipa;
        d["unit"] = text(p->unit);
        d["description"] = text(p->description);
        d["scale"] = p->scale;
        d["offset"] = p->offset;
        d["type"] = p->type;
        d["min"] = p->min;
        d["max"] = p->max;
        d["system_command"] = p->command;
        return d;
    }

    py::object linkStats()
    {
        checkThread();
        // An empty result is no failure here: the caller gets None instead of an exception.
        const std::optional<DevLinkStats> s = m_job->LinkStats();
        if (!s)
            return py::none();
        py::dict d;
        d["requests"] = s->requests;
        d["replies"] = s->replies;
        d["repeats"] = s->repeats;
        d["timeouts"] = s->timeouts;
        d["crc_errors"] = s->crcErrors;
        d["foreign_replies"] = s->foreignReplies;
        d["bytes_sent"] = s->bytesSent;
        d["bytes_received"] = s->bytesReceived;
        // Microseconds to seconds: 2,500,000 gives 2.5.
        d["wire_seconds"] = double(s->wireMicroseconds) / 1e6;
        return d;
    }

    // The current acquisition: {"name", "file", "setup": {...}, "channels": [{...}]}.
    py::dict data()
    {
        std::optional<CaptureData> d;
        step([&] { return (d = m_job->Data()).has_value(); });
        py::dict out;
        out["name"] = text(d->name);
        out["file"] = text(d->acqFile);
        py::dict setup;
        setup["sample_time_ms"] = d->setup.sampleTimeMs;
        setup["samples"] = d->setup.samples;
        // An empty trigger name becomes None. Both branches must have the type py::object for the
        // conditional to compile.
        setup["trigger"] = d->setup.triggerSignal.empty() ? py::object(py::none()) : text(d->setup.triggerSignal);
        setup["level"] = d->setup.triggerLevel;
        setup["level_raw"] = d->setup.triggerLevelRaw;
        // Only 2 reads as falling; every other value, 0 included, reads as rising.
        setup["slope"] = d->setup.triggerSlope == 2 ? "falling" : "rising";
        setup["delay"] = d->setup.triggerDelay;
        setup["definitions"] = text(d->setup.definitionsFile);
        setup["date"] = d->setup.date;
        out["setup"] = setup;
        py::list channels;
        for (const ChannelData& c : d->channels) {
            py::dict ch;
            ch["name"] = text(c.series.name);
            ch["unit"] = text(c.series.unit);
            ch["description"] = text(c.description);
            ch["type"] = c.type;
            ch["scale"] = c.scale;
            ch["offset"] = c.offset;
            ch["values"] = toArray(c.series.values);
            ch["time_ms"] = toArray(c.series.timeMs);
            channels.append(ch);
        }
        out["channels"] = channels;
        return out;
    }

    std::vector<std::string> takeMessages()
    {
        std::vector<std::string> m;
        // The swap leaves the report's list empty, so each message is handed out once, in the
        // order it was said.
        m.swap(m_report.messages);
        return m;
    }

private:
    // Texts from files keep their bytes; what is not UTF-8 shows as replacement characters.
    static py::object text(const std::string& s)
    {
        // The decoder returns a new reference, hence steal; borrowing would leak it. A lone byte
        // 0xB0, for instance, becomes U+FFFD instead of raising.
        return py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(s.data(), py::ssize_t(s.size()), "replace"));
    }

    void checkThread() const
    {
        // pybind11 turns this into a Python RuntimeError, not one of the registered classes.
        if (std::this_thread::get_id() != m_thread)
            throw std::runtime_error("a Scope is used on the thread that opened it");
    }

    // Runs one step of the job without the GIL; a failure raises.
    template <typename F>
    void step(F&& f)
    {
        checkThread();
        bool ok = false;
        {
            // The inner scope gives the GIL back before anything below touches Python. The
            // callable itself must therefore use no Python objects.
            py::gil_scoped_release nogil;
            ok = f();
        }
        // An interruption outranks the step's own result: it is raised even if the step succeeded.
        if (m_report.pending) {
            // Both marks are cleared before the throw. Otherwise the next step would raise this
            // exception again, or its first Interrupted() call would return true at once.
            std::unique_ptr<py::error_already_set> e = std::move(m_report.pending);
            m_report.interrupted = false;
            throw std::move(*e);
        }
        m_report.interrupted = false;
        if (ok)
            return;
        const JobFailure& failure = m_job->Failure();
        const std::string kind = kindName(failure.kind);
        std::string reason = failure.reason.empty() ? "the capture job failed" : failure.reason;
        auto& classes = errorClasses();
        // The lookup goes from the specific class to "error" and then to a plain RuntimeError.
        // With only "error" registered, a timeout raises that class; with nothing registered, the
        // reason still reaches the caller.
        auto it = classes.find(kind);
        if (it == classes.end())
            it = classes.find("error");
        if (it == classes.end())
            throw std::runtime_error(reason);
        // Sets the Python error first, because error_already_set takes over whatever error is
        // current. The reason goes through text(), so bytes that are not UTF-8 cannot hide the
        // failure behind a decoding error.
        PyErr_SetObject(it->second.ptr(), text(reason).ptr());
        throw py::error_already_set();
    }

    // The order of these members matters: the job is built with references to the report and the
    // loop, so both are declared before it and destroyed after it.
    PythonReport m_report;
    std::unique_ptr<CaptureLoop> m_loop;
    std::unique_ptr<CaptureJob> m_job;
    // Set on the thread that runs the constructor; checkThread() and the destructor compare
    // against it.
    std::thread::id m_thread = std::this_thread::get_id();
};

} // namespace

PYBIND11_MODULE(_capture, m)
{
    m.doc() = "Native part of kymoris.Scope: the headless capture job";

    // The arguments of run have no defaults, so the Python caller must supply all of them, with
    // None where an optional one is not given.
    py::class_<Job>(m, "Job")
        .def(py::init<>())
        .def("open", &Job::open, py::arg("defs"))
        .def("connect", &Job::connect, py::arg("config"))
        .def("disconnect", &Job::disconnect)
        .def_property_readonly("connected", &Job::connected)
        .def("run", &Job::run, py::arg("signals"), py::arg("samples"), py::arg("rate"), py::arg("sample_time_ms"),
             py::arg("duration_ms"), py::arg("arm"), py::arg("trigger"), py::arg("level"), py::arg("slope"),
             py::arg("delay"), py::arg("timeout"))
        .def_property_readonly("generation", &Job::generation)
        .def("save", &Job::save, py::arg("path"))
        .def("load", &Job::load, py::arg("path"))
        .def("write_csv", &Job::writeCsv, py::arg("path"))
        .def("write_mat", &Job::writeMat, py::arg("path"))
        .def("read", &Job::read, py::arg("name"))
        .def("write", &Job::write, py::arg("name"), py::arg("value"))
        .def("parameter", &Job::parameter, py::arg("name"))
        .def("link_stats", &Job::linkStats)
        .def("data", &Job::data)
        .def("take_messages", &Job::takeMessages);

    m.def("demo_definitions", [] { return DemoDefinitions(); });
    // {"link": LinkError, ...; "error": the base class}
    m.def("set_errors", [](py::dict classes) {
        auto& map = errorClasses();
        // A new call replaces the whole set rather than adding to it. Each class is then borrowed,
        // which takes a reference of its own, so it outlives the dict passed in.
        map.clear();
        for (auto [k, v] : classes)
            map[k.cast<std::string>()] = py::reinterpret_borrow<py::object>(v);
    });
    // Runs while the interpreter can still release objects. The emptied map stays valid, so a step
    // failing later falls back to RuntimeError.
    py::module_::import("atexit").attr("register")(py::cpp_function([] { errorClasses().clear(); }));
}
