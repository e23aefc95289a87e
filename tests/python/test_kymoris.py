import array
import os
import time
import shutil

import pytest

import kymoris

PROGID = "Kymoris.TestObject.1"
CLSID = "{A3C1F0E2-5B7D-4E61-9C2A-7F3B1D0E4A51}"

REGDB_E_CLASSNOTREG = 0x80040154
CLASS_E_CLASSNOTAVAILABLE = 0x80040111
DISP_E_MEMBERNOTFOUND = 0x80020003
DISP_E_TYPEMISMATCH = 0x80020005
DISP_E_OVERFLOW = 0x8002000A
DISP_E_BADPARAMCOUNT = 0x8002000E
E_INVALIDARG = 0x80070057
E_ACCESSDENIED = 0x80070005


@pytest.fixture
def obj():
    return kymoris.Dispatch(PROGID)


@pytest.mark.parametrize("name", [PROGID, "Kymoris.TestObject", "KYMORIS.TESTOBJECT.1", CLSID])
def test_created_by_progid_or_clsid(name):
    o = kymoris.Dispatch(name)
    assert o.ItemCount == 8


@pytest.mark.parametrize(
    "name, hresult, text",
    [
        ("Nobody.Registered", REGDB_E_CLASSNOTREG, "Class not registered."),
        ("{00000000-0000-0000-0000-0000000000BB}", REGDB_E_CLASSNOTREG, "Class not registered."),
        ("Kymoris.TestNoFactory.1", CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class."),
    ],
)
def test_creation_failures_carry_hresult_and_text(name, hresult, text):
    with pytest.raises(kymoris.Error) as e:
        kymoris.Dispatch(name)
    assert e.value.hresult == hresult
    assert e.value.text == text
    assert "0x%08X" % hresult in str(e.value)


def test_a_module_others_may_write_is_refused_with_its_path(tmp_path, monkeypatch):
    section = "[CLSID\\%s\\InprocServer32]" % CLSID
    with open(os.environ["KYMORIS_REGISTRY"]) as f:
        module = f.read().split(section, 1)[1].split("@=", 1)[1].split("\n", 1)[0]
    copy = tmp_path / "libcopy.so"
    shutil.copy(module, copy)
    os.chmod(copy, 0o775)
    registry = tmp_path / "registry.ini"
    registry.write_text("%s\n@=%s\n" % (section, copy))
    os.chmod(registry, 0o600)
    monkeypatch.setenv("KYMORIS_REGISTRY", str(registry))
    with pytest.raises(kymoris.Error) as e:
        kymoris.Dispatch(CLSID)
    assert e.value.hresult == E_ACCESSDENIED
    assert "%s: others may write it" % copy in str(e.value)


@pytest.mark.parametrize(
    "prop, value, expected",
    [
        ("Count", 7, 7),
        ("Count", "  12 ", 12),
        ("Count", 2.5, 2),
        ("Count", True, -1),
        ("Ratio", 3, 3.0),
        ("Ratio", "0.1", 0.1),
        ("Enabled", 0, False),
        ("Enabled", "True", True),
        ("Name", "\u00b5s \u20ac", "\u00b5s \u20ac"),
        ("Name", b"\xb5s", "\u00b5s"),
        ("Name", 1.5, "1.5"),
        ("Name", None, ""),
    ],
)
def test_property_put_coerces_and_get_reads_back(obj, prop, value, expected):
    setattr(obj, prop, value)
    got = getattr(obj, prop)
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize(
    "prop, value, hresult",
    [
        ("Count", "abc", DISP_E_TYPEMISMATCH),
        ("Count", 2**40, DISP_E_OVERFLOW),
        ("Count", 10**400, DISP_E_OVERFLOW),
        ("ItemCount", 3, DISP_E_MEMBERNOTFOUND),
    ],
)
def test_property_put_failures(obj, prop, value, hresult):
    with pytest.raises(kymoris.Error) as e:
        setattr(obj, prop, value)
    assert e.value.hresult == hresult


def test_methods_results_and_out_values(obj):
    assert obj.Add(1.5, "2") == 3.5
    assert obj.Divide(17, 5) == (3, 2)
    assert obj.Sum([1, 2, 3.5]) == 6.5
    assert obj.Sum((1, True)) == 0.0  # True travels as -1


@pytest.mark.parametrize(
    "value, described",
    [
        (None, "VT_EMPTY"),
        (True, "VT_BOOL -1"),
        (5, "VT_I4 5"),
        (2**31, "VT_UI4 2147483648"),
        (2.5, "VT_R8 2.5"),
        ("x", "VT_BSTR x"),
        ([1.0, 2], "VT_ARRAY|VT_R8"),
        ([1, "a"], "VT_ARRAY|VT_VARIANT"),
    ],
)
def test_python_values_become_variants(obj, value, described):
    assert obj.Describe(value) == described


def test_call_failures(obj):
    with pytest.raises(kymoris.Error) as e:
        obj.Add("abc", 1)
    assert (e.value.hresult, e.value.argerr) == (DISP_E_TYPEMISMATCH, 0)
    with pytest.raises(kymoris.Error) as e:
        obj.Add(1, 70000)
    assert (e.value.hresult, e.value.argerr) == (DISP_E_OVERFLOW, 1)
    with pytest.raises(kymoris.Error) as e:
        obj.Add(1)
    assert e.value.hresult == DISP_E_BADPARAMCOUNT
    with pytest.raises(kymoris.Error) as e:
        obj.Fail(-2147467259)  # E_FAIL, returned by the member itself
    assert e.value.hresult == 0x80004005 and e.value.text == "Unspecified error." and e.value.member == "Fail"
    with pytest.raises(AttributeError):
        obj.NoSuchMember


def test_unknown_dispid_is_refused(obj):
    hr, result, outs, argerr, why = obj._obj.invoke(99, kymoris._METHOD | kymoris._GET, [])
    assert hr & 0xFFFFFFFF == DISP_E_MEMBERNOTFOUND and why is None


def test_indexed_property(obj):
    obj.Item[2] = 4.5
    obj.Item.set(3, "1.25")
    assert obj.Item(2) == 4.5
    assert obj.Item[3] == 1.25
    obj.Item[0] = -2
    assert obj.Span == (4.5, -2.0)  # a get with an out value reads at once: result, then the out value
    with pytest.raises(kymoris.Error) as e:
        obj.Item(99)
    assert e.value.hresult == E_INVALIDARG


def test_write_only_property(obj):
    obj.Preset = 6
    assert obj.Count == 6
    with pytest.raises(kymoris.Error) as e:
        obj.Preset
    assert e.value.hresult == DISP_E_MEMBERNOTFOUND


def test_dispatch_values_and_references(obj):
    obj.Count = 4
    child = obj.CreateChild()
    assert isinstance(child, kymoris.Dispatch)
    assert child.Count == 5
    obj.Peer = child
    assert obj.Peer == child
    assert obj.Peer != obj
    assert obj.Describe(child) == "VT_DISPATCH"


def test_arrays_round_trip(obj):
    obj.Values = [0.5, -1e300, 3.0]
    assert obj.Values == [0.5, -1e300, 3.0]
    obj.Values = [1.5, 2, "a", None]  # reals first, then what makes it an array of variants
    assert obj.Values == [1.5, 2, "a", None]
    obj.Values = ["a", 1, None]
    assert obj.Values == ["a", 1, None]
    with pytest.raises(kymoris.Error) as e:
        obj.Sum(5)
    assert e.value.hresult == DISP_E_TYPEMISMATCH


def _buffers():
    cases = [
        ("array d", array.array("d", [0.5, -2.0, 1e300]), [0.5, -2.0, 1e300]),
        ("array i", array.array("i", [1, -7, 2**31 - 1]), [1.0, -7.0, 2147483647.0]),
        ("array f", array.array("f", [0.25]), [0.25]),
        ("array Q", array.array("Q", [2**40]), [float(2**40)]),
        ("empty", array.array("d"), []),
        ("memoryview strided", memoryview(array.array("d", [1, 2, 3, 4, 5]))[::2], [1.0, 3.0, 5.0]),
        ("bytearray", bytearray(b"\x01\xff"), [1.0, 255.0]),
        ("range", range(3), [0.0, 1.0, 2.0]),
        ("tuple", (4, 5.5), [4.0, 5.5]),
    ]
    try:
        import numpy
    except ImportError:
        return cases
    return cases + [
        ("numpy f8", numpy.linspace(0, 1, 5), [0.0, 0.25, 0.5, 0.75, 1.0]),
        ("numpy i2 reversed", numpy.array([1, 2, 3], dtype=numpy.int16)[::-1], [3.0, 2.0, 1.0]),
        ("numpy big-endian", numpy.array([1.5], dtype=">f8"), None),
        ("numpy 2-d", numpy.zeros((2, 2)), None),
    ]


@pytest.mark.parametrize("value, expected", [c[1:] for c in _buffers()], ids=[c[0] for c in _buffers()])
def test_buffers_and_sequences_pass_as_arrays_of_reals(obj, value, expected):
    if expected is None:
        with pytest.raises(TypeError):
            obj.Values = value
        return
    obj.Values = value
    assert obj.Values == expected
    if expected:
        assert obj.Describe(value) == "VT_ARRAY|VT_R8"


def test_a_buffer_of_other_elements_is_refused(obj):
    with pytest.raises(TypeError, match="format"):
        obj.Values = memoryview(b"ab").cast("c")


class Recorder:
    def __init__(self):
        self.seen = []

    def Changed(self, code, text):
        self.seen.append((code, text))

    def OnTicked(self, code):
        self.seen.append(("tick", code))


def test_events_reach_a_python_sink(obj):
    sink = Recorder()
    conn = kymoris.connect(obj, sink)
    assert conn.events == ["Changed", "Ticked"]
    obj.Fire(3, "now")
    assert sink.seen == [(3, "now")]
    obj.FireLater(9, 20)
    assert kymoris.wait_until(lambda: len(sink.seen) == 2, timeout=5)
    assert sink.seen[-1] == ("tick", 9)
    conn.disconnect()
    obj.Fire(4, "gone")
    assert len(sink.seen) == 2


def test_pump_runs_timers_and_a_callable_sink_gets_every_event(obj):
    seen = []
    with kymoris.connect(obj, lambda name, *args: seen.append((name, args))):
        obj.FireLater(1, 10)
        kymoris.pump(300)
        assert seen == [("Ticked", (1,))]
    assert kymoris.wait_until(lambda: False, timeout=0.05) is False


def test_a_failing_sink_raises_in_the_caller(obj, capfd):
    class Broken:
        def Changed(self, code, text):
            raise RuntimeError("sink failed on %d" % code)

    with kymoris.connect(obj, Broken()):
        with pytest.raises(RuntimeError, match="sink failed on 8"):
            obj.Fire(8, "x")
    obj.Fire(9, "after the sink left")

    class Unreadable:
        def __getattr__(self, name):
            raise RuntimeError("no handler for %s" % name)

    # A timer event runs inside the event loop: the failure must wait there for pump().
    with kymoris.connect(obj, Unreadable()):
        obj.FireLater(5, 10)
        with pytest.raises(RuntimeError, match="no handler for Ticked"):
            kymoris.pump(300)
    assert "exception" not in capfd.readouterr().err


def test_pump_returns_after_about_the_time_asked():
    def took(ms):
        start = time.perf_counter()
        kymoris.pump(ms)
        return (time.perf_counter() - start) * 1000

    # The shortest of a few, so a busy machine does not decide; never shorter than asked.
    assert min(took(1) for _ in range(10)) < 3
    assert all(took(20) >= 19 for _ in range(3))
    assert min(took(0) for _ in range(10)) < 2


def test_host_shows_the_control(obj, tmp_path):
    with kymoris.host(obj, 160, 90) as h:
        assert h.size == (160, 90)
        png = tmp_path / "shot.png"
        h.screenshot(png)
        assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
        h.resize(200, 100)
        kymoris.pump(50)
        assert h.size == (200, 100)


def test_registry_comes_from_the_environment():
    assert kymoris.registry_path() == os.environ["KYMORIS_REGISTRY"]
