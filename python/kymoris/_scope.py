"""The blocking oscilloscope API: Scope, Capture, load and simulated_drive.

Scope runs the same headless capture job as kymoris-capture (the control's document and
manager, no window, nothing to pump) and releases the GIL while it waits.
"""

import math
import numbers
import os
import shutil
import signal
import subprocess
import threading

from . import _capture
from . import CaptureTimeout, DefinitionsError, DriveRefused, Error, LinkError

_capture.set_errors({
    "error": Error,
    "link": LinkError,
    "definitions": DefinitionsError,
    "timeout": CaptureTimeout,
    "refused": DriveRefused,
    "request": ValueError,
    "file": Error,
    "interrupted": KeyboardInterrupt,
})

_SLOPES = {"rising": 1, "falling": 2}


def _whole(name, value, lo, hi):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s takes a whole number, not %r" % (name, value))
    if not lo <= value <= hi:
        raise ValueError("%s takes a whole number from %d to %d, not %d" % (name, lo, hi, value))
    return int(value)


def _real(name, value, positive=False, most=None):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s takes a number, not %r" % (name, value))
    value = float(value)
    if not math.isfinite(value) or (positive and not value > 0) or (most is not None and value > most):
        raise ValueError("%s takes a number%s, not %r" % (
            name, " above 0" + (" and at most %g" % most if most else "") if positive else "", value))
    return value


def _path(name, value):
    if not isinstance(value, (str, os.PathLike)):
        raise TypeError("%s takes a path, not %r" % (name, value))
    return os.fspath(value)


def _signal_names(signals):
    if isinstance(signals, str):
        signals = [signals]
    try:
        names = list(signals)
    except TypeError:
        raise TypeError("signals takes a list of signal names, not %r" % (signals,)) from None
    if not names:
        raise ValueError("signals names no signal")
    if len(names) > 4:
        raise ValueError("signals names more than four signals")
    for n in names:
        if not isinstance(n, str):
            raise TypeError("signals takes signal names (str), not %r" % (n,))
        if not n:
            raise ValueError("signals has an empty name")
    for i, n in enumerate(names):
        if n in names[:i]:
            raise ValueError("signals names %s twice" % n)
    return names


class Channel:
    """One captured signal: ``name``, ``unit``, ``description``, ``values`` (a NumPy array of
    float64 in engineering units, raw × scale + offset of its channel), ``time_ms`` (the
    same times as its capture's), and the channel's ``scale``, ``offset`` and target data
    ``type``."""

    __slots__ = ("name", "unit", "description", "values", "time_ms", "scale", "offset", "type")

    def __init__(self, d):
        for k in self.__slots__:
            setattr(self, k, d[k])

    def __len__(self):
        return len(self.values)

    def __repr__(self):
        return "<kymoris.Channel %s [%s], %d samples>" % (self.name, self.unit, len(self.values))


