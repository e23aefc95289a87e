"""Engineering values out of a capture: CSV read back with csv and pandas, MAT files with
scipy.io.loadmat, each value checked against raw x scale + offset worked out here from the
raw slots that kymoris-info --json lists.

One capture from kymoris-target-sim over a pseudo-terminal, armed with samples before the
trigger, of an int16 signal scaled by a float parameter, a float signal with an offset, an
int32 signal and an int8 signal whose name and unit are Windows-1252 in the definitions.
"""
import csv
import io
import json
import os
import re
import shutil
import struct
import subprocess
import zlib

import numpy as np
import pandas
import pytest
import scipy.io

BIN = os.environ["KYM_BIN_DIR"]
DEMO = os.environ["KYM_DEMO_DEFS"]
SAMPLES = 120
DELAY = 30
NAME_1252 = "K\xfchlk\xf6rper".encode("cp1252")  # Kühlkörper
SIGNALS = [b"Speed", b"Torque", b"Position", NAME_1252]
HEADER = ["time [ms]", "Speed [rpm]", "Torque [Nm]", "Position [inc]", "Kühlkörper [°C]"]
# A float keeps 24 bits: its shortest text reads back within one of its steps.
FLOAT_STEP = 2.0 ** -23


def tool(name):
    return os.path.join(BIN, name)


def run(args, env, ok=True):
    p = subprocess.run([tool(args[0])] + args[1:], env=env, capture_output=True, timeout=60)
    if ok:
        assert p.returncode == 0, p.stderr.decode(errors="replace")
    return p


def write_defs(path, reverse_linear=False):
    text = open(DEMO, "rb").read()
    text = text.replace(b"\tHeatSink\tdegC\t", b"\t" + NAME_1252 + b"\t\xb0C\t")
    if reverse_linear:
        text = text.replace(b"OPT\tTRANFORM\t0", b"OPT\tTRANFORM\t1")
    path.write_bytes(text)
    return str(path)


@pytest.fixture(scope="module")
def capture(tmp_path_factory):
    d = tmp_path_factory.mktemp("export")
    env = dict(os.environ, XDG_CONFIG_HOME=str(d / "config"), LC_ALL="de_DE.UTF-8")
    defs = write_defs(d / "drive.osc")
    sim = subprocess.Popen([tool("kymoris-target-sim"), "--defs", defs, "--pty"], stdout=subprocess.PIPE, text=True)
    try:
        line = sim.stdout.readline().split()
        assert line[:1] == ["ready"], line
        config = "Vexo:0,1000#COM:%s,115200,N,8,1" % line[1]
        run(["kymoris-capture", "--defs", defs, "--config", config, "--signals", b",".join(SIGNALS),
             "--samples", str(SAMPLES), "--arm", "--trigger", "Speed", "--delay", str(DELAY),
             "--save", str(d / "run.acq"), "--chart", str(d / "run.txt"),
             "--csv", str(d / "capture.csv"), "--mat", str(d / "capture.mat")], env)
    finally:
        sim.terminate()
        sim.wait(10)
    listing = run(["kymoris-info", str(d / "run.acq"), "--defs", defs, "--json"], env)
    return {"dir": d, "env": env, "defs": defs, "json": json.loads(listing.stdout)}


def decode(slot, data_type, bit_pos):
    raw = struct.pack("<I", slot)
    if data_type == 1:
        return struct.unpack("<h", raw[:2])[0]
    if data_type == 2:
        return struct.unpack("<i", raw)[0]
    if data_type == 3:
        return struct.unpack("<H", raw[:2])[0]
    if data_type == 4:
        return slot
    if data_type == 6:
        return (slot >> bit_pos) & 1 if 0 <= bit_pos < 16 else 0
    if data_type == 12:
        return struct.unpack("<b", raw[:1])[0]
    if data_type == 13:
        return raw[0]
    return float(np.frombuffer(raw, dtype="<f4")[0])


