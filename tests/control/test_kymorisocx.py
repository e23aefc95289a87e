"""The oscilloscope control from Python, by ProgID and its dispatch interface only: no modal
box waits for a user under kymoris.scripted_ui(), and a capture from the in-process demo
drive runs to its saved files."""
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