class Capture:
    """One acquisition: its channels by signal name, their times and its set-up.

    ``cap["Speed"]`` (or ``cap[0]``) is a Channel; iterating gives the channels in channel
    order; ``cap.signals`` their names; ``cap.time_ms`` the time of each sample in ms, 0 at
    the trigger (the samples before it negative) or, without a trigger, at the first
    sample; ``cap.sample_time_ms``; ``cap.setup`` the set-up as a dict (samples, trigger,
    level, slope, delay, definitions, date).

    ``cap.save("run.acq")`` writes the .acq and .osd pair as the control saves it;
    ``cap.to_csv("run.csv")`` the values as CSV (a time column, then one per signal),
    ``cap.to_mat("run.mat")`` as a MATLAB file. A
    Scope keeps one acquisition: a capture can be saved until the Scope's next capture.
    """

    def __init__(self, job, data):
        self._job = job
        self._generation = job.generation
        self._set(data)

    def _set(self, data):
        self.name = data["name"]
        self.file = data["file"] or None
        self.setup = data["setup"]
        self.channels = [Channel(c) for c in data["channels"]]
        self.sample_time_ms = self.setup["sample_time_ms"]

    @property
    def signals(self):
        return [c.name for c in self.channels]

    @property
    def time_ms(self):
        return self.channels[0].time_ms if self.channels else None

    def __getitem__(self, key):
        if isinstance(key, int):
            return self.channels[key]
        for c in self.channels:
            if c.name == key:
                return c
        raise KeyError("%r is not a signal of this capture (%s)" % (key, ", ".join(self.signals)))

    def __contains__(self, name):
        return any(c.name == name for c in self.channels)

    def __iter__(self):
        return iter(self.channels)

    def __len__(self):
        return len(self.channels)

    def _current(self):
        if self._job.generation != self._generation:
            raise Error("this capture was replaced by a later capture of its Scope; save it before the next one")

    def save(self, path):
        """Writes the acquisition file ``path`` (".acq") and its data file beside it (".osd")."""
        self._current()
        self._job.save(_path("path", path))
        self._set(self._job.data())

    def to_csv(self, path):
        """Writes the engineering values as CSV: ``time [ms]``, then ``Speed [rpm]``, ...;
        UTF-8, "." as decimal separator, one row per sample."""
        self._current()
        self._job.write_csv(_path("path", path))

    def to_mat(self, path):
        """Writes a MATLAB level 5 MAT file (MATLAB, Octave, scipy.io.loadmat): one struct per
        signal with time_ms, values, unit and name, and the struct setup."""
        self._current()
        self._job.write_mat(_path("path", path))

    def __repr__(self):
        return "<kymoris.Capture %s: %s, %d samples of %g ms>" % (
            self.name, ", ".join(self.signals), len(self.time_ms) if self.channels else 0, self.sample_time_ms)


