"""The chart control from Python: created by ProgID, hosted in a window, filled, saved and loaded."""

import array

import kymoris
import pytest

EXAMPLE = (
    b"ZU_OSC\t10\t2\r\n"
    b"time\t...\r\n"
    b"Speed\trpm\r\n"
    b"Torque\tNm\r\n"
    b"0.000000\t1.500000\t0.250000\r\n"
    b"10.000000\t1.600000\t0.300000\r\n"
)


def test_hosted_chart_fills_saves_and_loads(tmp_path):
    chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    with pytest.raises(kymoris.Error):
        chart.Tracks  # the collection comes with the window
    with kymoris.host(chart, 600, 400):
        kymoris.pump(20)
        assert (chart.GraphHDim, chart.GraphVDim) == (540, 275)
        chart.AddTrack("Speed")
        chart.AddTrack("Torque")
        assert chart.TracksNo == 2

        speed = chart.Track("Speed")
        speed.Um = "rpm"
        speed.AddSamplesV([1.5, 1.6], [0.0, 10.0])
        torque = chart.Track(1)
        torque.Um = "Nm"
        torque.AddSamplesV(0.25, 0)
        torque.AddSamplesV(0.3, 10)
        assert (speed.SamplesNum, torque.SamplesNum) == (2, 2)
        assert speed.SampleFromTime(6.0) == 1.6

        path = tmp_path / "chart.txt"
        chart.Save(str(path))
        assert path.read_bytes() == EXAMPLE

        chart.RemoveAllTracks()
        chart.Load(str(path))
        tracks = chart.Tracks
        assert tracks.Count == 2
        assert tracks.Item(2).Name == "Torque"
        assert tracks.Item(1).Um == "..."
        assert chart.ViewRange == chart.GraphRange == 10.0
        with pytest.raises(kymoris.Error) as e:
            tracks.Item(0)
        assert e.value.hresult == 0x80070057


def test_only_the_control_is_creatable():
    with pytest.raises(kymoris.Error) as e:
        kymoris.Dispatch("ZuGraph3.Track3")
    assert e.value.hresult == 0x80040154


def test_sample_buffers_pass_by_reference_in_place():
    chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    with kymoris.host(chart, 600, 400):
        chart.AddTrack("Speed")
        speed = chart.Track(0)
        values, times = array.array("d", [1.0, 2.0, 3.0]), array.array("d", [0.0, 1.0, 2.0])
        assert speed.AddSamples(3, values, times) == (values, times)
        data, time = array.array("d", [0.0] * 2), array.array("d", [0.0] * 2)
        got = speed.GetSamples(2, 1, data, time)
        assert got[0] is data and got[1] is time
        assert (list(data), list(time)) == ([2.0, 3.0], [1.0, 2.0])
        # A list comes back as a new list of the values.
        assert speed.GetSamples(1, 0, [9.0], [9.0]) == ([1.0], [0.0])