def expected(listing, reverse_linear=False):
    """Per signal the values and times the export must give, from the raw slots."""
    setup = listing["setup"]
    n = setup["samples"]
    end = setup["trgEndIdx"]
    # The trigger window: after the end index first, then up to it.
    if setup["trgStartIdx"] != setup["trgEndIdx"]:
        first = 0 if end + 1 >= n else end + 1
        order = list(range(first, n)) + (list(range(0, end + 1)) if 0 <= end < n - 1 else [])
    else:
        order = list(range(n))
    times = [(k - setup["trgOffset"]) * setup["samplePeriodMs"] for k in range(len(order))]
    out = []
    for ch in listing["channels"][: len(listing["signals"])]:
        g = ch["scale"] or 1.0
        o = ch["offset"]
        raws = [decode(ch["samples"][i], ch["dataType"], ch["bitPos"]) for i in order]
        out.append([(r - o) / g if reverse_linear else r * g + o for r in raws])
    return out, times


def close(got, want):
    return abs(got - want) <= FLOAT_STEP * abs(want) + 1e-12


def test_json_values_and_times_beside_the_raw_slots(capture):
    listing = capture["json"]
    values, times = expected(listing)
    assert listing["signals"] == ["Speed", "Torque", "Position", "Kühlkörper"]
    for ch, want in zip(listing["channels"], values):
        assert len(ch["samples"]) == SAMPLES
        assert len(ch["values"]) == len(want) == SAMPLES
        assert all(close(g, w) for g, w in zip(ch["values"], want)), ch
        assert ch["timeMs"] == pytest.approx(times, abs=1e-12)
    # Samples from before the trigger come first, at negative times; the trigger is at 0.
    t = listing["channels"][0]["timeMs"]
    assert t[0] < 0 and t[DELAY] == 0 and t[DELAY - 1] < 0 < t[DELAY + 1]
    assert listing["setup"]["trgOffset"] == DELAY
    # A channel decoded in an integer type of 32 bits keeps its digits exactly.
    position = listing["channels"][2]
    assert position["dataType"] == 2 and position["values"] == values[2]


def read_text(path):
    data = open(path, "rb").read()
    assert not data.startswith(b"\xef\xbb\xbf") and b"\r" not in data
    return data.decode("utf-8")


def test_csv_read_with_the_csv_module(capture):
    d, env = capture["dir"], capture["env"]
    run(["kymoris-info", str(d / "run.acq"), "--defs", capture["defs"], "--csv", str(d / "info.csv")], env)
    text = read_text(d / "info.csv")
    rows = list(csv.reader(io.StringIO(text)))
    assert rows[0] == HEADER
    values, times = expected(capture["json"])
    assert len(rows) == SAMPLES + 1
    for k, row in enumerate(rows[1:]):
        assert float(row[0]) == pytest.approx(times[k], abs=1e-12)
        for s, field in enumerate(row[1:]):
            assert close(float(field), values[s][k]), (k, s, field, values[s][k])
    # A float sample's shortest text, not its double's: no 87.10000000000001 or 87.100001.
    assert all(len(f.replace("-", "").replace(".", "")) <= 9 for f in [r[2] for r in rows[1:]])
    # kymoris-capture --csv wrote the same file from the same capture, as did --csv -.
    assert read_text(d / "capture.csv") == text
    out = run(["kymoris-info", str(d / "run.acq"), "--defs", capture["defs"], "--csv", "-"], env)
    assert out.stdout.decode("utf-8") == text


def test_csv_read_with_pandas(capture):
    d = capture["dir"]
    frame = pandas.read_csv(d / "capture.csv")
    assert list(frame.columns) == HEADER
    values, times = expected(capture["json"])
    assert np.allclose(frame["time [ms]"], times, rtol=0, atol=1e-12)
    for s, column in enumerate(HEADER[1:]):
        want = np.array(values[s])
        assert np.all(np.abs(frame[column].to_numpy() - want) <= FLOAT_STEP * np.abs(want) + 1e-12), column
    assert (frame["time [ms]"] < 0).sum() == DELAY


