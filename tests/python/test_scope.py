"""kymoris.Scope, Capture and load against the simulated drive, in-process ("SIM:") and
kymoris-target-sim on a pseudo-terminal, checked against the saved files themselves. The
same file runs against an installed prefix with the build tree out of reach."""
import csv
import os
import signal
import struct
import threading
import time

import numpy
import pytest

import kymoris

DEMO = kymoris.demo_definitions()
SIM = "Vexo:0,1000#SIM:"

pytestmark = pytest.mark.usefixtures("kymoris_home")


# -- the saved files, read here on their own -------------------------------------------------

_SLOT = {1: "<i2", 2: "<i4", 3: "<u2", 4: "<u4", 5: "<f4", 12: "<i1", 13: "<u1"}


def read_osd(path):
    """Every channel of a data file as raw × scale + offset, the trigger window unwrapped."""
    data = open(path, "rb").read()
    assert data[:7] == b"ZU_OSC\0" and data[7:10] == b"11\0"
    count, = struct.unpack_from("<i", data, 12)
    start, end = struct.unpack_from("<ii", data, 272)
    blocks = (len(data) - 280) // count
    samples = (blocks - 228) // 4
    channels = {}
    for i in range(count):
        at = 280 + i * blocks
        name = data[at + 4:at + 34].split(b"\0")[0].decode()
        dtype, = struct.unpack_from("<i", data, at + 204)
        scale, offset = struct.unpack_from("<dd", data, at + 212)
        slots = numpy.frombuffer(data, "<u4", samples, at + 228)
        raw = numpy.frombuffer(slots.tobytes(), _SLOT[dtype])[::4 // numpy.dtype(_SLOT[dtype]).itemsize]
        first = 0 if end + 1 >= samples or end < 0 else end + 1
        raw = numpy.concatenate([raw[first:], raw[:first]]).astype(float)
        channels[name] = raw * (scale or 1.0) + offset
    return channels, start, end


def check_against_file(cap, acq):
    on_disk, _, _ = read_osd(os.path.splitext(acq)[0] + ".osd")
    assert sorted(on_disk) == sorted(cap.signals)
    for c in cap:
        assert c.values.dtype == numpy.float64
        numpy.testing.assert_allclose(c.values, on_disk[c.name], rtol=1e-12, atol=0)


# -- capturing ---------------------------------------------------------------------------------

def test_an_armed_capture_from_sim_is_the_saved_file_in_engineering_units(tmp_path):
    with kymoris.Scope(DEMO, SIM) as scope:
        cap = scope.capture(["Speed", "Torque"], samples=400, sample_time_ms=1.0, trigger="Speed", level=100.0,
                            slope="falling", delay=100, timeout=30)
        acq = str(tmp_path / "run.acq")
        cap.save(acq)
    assert cap.signals == ["Speed", "Torque"]
    assert (cap["Speed"].unit, cap["Torque"].unit) == ("rpm", "Nm")
    assert len(cap.time_ms) == 400 and cap.sample_time_ms == 1.0
    assert cap.time_ms[100] == 0.0 and cap.time_ms[0] == -100.0  # 0 at the trigger
    assert cap.setup["trigger"] == "Speed" and cap.setup["slope"] == "falling"
    check_against_file(cap, acq)
    # The trigger: Speed crosses 100 rpm falling at the delay's sample.
    speed = cap["Speed"].values
    assert speed[99] > 100.0 >= speed[100]
    # The same capture from the files, with and without the definitions.
    for loaded in (kymoris.load(acq), kymoris.load(acq, DEMO)):
        assert loaded.signals == cap.signals
        numpy.testing.assert_array_equal(loaded["Speed"].values, speed)
        numpy.testing.assert_array_equal(loaded.time_ms, cap.time_ms)


def test_a_started_capture_counts_its_time_from_the_first_sample_and_writes_csv(tmp_path):
    with kymoris.Scope(DEMO, SIM) as scope:
        cap = scope.capture("Position", samples=50, rate=3)
    assert cap.time_ms[0] == 0.0 and cap.time_ms[-1] == pytest.approx(49 * cap.sample_time_ms)
    out = tmp_path / "run.csv"
    cap.to_csv(out)
    rows = list(csv.reader(open(out, encoding="utf-8")))
    assert rows[0] == ["time [ms]", "Position [inc]"]
    assert [float(r[1]) for r in rows[1:]] == list(cap["Position"].values)
    cap.to_mat(tmp_path / "run.mat")
    assert open(tmp_path / "run.mat", "rb").read(10) == b"MATLAB 5.0"


@pytest.mark.simulated_drive(drop=0.05)
def test_a_capture_over_a_pseudo_terminal_that_drops_a_reply_in_twenty(simulated_drive, tmp_path):
    assert "#COM:/dev/" in simulated_drive
    with kymoris.Scope(DEMO, simulated_drive) as scope:
        cap = scope.capture(["Speed", "DcBus"], samples=1000, trigger="Speed", level=0.0, delay=10, timeout=30)
        stats = scope.link_stats()
        cap.save(tmp_path / "lossy.acq")
    assert stats["timeouts"] > 0 and stats["repeats"] >= stats["timeouts"]
    check_against_file(cap, str(tmp_path / "lossy.acq"))
    assert cap.time_ms[10] == 0.0


def test_a_link_lost_during_the_update_or_the_read_out_is_a_link_error():
    # Where the update and the read-out lie in the requests, from a clean run.
    with kymoris.simulated_drive() as config:
        with kymoris.Scope(DEMO, config) as scope:
            connected = scope.link_stats()["requests"]
            scope.capture(["Speed"], samples=1000)  # 20 packets, the last requests of the run
            done = scope.link_stats()["requests"]
    for served, reason in [(connected + 5, "is gone"), (done - 5, "Comunication error: .* is gone")]:
        with kymoris.simulated_drive(disconnect_after=served) as config:
            with kymoris.Scope(DEMO, config) as scope:
                with pytest.raises(kymoris.LinkError, match=reason):
                    scope.capture(["Speed"], samples=1000)


def test_a_capture_is_saved_only_until_the_next_one(tmp_path):
    with kymoris.Scope(DEMO, SIM) as scope:
        first = scope.capture(["Speed"], samples=20)
        second = scope.capture(["DcBus"], samples=30)
        with pytest.raises(kymoris.Error, match="replaced by a later capture"):
            first.save(tmp_path / "first.acq")
    second.save(tmp_path / "second.acq")  # after close too
    assert kymoris.load(tmp_path / "second.acq").signals == ["DcBus"]
    assert len(first["Speed"]) == 20  # what it holds stays


# -- parameters ----------------------------------------------------------------------------------

def test_parameters_by_name_in_engineering_units(tmp_path):
    # AccelTime held as raw 250 with scale 0.5 and offset 10 reads 135.
    defs = tmp_path / "scaled.osc"
    text = open(DEMO, encoding="latin-1").read()
    line = next(l for l in text.splitlines() if "\tAccelTime\t" in l)
    fields = line.split("\t")
    fields[7], fields[8] = "0.5", "10"
    defs.write_text(text.replace(line, "\t".join(fields)), encoding="latin-1")
    with kymoris.Scope(defs, "Vexo:0,1000#SIM:%s" % defs) as scope:
        assert scope.read("MaxSpeed") == 3000.0
        assert scope.read("accelTIME") == 135.0
        assert scope.write("AccelTime", 110) == 110.0  # raw 200, read back
        assert scope.read("AccelTime") == 110.0
        assert scope.write("SpeedKp", 0.25) == 0.25
        info = scope.parameter("MaxSpeed")
        assert (info["number"], info["unit"], info["min"], info["max"]) == (1300, "rpm", 0.0, 6000.0)
        assert scope.read("OSC_SAMPLE") > 0  # a system command, raw
        before = scope.link_stats()["requests"]
        for name, value, error in [("MaxSpeed", 6001, ValueError), ("MaxSpeed", float("nan"), ValueError),
                                   ("NoSuchParameter", 1, kymoris.DefinitionsError)]:
            with pytest.raises(error):
                scope.write(name, value)
        with pytest.raises(kymoris.DefinitionsError, match="NoSuchParameter"):
            scope.read("NoSuchParameter")
        assert scope.link_stats()["requests"] == before  # refused before anything was sent
        assert scope.read("MaxSpeed") == 3000.0


def test_a_write_the_drive_answers_with_an_error_is_refused():
    with kymoris.Scope(DEMO, SIM + ",error-ipa=1301") as scope:
        with pytest.raises(kymoris.DriveRefused, match="AccelTime"):
            scope.write("AccelTime", 300)
        with pytest.raises(kymoris.DriveRefused):
            scope.read("AccelTime")
        assert scope.read("MaxSpeed") == 3000.0


# -- failures -------------------------------------------------------------------------------------

def test_a_trigger_that_never_comes_times_out_and_leaves_the_drive_disarmed():
    with kymoris.Scope(DEMO, SIM) as scope:
        with pytest.raises(kymoris.CaptureTimeout, match="waiting for its trigger") as e:
            scope.capture(["Speed"], samples=100, trigger="Speed", level=1e6, timeout=0.5)
        assert isinstance(e.value, TimeoutError)
        assert scope.read("OSC_SCOPE_TRG_ARM") == 0
        assert scope.capture(["Speed"], samples=10).signals == ["Speed"]  # still usable


def test_waiting_releases_the_gil_and_ctrl_c_ends_the_wait_disarmed():
    beats = []
    stop = threading.Event()

    def beat():
        while not stop.is_set():
            beats.append(time.perf_counter())
            time.sleep(0.001)

    with kymoris.Scope(DEMO, SIM) as scope:
        other = threading.Thread(target=beat)
        other.start()
        try:
            start = time.perf_counter()
            with pytest.raises(kymoris.CaptureTimeout):
                scope.capture(["Speed"], samples=100, trigger="Speed", level=1e6, timeout=0.6)
            end = time.perf_counter()
        finally:
            stop.set()
            other.join()
        # The other thread ran all through the wait, not only around it.
        during = [t for t in beats if start + 0.1 < t < end - 0.1]
        assert len(during) > 50, len(during)

        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        start = time.perf_counter()
        with pytest.raises(KeyboardInterrupt):
            scope.capture(["Speed"], samples=100, trigger="Speed", level=1e6, timeout=20)
        assert time.perf_counter() - start < 5
        assert scope.read("OSC_SCOPE_TRG_ARM") == 0
        assert any("interrupted" in m for m in scope.messages)


def test_a_scope_is_used_on_the_thread_that_opened_it():
    with kymoris.Scope(DEMO, SIM) as scope:
        failed = []
        t = threading.Thread(target=lambda: failed.append(pytest.raises(RuntimeError, scope.read, "MaxSpeed")))
        t.start()
        t.join()
        assert failed and "thread that opened it" in str(failed[0].value)
        assert scope.read("MaxSpeed") == 3000.0


@pytest.mark.parametrize("signals, trigger, match", [
    (["Speed", "Nonsense"], None, '"Nonsense" is not a signal'),
    (["DigIn1"], None, '"DigIn1" is not a signal'),  # trigger-only
    (["Speed"], "RunTime", '"RunTime" is not a signal .* that can trigger'),
])
def test_unknown_signals_are_definitions_errors_and_send_nothing(signals, trigger, match):
    with kymoris.Scope(DEMO, SIM) as scope:
        before = scope.link_stats()["requests"]
        with pytest.raises(kymoris.DefinitionsError, match=match):
            scope.capture(signals, samples=10, trigger=trigger)
        assert scope.link_stats()["requests"] == before


@pytest.mark.parametrize("config, reason", [
    ("Vexo:0,200#COM:/dev/kymoris-no-such-port,38400,N,8,1", "/dev/kymoris-no-such-port: No such file"),
    ("Vexo:0,200#TCP:127.0.0.1:1", "127.0.0.1:1"),
    ("Vexo:0,200#SIM:,node=5", "did not answer the version read"),  # nobody answers
])
def test_a_link_that_cannot_be_made_is_a_link_error(config, reason):
    with pytest.raises(kymoris.LinkError, match=reason):
        kymoris.Scope(DEMO, config)


def test_definitions_that_cannot_be_read(tmp_path):
    with pytest.raises(kymoris.DefinitionsError, match="missing.osc"):
        kymoris.Scope(tmp_path / "missing.osc", SIM)
    with pytest.raises(FileNotFoundError):
        kymoris.load(tmp_path / "missing.acq")


@pytest.mark.parametrize("kwargs, error", [
    (dict(signals=[]), ValueError),
    (dict(signals=["A", "B", "C", "D", "E"]), ValueError),
    (dict(signals=["Speed", "Speed"]), ValueError),
    (dict(signals=[1]), TypeError),
    (dict(samples=0), ValueError),
    (dict(samples=1.5), TypeError),
    (dict(samples=True), TypeError),
    (dict(samples=10, duration_ms=5.0), ValueError),
    (dict(rate=1, sample_time_ms=1.0), ValueError),
    (dict(sample_time_ms=-1.0), ValueError),
    (dict(level=10.0), ValueError),  # without a trigger
    (dict(arm=True), ValueError),
    (dict(trigger="Speed", slope="up"), ValueError),
    (dict(trigger="Speed", delay=40000), ValueError),
    (dict(timeout=0), ValueError),
])
def test_arguments_are_checked_before_anything_is_sent(kwargs, error):
    kwargs = dict(kwargs)
    signals = kwargs.pop("signals", ["Speed"])
    with kymoris.Scope(DEMO, SIM) as scope:
        before = scope.link_stats()["requests"]
        with pytest.raises(error):
            scope.capture(signals, **kwargs)
        assert scope.link_stats()["requests"] == before


def test_a_duration_below_one_sample_time_is_refused_by_the_drive_figures():
    with kymoris.Scope(DEMO, SIM) as scope:
        with pytest.raises(ValueError, match="sample"):
            scope.capture(["Speed"], sample_time_ms=1.0, duration_ms=0.5)


def test_the_package_describes_itself():
    assert kymoris.__version__.count(".") == 2
    assert "capture" in kymoris.Scope.__doc__ and "LinkError" in kymoris.Scope.__doc__
    for obj in (kymoris.Scope.capture, kymoris.Scope.read, kymoris.Scope.write, kymoris.load,
                kymoris.simulated_drive, kymoris.Capture, kymoris.Channel, kymoris.LinkError,
                kymoris.CaptureTimeout, kymoris.DriveRefused, kymoris.DefinitionsError):
        assert obj.__doc__, obj
    here = os.path.dirname(kymoris.__file__)
    assert os.path.isfile(os.path.join(here, "py.typed")) and os.path.isfile(os.path.join(here, "__init__.pyi"))
    assert issubclass(kymoris.CaptureTimeout, kymoris.Error) and issubclass(kymoris.CaptureTimeout, TimeoutError)