class Scope:
    """A drive's oscilloscope, blocking: every call returns when its work is done.

        with kymoris.Scope("drive.osc", "Vexo:0,1000#SIM:") as scope:
            scope.read("MaxSpeed")            # a parameter by name, in engineering units
            scope.write("AccelTime", 250)     # written and read back
            cap = scope.capture(["Speed", "Torque"], samples=1000, sample_time_ms=1.0,
                                trigger="Speed", level=100.0, slope="falling", delay=200,
                                timeout=30)
            cap["Speed"].values               # numpy.ndarray of float64
            scope.link_stats()                # the link's counts as a dict

    Opening reads the definitions file, connects with the device configuration string
    (``"Vexo:NODE,REPLY_TIMEOUT_MS#COM:/dev/ttyUSB0,115200,N,8,1"``, ``...#TCP:host:port``,
    ``...#SIM:`` for the built-in demo drive), checks the drive's firmware version against
    the file and reads its oscilloscope configuration, as kymoris-capture does; the
    connection becomes the control's remembered one. Leaving the ``with`` (or ``close()``)
    disconnects.

    Failures raise: LinkError (cannot open, lost, no answer), DefinitionsError (the file,
    an unknown signal or parameter, another firmware), CaptureTimeout (no capture in
    time), DriveRefused (an error reply); ValueError and TypeError for arguments, checked
    before anything is sent. ``messages`` holds what the job said (set-up notes, the
    sample time the drive uses, what a message box would have shown).

    A Scope is used on the thread that opened it.
    """

    def __init__(self, definitions, config):
        definitions = _path("definitions", definitions)
        if not isinstance(config, str) or not config:
            raise TypeError("config takes a device configuration string, not %r" % (config,))
        self.definitions = definitions
        self.config = config
        self.messages = []
        self._job = _capture.Job()
        try:
            self._do(self._job.open, definitions)
            self._do(self._job.connect, config)
        except BaseException:
            self._job.disconnect()
            raise

    def _do(self, call, *args):
        try:
            return call(*args)
        finally:
            self.messages.extend(self._job.take_messages())

    @property
    def connected(self):
        return self._job.connected

    def read(self, name):
        """The value of parameter `name` (a parameter of the definitions, by its name without
        regard to case, or a system command such as "OSC_RATE"), in engineering units:
        raw × scale + offset of the parameter (system commands: raw)."""
        if not isinstance(name, str):
            raise TypeError("name takes a parameter name, not %r" % (name,))
        return self._do(self._job.read, name)

    def write(self, name, value):
        """Writes `value` (engineering units) to parameter `name`, reads it back and returns
        what the drive then holds. A value outside the parameter's range (its min and max in
        the definitions) or its type raises ValueError before anything is sent; an error
        reply, or a drive that keeps another value, DriveRefused."""
        if not isinstance(name, str):
            raise TypeError("name takes a parameter name, not %r" % (name,))
        return self._do(self._job.write, name, _real("value", value))

    def parameter(self, name):
        """What the definitions say of parameter `name`: a dict with number, unit,
        description, scale, offset, type, min, max and system_command."""
        if not isinstance(name, str):
            raise TypeError("name takes a parameter name, not %r" % (name,))
        return self._do(self._job.parameter, name)

    def capture(self, signals, *, samples=None, duration_ms=None, rate=None, sample_time_ms=None,
                trigger=None, level=None, slope=None, delay=None, arm=None, timeout=60.0):
        """Captures `signals` (one to four names) and returns the Capture.

        samples (1-65535) or duration_ms set the samples per channel; rate (the divider:
        one sample every rate + 1 minimum sample times) or sample_time_ms the sample time,
        worked out as the acquisition properties do; what is not given keeps the drive's
        value. With trigger (a signal that can trigger) the drive is armed and captures at
        level (engineering units of the trigger signal, default 0), slope ("rising", the
        default, or "falling"), keeping delay samples from before the trigger (default 0);
        without one it starts at once (arm=True/False overrides). timeout (seconds) is the
        longest wait for the capture, and for progress while the samples are read:
        CaptureTimeout after it, with the drive disarmed.
        """
        names = _signal_names(signals)
        if samples is not None:
            samples = _whole("samples", samples, 1, 65535)
        if rate is not None:
            rate = _whole("rate", rate, 0, 65535)
        if sample_time_ms is not None:
            sample_time_ms = _real("sample_time_ms", sample_time_ms, positive=True)
        if duration_ms is not None:
            duration_ms = _real("duration_ms", duration_ms, positive=True)
        if sample_time_ms is not None and rate is not None:
            raise ValueError("sample_time_ms and rate both set the sample divider; give one of them")
        if duration_ms is not None and samples is not None:
            raise ValueError("duration_ms and samples both set the number of samples; give one of them")
        if trigger is not None and (not isinstance(trigger, str) or not trigger):
            raise TypeError("trigger takes a signal name, not %r" % (trigger,))
        if trigger is None and (level is not None or slope is not None or delay is not None):
            raise ValueError("level, slope and delay need a trigger")
        if arm is None:
            arm = trigger is not None
        elif not isinstance(arm, bool):
            raise TypeError("arm takes True or False, not %r" % (arm,))
        if arm and trigger is None:
            raise ValueError("arm needs a trigger")
        level = 0.0 if level is None else _real("level", level)
        if slope is None:
            slope = "rising"
        if slope not in _SLOPES:
            raise ValueError("slope is 'rising' or 'falling', not %r" % (slope,))
        delay = 0 if delay is None else _whole("delay", delay, -32768, 32767)
        timeout = _real("timeout", timeout, positive=True, most=86400)
        self._do(self._job.run, names, samples, rate, sample_time_ms, duration_ms, arm, trigger or "",
                 level, _SLOPES[slope], delay, timeout)
        return Capture(self._job, self._do(self._job.data))

    def link_stats(self):
        """The link's counts since it was opened: requests, replies, repeats, timeouts,
        crc_errors, foreign_replies, bytes_sent, bytes_received, wire_seconds; None when
        not connected."""
        return self._job.link_stats()

    def close(self):
        """Disconnects (the last capture can still be saved)."""
        self._job.disconnect()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return "<kymoris.Scope %s at %s%s>" % (self.definitions, self.config,
                                               "" if self.connected else ", closed")


def load(path, definitions=None):
    """The Capture of a saved acquisition file (".acq" with its ".osd" beside it).

    With `definitions` the signals are resolved in that file, as the control loads an
    acquisition; without, they come from the data file. The values use the scale and offset
    stored with the samples."""
    path = _path("path", path)
    if not os.path.isfile(path):
        raise FileNotFoundError("no acquisition file %s" % path)
    job = _capture.Job()
    if definitions is not None:
        job.open(_path("definitions", definitions))
    job.load(path)
    return Capture(job, job.data())