def test_mat_read_with_scipy(capture):
    d = capture["dir"]
    values, times = expected(capture["json"])
    for path in (d / "capture.mat", d / "info.mat"):
        if path.name == "info.mat":
            run(["kymoris-info", str(d / "run.acq"), "--defs", capture["defs"], "--mat", str(path)], capture["env"])
        mat = scipy.io.loadmat(path, squeeze_me=True, struct_as_record=False)
        names = [k for k in mat if not k.startswith("__")]
        assert names == ["Speed", "Torque", "Position", "K_hlk_rper", "setup"]
        for s, var in enumerate(names[:4]):
            sig = mat[var]
            # The MAT file holds the doubles themselves: equal to the last bit.
            assert list(sig.values) == values[s], var
            assert np.allclose(sig.time_ms, times, rtol=0, atol=1e-12)
        assert mat["K_hlk_rper"].name == "Kühlkörper" and mat["K_hlk_rper"].unit == "°C"
        assert mat["Speed"].unit == "rpm"
        setup = mat["setup"]
        assert setup.samples == SAMPLES and setup.trigger_delay == DELAY
        assert setup.trigger_signal == "Speed" and setup.trigger_slope == 1
        assert setup.sample_time_ms == pytest.approx(capture["json"]["setup"]["samplePeriodMs"])
        assert setup.definitions_file == "drive.osc"
        assert len(setup.date) == 20 and setup.date.endswith("Z")


def test_reverse_linear_definitions(capture):
    d, env = capture["dir"], capture["env"]
    defs = write_defs(d / "reverse.osc", reverse_linear=True)
    listing = json.loads(run(["kymoris-info", str(d / "run.acq"), "--defs", defs, "--json"], env).stdout)
    values, _ = expected(listing, reverse_linear=True)
    for ch, want in zip(listing["channels"], values):
        assert all(close(g, w) for g, w in zip(ch["values"], want))


def test_data_and_chart_files_export_too(capture):
    d, env = capture["dir"], capture["env"]
    rows = lambda p: list(csv.reader(io.StringIO(read_text(p))))
    # The data file beside its acquisition file: the same values and times.
    run(["kymoris-info", str(d / "run.osd"), "--csv", str(d / "osd.csv")], env)
    assert rows(d / "osd.csv") == rows(d / "capture.csv")
    # Alone, it has no sample time or trigger: the values stay, and it says so.
    alone = d / "alone"
    alone.mkdir()
    shutil.copy(d / "run.osd", alone / "bare.osd")
    p = run(["kymoris-info", str(alone / "bare.osd"), "--samples", str(SAMPLES), "--csv", str(alone / "bare.csv")], env)
    assert b"no acquisition file names it" in p.stderr
    bare = rows(alone / "bare.csv")
    assert [r[1:] for r in bare] == [r[1:] for r in rows(d / "capture.csv")]
    assert float(bare[1][0]) == 0
    # The chart file: its tracks' names and units, times from 0.1 us ticks to ms.
    run(["kymoris-info", str(d / "run.txt"), "--csv", str(d / "chart.csv")], env)
    chart = rows(d / "chart.csv")
    assert chart[0] == HEADER
    values, times = expected(capture["json"])
    assert len(chart) == SAMPLES + 1
    for k, row in enumerate(chart[1:]):
        assert float(row[0]) == pytest.approx(times[k] - times[0], abs=1e-9)
        for s, field in enumerate(row[1:]):
            assert float(field) == pytest.approx(values[s][k], abs=1e-6)


def test_names_in_the_text_listing_are_utf8(capture):
    d, env = capture["dir"], capture["env"]
    for args in ([str(d / "run.acq"), "--defs", capture["defs"]], [capture["defs"]], [str(d / "run.txt")]):
        out = run(["kymoris-info"] + args, env).stdout
        assert "Kühlkörper".encode("utf-8") in out and NAME_1252 not in out, args


