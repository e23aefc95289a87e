"""The oscilloscope control from Python, by ProgID and its dispatch interface only: no modal
box waits for a user under kymoris.scripted_ui(), and a capture from the in-process demo
drive runs to its saved files."""
import csv
import os
import shutil

import numpy as np
import pandas
import pytest

import kymoris

PROGID = "KYMORISOCX.KymorisOCXCtrl.1"
DEMO = os.environ["KYM_EXAMPLE_OSC"]


@pytest.fixture
def scope(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.setenv("HOME", str(tmp_path))
    for v in ("APPDATA", "HOMEDRIVE", "HOMEPATH"):
        monkeypatch.delenv(v, raising=False)
    defs = tmp_path / "drive.osc"
    shutil.copy(DEMO, defs)
    profile = tmp_path / "config" / "kymoris"
    profile.mkdir(parents=True)
    (profile / "KymorisOCX.ini").write_text("[Settings]\nDevConfString=Vexo:0,1000#SIM:%s\n" % defs)
    shown = kymoris.scripted_ui()
    shown.clear()
    ctl = kymoris.Dispatch(PROGID)
    with kymoris.host(ctl, 800, 480) as window:
        yield ctl, window, shown, str(defs), tmp_path


def test_no_box_or_dialog_waits(scope):
    ctl, window, shown, defs, tmp = scope
    assert ctl.OpenDefFile("", 0) is True  # the file dialog is cancelled: nothing opened
    assert ctl.DefinitionsFile == ""
    kymoris.queue_ui_answer(defs)
    assert ctl.OpenDefFile("", 0) is True
    assert ctl.DefinitionsFile == defs
    assert ctl.SaveAcquisition(str(tmp / "drive.osc" / "x.acq")) is False
    assert len(shown) == 1
    title, text = shown[0]
    assert defs in text and title
    kymoris.queue_ui_answer(7)  # "No" to losing the acquisitions
    assert ctl.OpenDefFile(defs, 0) is False
    assert ctl.AcquisitionsNum == 1
    assert "Continue anyway" in shown[-1][1]
    # The log is a sequence: slices, index, iteration.
    assert shown[-1:] == [shown[1]] and shown[::-1] == [shown[1], shown[0]] and shown[5:] == []
    assert list(shown) == shown[:] and shown.index(shown[1]) == 1 and shown[0] in shown


def test_capture_through_the_dispatch_interface(scope):
    ctl, window, shown, defs, tmp = scope
    assert ctl.OpenDefFile(defs, 1)
    assert ctl.ConnectDev(1, "")
    for name in ("Speed", "Position", "Torque"):
        assert ctl.AddSignal(name)
    ctl.SamplesNum = 100
    ctl.CurrentAcquisition = ctl.CurrentAcquisition  # shows the tracks of the new signal set
    assert ctl.StartAcquisition()
    assert kymoris.wait_until(lambda: ctl.AcqRunning, 10)
    assert kymoris.wait_until(lambda: not ctl.AcqRunning, 20)
    kymoris.pump(50)
    assert ctl.IndicatorState == 2
    out = tmp / "run.acq"
    assert ctl.SaveAcquisition(str(out))
    assert out.exists() and (tmp / "run.osd").exists() and (tmp / "run.txt").exists()
    chart = (tmp / "run.txt").read_text(errors="replace")
    for name in ("Speed", "Position", "Torque"):
        assert name in chart
    assert shown == [] or all("error" not in t.lower() for _, t in shown)

    # The same capture in engineering units through the control's export member, read with
    # pandas: the chart file's values (six decimals of the double) and times (0.1 us ticks),
    # column by column; the CSV has each value at its sample's precision (a float's for these).
    assert ctl.ExportCsv(str(tmp / "run.csv"))
    frame = pandas.read_csv(tmp / "run.csv")
    assert list(frame.columns) == ["time [ms]", "Speed [rpm]", "Position [inc]", "Torque [Nm]"]
    rows = [line.split("\t") for line in chart.splitlines()[5:]]
    assert len(frame) == len(rows) == 100
    assert np.allclose(frame["time [ms]"], [float(r[0]) / 10000 for r in rows], rtol=0, atol=1e-9)
    for k, column in enumerate(frame.columns[1:], start=1):
        assert np.allclose(frame[column], [float(r[k]) for r in rows], rtol=2.0 ** -23, atol=1e-6), column
    assert ctl.ExportMat(str(tmp / "run.mat")) and (tmp / "run.mat").exists()


def _frequency(t, v, mean, band):
    """Periods per ms from crossings of the mean with hysteresis, counted independently:
    a crossing is where the line between the samples around the mean meets it, confirmed
    once the series leaves the band on the far side; both directions' periods together."""
    low, high = mean - band / 2, mean + band / 2
    periods = duration = 0.0
    for rising in (True, False):
        w = v if rising else -v
        lo, hi, lvl = (low, high, mean) if rising else (-high, -low, -mean)
        crossings, candidate, below = [], None, False
        for k in range(len(w)):
            if k and w[k - 1] < lvl <= w[k]:
                candidate = t[k - 1] + (lvl - w[k - 1]) / (w[k] - w[k - 1]) * (t[k] - t[k - 1])
            if w[k] < lo:
                below, candidate = True, None
            elif w[k] > hi:
                if below and candidate is not None:
                    crossings.append(candidate)
                below, candidate = False, None
        if len(crossings) >= 2:
            periods += len(crossings) - 1
            duration += crossings[-1] - crossings[0]
    return periods / duration if duration > 0 else None


def _check_figures(rows, frame):
    """Each row of the measurements file against numpy over the data CSV's samples between
    its from and to (both included)."""
    for row in rows:
        column = "%s [%s]" % (row["name"], row["unit"])
        t = frame["time [ms]"].to_numpy()
        inside = (t >= float(row["from [ms]"]) - 1e-7) & (t <= float(row["to [ms]"]) + 1e-7)
        v, ts = frame[column].to_numpy()[inside], t[inside]
        assert int(row["samples"]) == len(v) > 0, column
        scale = max(1.0, float(np.max(np.abs(v))))
        expected = {"min": v.min(), "max": v.max(), "mean": v.mean(), "rms": np.sqrt(np.mean(v * v)),
                    "peakToPeak": np.ptp(v), "atFrom": v[0], "atTo": v[-1], "delta": v[-1] - v[0]}
        for key, want in expected.items():
            # The chart holds the doubles of the float samples the CSV writes shortest.
            assert np.isclose(float(row[key]), want, rtol=1e-6, atol=1e-6 * scale), (column, key, row[key], want)
        hz = _frequency(ts, v, v.mean(), 0.1 * np.ptp(v)) if np.ptp(v) > 0 else None
        if hz is None:
            assert row["frequency [Hz]"] == "", column
        else:
            assert np.isclose(float(row["frequency [Hz]"]), hz * 1000.0, rtol=1e-5), column


def test_measurements_are_exported_with_the_data(scope):
    ctl, window, shown, defs, tmp = scope
    assert ctl.OpenDefFile(defs, 1)
    assert ctl.ExportMeasurements(str(tmp / "none.csv")) is False  # no track yet
    assert ctl.ConnectDev(1, "")
    for name in ("Speed", "Position", "Torque"):
        assert ctl.AddSignal(name)
    ctl.SamplesNum = 100
    ctl.CurrentAcquisition = ctl.CurrentAcquisition
    assert ctl.StartAcquisition()
    assert kymoris.wait_until(lambda: ctl.AcqRunning, 10)
    assert kymoris.wait_until(lambda: not ctl.AcqRunning, 20)
    kymoris.pump(50)
    assert ctl.ExportCsv(str(tmp / "run.csv"))
    frame = pandas.read_csv(tmp / "run.csv")

    def exported(name):
        assert ctl.ExportMeasurements(str(tmp / name))
        raw = (tmp / name).read_bytes()
        assert b"\r" not in raw
        with open(tmp / name, newline="", encoding="utf-8") as f:
            reader = csv.DictReader(f)
            assert reader.fieldnames == ["name", "unit", "samples", "from [ms]", "to [ms]", "min", "max", "mean",
                                         "rms", "peakToPeak", "atFrom", "atTo", "delta", "frequency [Hz]"]
            return list(reader)

    # Cursors off: the whole view, which shows the whole capture.
    view = exported("view.csv")
    assert [r["name"] for r in view] == ["Speed", "Position", "Torque"]
    assert [int(r["samples"]) for r in view] == [100] * 3
    _check_figures(view, frame)
    assert view[0]["frequency [Hz]"] != "" and view[1]["frequency [Hz]"] == ""  # Position stands still

    # The cursors shown and moved in from both ends: the blue marker at the graph's left
    # edge, the red one at its right (the graph starts 100 pixels in, under the toolbar).
    ctl.ViewMeasBars()
    kymoris.pump(50)
    window.drag(100, 30, 300, 30)
    window.drag(769, 30, 600, 30)
    kymoris.pump(50)
    cursors = exported("cursors.csv")
    assert float(view[0]["from [ms]"]) < float(cursors[0]["from [ms]"]) < float(cursors[0]["to [ms]"])
    assert float(cursors[0]["to [ms]"]) < float(view[0]["to [ms]"])
    assert 0 < int(cursors[0]["samples"]) < 100
    _check_figures(cursors, frame)

    before = len(shown)
    assert ctl.ExportMeasurements(str(tmp / "no-such-folder" / "m.csv")) is False
    assert len(shown) == before + 1 and "no-such-folder" in shown[-1][1]
    assert ctl.ExportMeasurements("") is False
