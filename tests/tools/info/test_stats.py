"""kymoris-info --stats on a chart file of known tracks, against numpy.

The tracks: a 50 Hz sine, a 100 Hz square, a ramp, a constant, a track with a single
sample (gaps elsewhere) and a 50 Hz sine with a gap; 2000 samples 0.1 ms apart, stored in
the oscilloscope's 0.1 us. Figures are checked over the whole view and between cursors.
"""
import json
import os
import subprocess

import numpy as np
import pytest

INFO = os.environ["KYM_INFO_BIN"]
GAP = float(np.finfo(np.float32).max)
N = 2000
DT_MS = 0.1
TIME_MS = np.arange(N) * DT_MS


def tracks():
    sine = 2.0 + 3.0 * np.sin(2 * np.pi * 50 * TIME_MS / 1000)
    square = np.where((np.arange(N) % 100) < 50, -1.5, 2.5)
    ramp = 0.25 * np.arange(N)
    constant = np.full(N, -7.25)
    single = np.full(N, GAP)
    single[1234] = 42.0
    gappy = sine.copy()
    gappy[500:560] = GAP
    return [
        ("Sine", "V", sine, 50.0),
        ("Square", "A", square, 100.0),
        ("Ramp", "rpm", ramp, None),
        ("Constant", "Nm", constant, None),
        ("Single", "bar", single, None),
        ("Gappy", "V", gappy, 50.0),
    ]


@pytest.fixture(scope="module")
def chart(tmp_path_factory):
    path = tmp_path_factory.mktemp("stats") / "tracks.txt"
    ts = tracks()
    lines = [f"ZU_OSC\t10\t{len(ts)}", "time\t..."] + [f"{name}\t{unit}" for name, unit, _, _ in ts]
    for i in range(N):
        units = int(round(TIME_MS[i] * 10000))
        lines.append("\t".join([f"{units:f}"] + [f"{v[i]:f}" for _, _, v, _ in ts]))
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode())
    return str(path)


def stats(chart, *args):
    out = subprocess.run([INFO, chart, "--stats", "--json", *args], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def expected(values, times, start, end):
    # The chart file keeps six decimals: the figures are of the values as stored.
    values = np.round(values, 6)
    keep = (times >= start) & (times <= end) & (values != GAP)
    v = values[keep]
    if v.size == 0:
        return None
    return {
        "samples": int(v.size),
        "min": v.min(),
        "max": v.max(),
        "mean": v.mean(),
        "rms": np.sqrt(np.mean(v * v)),
        "peakToPeak": v.max() - v.min(),
        "atFrom": v[0],
        "atTo": v[-1],
        "delta": v[-1] - v[0],
    }


@pytest.mark.parametrize("start,end", [(None, None), (12.5, 87.45), (50.05, 50.05), (150.0, 10.0)])
def test_figures_match_numpy(chart, start, end):
    args = []
    if start is not None:
        args = ["--from", str(start), "--to", str(end)]
    got = stats(chart, *args)
    lo, hi = (0.0, (N - 1) * DT_MS) if start is None else (min(start, end), max(start, end))
    assert got["from"] == pytest.approx(lo) and got["to"] == pytest.approx(hi)
    assert [t["name"] for t in got["tracks"]] == [t[0] for t in tracks()]
    for (name, unit, values, freq), track in zip(tracks(), got["tracks"]):
        assert track["unit"] == unit
        want = expected(values, TIME_MS, lo - 1e-9, hi + 1e-9)
        if want is None:
            assert track["samples"] == 0, name
            assert all(track[k] is None for k in ("min", "max", "mean", "rms", "atFrom", "frequency")), name
            continue
        for key, value in want.items():
            assert track[key] == pytest.approx(value, rel=1e-9, abs=1e-9), (name, key)
        periods = (hi - lo) / 1000 * freq if freq else 0
        if freq and periods >= 3 and name != "Gappy":
            assert track["frequency"] == pytest.approx(freq, rel=1e-6), name
        elif periods < 2:
            assert track["frequency"] is None, name


def test_gap_and_too_few_periods(chart):
    got = {t["name"]: t for t in stats(chart)["tracks"]}
    # The gap cuts one run in two; both halves still hold whole periods of 20 ms.
    assert got["Gappy"]["frequency"] == pytest.approx(50.0, rel=1e-6)
    assert got["Gappy"]["samples"] == N - 60
    assert got["Single"]["samples"] == 1 and got["Single"]["atFrom"] == got["Single"]["atTo"] == 42.0
    assert got["Single"]["delta"] == 0 and got["Single"]["frequency"] is None
    assert got["Constant"]["peakToPeak"] == 0 and got["Constant"]["frequency"] is None
    assert got["Ramp"]["frequency"] is None
    # 30 ms of the 50 Hz sine is one and a half periods: no frequency.
    short = {t["name"]: t for t in stats(chart, "--from", "0", "--to", "30")["tracks"]}
    assert short["Sine"]["frequency"] is None
    assert short["Square"]["frequency"] == pytest.approx(100.0, rel=1e-6)


def test_text_output_and_bad_ranges(chart):
    out = subprocess.run([INFO, chart, "--stats", "--from", "10", "--to", "20"], capture_output=True, text=True)
    assert out.returncode == 0
    assert out.stdout.splitlines()[0].endswith("6 tracks, from 10 ms to 20 ms")
    assert "Square [A]: samples=101  min=-1.5 A  max=2.5 A" in out.stdout
    for args, message in [(["--from", "abc"], "expected a time in ms"), (["--to"], "needs a time in ms")]:
        bad = subprocess.run([INFO, chart, "--stats", *args], capture_output=True, text=True)
        assert bad.returncode == 2 and message in bad.stderr and bad.stdout == ""
    alone = subprocess.run([INFO, chart, "--from", "1"], capture_output=True, text=True)
    assert alone.returncode == 2 and "--from and --to go with --stats" in alone.stderr
