"""pytest plugin for tests against a simulated drive.

Load it with ``pytest -p kymoris.testing`` or, in a conftest.py,
``pytest_plugins = ["kymoris.testing"]``. It gives two fixtures:

``simulated_drive``
    kymoris-target-sim on a pseudo-terminal for the length of the test; the value is the
    device configuration string that reaches it. The drive's definitions file and faults
    come from the test's ``simulated_drive`` mark (or an indirect parametrization with a
    dict), with the arguments of kymoris.simulated_drive::

        @pytest.mark.simulated_drive(drop=0.05)
        def test_capture_over_a_lossy_line(simulated_drive, kymoris_home):
            with kymoris.Scope(kymoris.demo_definitions(), simulated_drive) as scope:
                cap = scope.capture(["Speed"], samples=500)
                assert scope.link_stats()["repeats"] > 0

    Without a mark it plays the demo drive (kymoris.demo_definitions()) without faults.

``kymoris_home``
    A settings folder of the test's own (XDG_CONFIG_HOME and HOME in a temporary folder),
    so that connecting does not change the user's remembered connection, with the pause
    before each memory read packet from the ``kymoris_home`` mark's ``mem_read_delay_ms``
    (default 0, for fast tests; the control's own default is 50). The value is the folder
    of the control's settings file KymorisOCX.ini.
"""

import pytest

from ._scope import simulated_drive as _simulated_drive


def pytest_configure(config):
    config.addinivalue_line("markers", "simulated_drive(definitions=None, **faults): "
                                       "the drive and faults of the simulated_drive fixture")
    config.addinivalue_line("markers", "kymoris_home(mem_read_delay_ms=0): the settings of the kymoris_home fixture")


def _options(request, mark_name):
    options = {}
    mark = request.node.get_closest_marker(mark_name)
    if mark:
        if mark.args:
            options["definitions"] = mark.args[0]
        options.update(mark.kwargs)
    options.update(getattr(request, "param", None) or {})
    return options


@pytest.fixture
def kymoris_home(request, tmp_path, monkeypatch):
    options = _options(request, "kymoris_home")
    home = tmp_path / "kymoris-home"
    folder = home / "config" / "kymoris"
    folder.mkdir(parents=True)
    monkeypatch.setenv("HOME", str(home))
    monkeypatch.setenv("XDG_CONFIG_HOME", str(home / "config"))
    for name in ("APPDATA", "HOMEDRIVE", "HOMEPATH"):
        monkeypatch.delenv(name, raising=False)
    delay = int(options.get("mem_read_delay_ms", 0))
    (folder / "KymorisOCX.ini").write_text("[Settings]\nMemReadDelay=%d\n" % delay)
    return folder


@pytest.fixture
def simulated_drive(request):
    drive = _simulated_drive(**_options(request, "simulated_drive"))
    config = drive.start()
    try:
        yield config
    finally:
        drive.stop()