def test_acquisition_without_samples(capture):
    d, env = capture["dir"], capture["env"]
    # The same signals with no samples: each data block is its record and channel fields.
    osd = open(d / "run.osd", "rb").read()
    block = 228 + 4 * SAMPLES
    empty = osd[:280] + b"".join(osd[280 + i * block:280 + i * block + 228] for i in range(4))
    (d / "empty.osd").write_bytes(empty)
    acq = open(d / "run.acq", encoding="latin-1").read()
    acq = acq.replace("SamplesNum=%d" % SAMPLES, "SamplesNum=0").replace("File=run.osd", "File=empty.osd")
    # The acquisition file names the data file it goes with by its size and CRC-32.
    acq = re.sub(r"Check=.*", "Check=%d,%08X" % (len(empty), zlib.crc32(empty)), acq)
    (d / "empty.acq").write_text(acq, encoding="latin-1")
    run(["kymoris-info", str(d / "empty.acq"), "--defs", capture["defs"], "--csv", str(d / "empty.csv"),
         "--mat", str(d / "empty.mat")], env)
    assert read_text(d / "empty.csv") == ",".join(HEADER) + "\n"
    mat = scipy.io.loadmat(d / "empty.mat", squeeze_me=True, struct_as_record=False)
    assert mat["Speed"].values.size == 0 and mat["Speed"].time_ms.size == 0
    assert mat["setup"].samples == 0


@pytest.mark.parametrize("option", ["--csv", "--mat"])
def test_a_failed_write_says_why_and_leaves_no_file(capture, option, tmp_path):
    d, env = capture["dir"], capture["env"]
    (tmp_path / "taken").mkdir()
    keep = tmp_path / "keep.out"
    keep.write_bytes(b"old")
    for target, reason in ((tmp_path / "missing" / "x.out", b"No such file or directory"),
                           (tmp_path / "taken", b"Is a directory")):
        p = run(["kymoris-info", str(d / "run.acq"), "--defs", capture["defs"], option, str(target)], env, ok=False)
        assert p.returncode == 1
        assert str(target).encode() in p.stderr and reason in p.stderr, p.stderr
    assert sorted(os.listdir(tmp_path)) == ["keep.out", "taken"]
    assert os.listdir(tmp_path / "taken") == []
    # A load that fails exports nothing, not a file of zeros.
    (tmp_path / "lost.acq").write_text(open(d / "run.acq", encoding="latin-1").read().replace("run.osd", "gone.osd"),
                                       encoding="latin-1")
    p = run(["kymoris-info", str(tmp_path / "lost.acq"), option, str(keep)], env, ok=False)
    assert p.returncode == 1 and b"nothing exported" in p.stderr
    assert keep.read_bytes() == b"old"


def test_option_errors(capture):
    d, env = capture["dir"], capture["env"]
    for args in (["--json", "--csv", "x.csv"], ["--mat", "-"], ["--csv"]):
        p = run(["kymoris-info", str(d / "run.acq")] + args, env, ok=False)
        assert p.returncode == 2, args


def test_capture_exports_to_stdout_and_says_why_a_file_cannot_be_written(capture, tmp_path):
    env = capture["env"]
    base = ["kymoris-capture", "--defs", capture["defs"], "--config", "Vexo:0,1000#SIM:", "--signals", "Speed",
            "--samples", "20"]
    # Standard output holds the CSV alone; the notes go to standard error.
    p = run(base + ["--save", str(tmp_path / "a.acq"), "--csv", "-"], env)
    rows = list(csv.reader(io.StringIO(p.stdout.decode("utf-8"))))
    assert rows[0] == ["time [ms]", "Speed [rpm]"] and len(rows) == 21
    assert b"saved " in p.stderr and b"saved " not in p.stdout
    # An export that cannot be written: status 1 with the reason, found before the capture.
    bad = tmp_path / "missing" / "b.mat"
    p = run(base + ["--save", str(tmp_path / "b.acq"), "--mat", str(bad)], env, ok=False)
    assert p.returncode == 1
    assert b"cannot write " + str(bad).encode() + b": No such file or directory" in p.stderr, p.stderr
    assert not (tmp_path / "b.acq").exists() and not (tmp_path / "missing").exists()
    # Exports alone, without --save.
    run(base + ["--csv", str(tmp_path / "c.csv"), "--mat", str(tmp_path / "c.mat")], env)
    assert sorted(f.name for f in tmp_path.iterdir() if f.name.startswith("c.")) == ["c.csv", "c.mat"]
    assert run(base + ["--chart", str(tmp_path / "d.txt"), "--csv", "d.csv"], env, ok=False).returncode == 2
