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


class Recorder:
    """Keeps every chart event as (name, args)."""

    def __init__(self):
        self.events = []

    def __call__(self, name, *args):
        self.events.append((name, args))

    def names(self):
        return [n for n, _ in self.events]

    def take(self):
        events, self.events = self.events, []
        return events


def four_tracks(chart):
    for k in range(4):
        chart.AddTrack("T%d" % (k + 1))
        chart.Track(k).AddSamplesV([float(i) for i in range(11)], [10.0 * i for i in range(11)])
    chart.ViewRange = 100.0


def test_mouse_keyboard_and_drops_reach_python_sinks():
    # 600 x 400: graph (30, 10, 570, 285), the blue marker at (30, 5), the horizontal one at
    # (579, 284); the list covers y 320 to 400, its second row around y = 360.
    chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    seen = Recorder()
    with kymoris.connect(chart, seen), kymoris.host(chart, 600, 400) as window:
        kymoris.pump(20)
        four_tracks(chart)
        kymoris.pump(20)

        window.drag(30, 5, 200, 5)
        assert seen.take() == [("MoveMeasureValueBar", (1, 0.0))]
        # Blue at x = 200 reads 100 - 370 * 100 / 540, snapped to 30; red stays at 100.
        assert chart.TimeDiff == 70.0

        window.drag(579, 284, 579, 147)  # the horizontal cursor
        events = seen.take()
        assert [name for name, _ in events] == ["MoveMeasureHorzBar"] * 4
        assert [args[0] for _, args in events] == ["T4", "T3", "T2", "T1"]

        window.drag(100, 100, 700, 50)
        assert seen.take() == [("RectSelection", (70, 40, 540, 90))]

        window.click(50, 60, button="right")
        assert seen.names() == ["RButtonUp", "GraphContextMenu"]
        assert seen.take()[0] == ("RButtonUp", (50, 60))

        assert window.drop_text(200, 100, "Speed")
        assert seen.take() == [("DropText", ("Speed",))]
        chart.MaxTracksNum = 4
        assert not window.drop_text(200, 100, "Torque")
        assert seen.take() == []

        # The list: a click on the second row selects its track; Delete is only reported.
        window.click(60, 360)
        (name, (track,)), = seen.take()
        assert name == "TrackListSelection" and track == chart.Track(1)
        assert chart.SelectedTrack == chart.Track(1)
        window.key(60, 360, "Delete")
        assert seen.take() == [("KeyDown", (46,))]
        assert chart.TracksNo == 4
        chart.RemoveSelectedTracks()
        assert [chart.Track(k).Name for k in range(chart.TracksNo)] == ["T1", "T3", "T4"]


def test_failures_say_why(tmp_path):
    chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    with pytest.raises(kymoris.Error) as e:
        chart.AddTrack("Speed")
    assert e.value.hresult == 0x80004005
    assert "no window yet" in str(e.value)

    newer = tmp_path / "newer.txt"
    newer.write_bytes(b"ZU_OSC\t12\t1\r\ntime\t...\r\nA\tV\r\n0\t1\r\n")
    with kymoris.host(chart, 300, 200):
        kymoris.pump(10)
        chart.AddTrack("Speed")
        with pytest.raises(kymoris.Error) as e:
            chart.Load(str(newer))
        assert e.value.hresult == 0x80004005
        assert "version 12 is not supported" in e.value.detail
        with pytest.raises(kymoris.Error) as e:
            chart.Save(str(tmp_path / "no" / "such" / "folder.txt"))
        assert "cannot create" in e.value.detail
        with pytest.raises(kymoris.Error) as e:
            chart.RemoveTrack(3)
        assert "out of range" in e.value.detail
        with pytest.raises(kymoris.Error) as e:
            chart.Tracks.Item(0)
        assert e.value.hresult == 0x80070057 and "counted from 1" in e.value.detail
        with pytest.raises(kymoris.Error) as e:
            chart.Track(0).AddSamplesV(["1.5", "x"], [0.0, 1.0])  # not an array of reals
        assert "arrays of 8-byte reals" in e.value.detail
        # A call that succeeds after a failure carries no stale reason.
        assert chart.TracksNo == 1


def test_host_saves_and_loads_the_charts_extent():
    chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    with kymoris.host(chart, 420, 260) as window:
        kymoris.pump(10)
        state = window.save_state()
        assert state[:4] == b"KYPV"
        assert b"_cx" in state and b"_cy" in state
        assert (420).to_bytes(4, "little") in state and (260).to_bytes(4, "little") in state
    other = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    with kymoris.host(other, 100, 100) as window:
        window.load_state(state)  # taken; the container keeps the window's size
        with pytest.raises(kymoris.Error) as e:
            window.load_state(b"KYPV" + bytes(8) + b"junk")
        assert e.value.member == "load_state"


def test_grab_hands_over_the_frame_unencoded(tmp_path):
    chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    with kymoris.host(chart, 300, 200) as window:
        chart.BackColor = 0x0000FF  # red, as 0x00BBGGRR
        chart.AddTrack("Speed")
        chart.Track(0).Color = 0x00FF00
        chart.Track(0).AddSamplesV([0.0, 1.0, 0.0, 1.0], [0.0, 10.0, 20.0, 30.0])
        chart.ViewRange = 30
        kymoris.pump(20)
        frame = window.grab()
        assert frame.shape == (200, 300, 4) and frame.dtype.name == "uint8"
        assert list(frame[2, 2]) == [255, 0, 0, 255]  # the background in the top margin
        # The curve is in the graph, in its colour.
        graph = frame[10:10 + chart.GraphVDim, 30:30 + chart.GraphHDim]
        assert ((graph[:, :, 0] == 0) & (graph[:, :, 1] == 255) & (graph[:, :, 2] == 0)).sum() > 50
        chart.BackColor = 0xFF0000
        kymoris.pump(20)
        assert list(window.grab()[2, 2]) == [0, 0, 255, 255]
        window.screenshot(tmp_path / "shot.png")  # still there beside it
        assert (tmp_path / "shot.png").read_bytes()[:4] == b"\x89PNG"