def demo_definitions():
    """The definitions file of the built-in demo drive ("SIM:"), as installed or in the
    source tree."""
    return _capture.demo_definitions()


def _target_sim():
    found = os.environ.get("KYMORIS_TARGET_SIM")
    if found:
        return found
    here = os.path.dirname(os.path.abspath(__file__))
    for up in (("..", "..", "..", "..", "bin"),  # an install: <prefix>/lib/python3/dist-packages/kymoris
               ("..", "..", "bin")):            # the build tree: <build>/python/kymoris
        candidate = os.path.normpath(os.path.join(here, *up, "kymoris-target-sim"))
        if os.access(candidate, os.X_OK):
            return candidate
    found = shutil.which("kymoris-target-sim")
    if not found:
        raise FileNotFoundError("kymoris-target-sim is neither beside the kymoris package nor on PATH; "
                                "set KYMORIS_TARGET_SIM to it")
    return found


class simulated_drive:
    """kymoris-target-sim on a new pseudo-terminal, for as long as the ``with`` lasts::

        with kymoris.simulated_drive("drive.osc", drop=0.05) as config:
            with kymoris.Scope("drive.osc", config) as scope:
                ...

    `config` is the device configuration string that reaches it
    ("Vexo:0,200#COM:/dev/pts/N,115200,N,8,1"). Faults: drop and corrupt (shares of the
    replies, 0 to 1, spread evenly), delay_ms (every reply late), error_parameter (a
    parameter number the drive answers with an error), disconnect_after (requests served
    before the link drops), faults_after (requests answered cleanly first); speed runs the
    drive's time faster; node its address; reply_timeout_ms the link's reply timeout in
    the configuration string.
    """

    def __init__(self, definitions=None, *, drop=0.0, corrupt=0.0, delay_ms=0, error_parameter=None,
                 disconnect_after=None, faults_after=None, speed=None, node=0, reply_timeout_ms=200,
                 start_timeout=10.0):
        self.definitions = demo_definitions() if definitions is None else _path("definitions", definitions)
        args = ["--defs", self.definitions, "--pty",
                "--drop", repr(_real("drop", drop)), "--corrupt", repr(_real("corrupt", corrupt))]
        if not 0 <= drop <= 1 or not 0 <= corrupt <= 1:
            raise ValueError("drop and corrupt are shares from 0 to 1")
        if delay_ms:
            args += ["--delay", str(_whole("delay_ms", delay_ms, 0, 60000))]
        if error_parameter is not None:
            args += ["--error-ipa", str(_whole("error_parameter", error_parameter, -32768, 32767))]
        if disconnect_after is not None:
            args += ["--disconnect-after", str(_whole("disconnect_after", disconnect_after, 1, 2 ** 31 - 1))]
        if faults_after is not None:
            args += ["--faults-after", str(_whole("faults_after", faults_after, 0, 2 ** 31 - 1))]
        if speed is not None:
            args += ["--speed", repr(_real("speed", speed, positive=True))]
        self.node = _whole("node", node, 0, 255)
        if self.node:
            args += ["--node", str(self.node)]
        self.reply_timeout_ms = _whole("reply_timeout_ms", reply_timeout_ms, 1, 600000)
        self._args = args
        self._start_timeout = _real("start_timeout", start_timeout, positive=True)
        self.process = None
        self.device = None
        self.config = None

    def start(self):
        """Starts the drive; returns its configuration string."""
        self.process = subprocess.Popen([_target_sim()] + self._args, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        line = []
        reader = threading.Thread(target=lambda: line.append(self.process.stdout.readline()), daemon=True)
        reader.start()
        reader.join(self._start_timeout)
        ready = line[0].split() if line else []
        if len(ready) != 2 or ready[0] != "ready":
            self.stop()
            why = self.process.stderr.read().strip() if self.process.poll() is not None else "no answer"
            raise LinkError("kymoris-target-sim did not start: %s" % (why or "it ended"))
        self.device = ready[1]
        self.config = "Vexo:%d,%d#COM:%s,115200,N,8,1" % (self.node, self.reply_timeout_ms, self.device)
        return self.config

    def stop(self):
        """Stops the drive."""
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process:
            for f in (self.process.stdout, self.process.stderr):
                if f:
                    f.close()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
