"""docs/chart-control.md against the built chart: its Python example runs, and its member
tables list exactly the DISPIDs, names and kinds the control, its tracks, its collection
and its events have."""

import pathlib
import re

import kymoris
import pytest

DOC = pathlib.Path(__file__).resolve().parents[2] / "docs" / "chart-control.md"
ROW = re.compile(r"^\| (0x[0-9A-Fa-f]+|−?-?\d+) \| `(\w+)(?:\([^`]*\))?`( get/put| get| put)? \|")


def sections():
    """{heading: [(dispid, name, kinds)]} for every table row that starts with a DISPID."""
    out, heading = {}, None
    for line in DOC.read_text(encoding="utf-8").splitlines():
        if line.startswith("#"):
            heading = line.lstrip("#").strip()
            continue
        m = ROW.match(line)
        if m and heading:
            dispid = int(m.group(1).replace("−", "-"), 0)
            suffix = (m.group(3) or "").strip()
            kinds = {"get/put": {"get", "put"}, "get": {"get"}, "put": {"put"}}.get(suffix, {"method"})
            out.setdefault(heading, []).append((dispid, m.group(2), kinds))
    return out


def documented(heading):
    rows = sections().get(heading)
    assert rows, "no table under %r" % heading
    return rows


def members_of(obj):
    return {(m.dispid, m.name, frozenset(m.kinds)) for m in obj._members.values()}


def check(obj, heading, extra=()):
    doc = {(d, n, frozenset(k)) for d, n, k in documented(heading)}
    actual = members_of(obj)
    # Members documented in another section of the page (added by later features).
    actual -= {m for m in actual if m[1] in extra}
    assert doc == actual


def test_member_tables_match_the_control():
    chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    later = set()
    for heading, rows in sections().items():
        if heading not in ("Properties and methods of IZuGraphCtl3", "Tracks: ITrack3",
                           "The track collection: ITrackCollection3", "Events of _IZuGraphCtl3Events"):
            later |= {name for _, name, _ in rows}
    check(chart, "Properties and methods of IZuGraphCtl3", extra=later)
    with kymoris.host(chart, 300, 200):
        kymoris.pump(10)
        chart.AddTrack("A")
        check(chart.Track(0), "Tracks: ITrack3")
        check(chart.Tracks, "The track collection: ITrackCollection3")
        events = documented("Events of _IZuGraphCtl3Events")
        assert [d for d, _, _ in events] == list(range(2, 15))
        with kymoris.connect(chart, lambda *a: None) as c:
            assert [n for _, n, _ in events] == c.events


def test_python_example_runs(capsys):
    blocks = re.findall(r"```python\n(.*?)```", DOC.read_text(encoding="utf-8"), re.S)
    assert blocks
    for code in blocks:
        exec(compile(code, str(DOC), "exec"), {})
    out = capsys.readouterr().out
    assert "time per division 19.9" in out
    assert "cannot open /nonexistent/chart.txt" in out
