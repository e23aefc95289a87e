"""Under kymoris.scripted_ui() the oscilloscope control's own dialogs answer Cancel instead of
waiting for a user. Each case runs in a process of its own: the scripted UI lasts for the life
of the process, and a dialog that waits would block that process, not the test run."""
import os
import subprocess
import sys

import pytest

DEFS = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "demo-drive.osc")

# argv: when to switch ("before" or "after" the control is created), the definitions file,
# the member to call. Prints the acquisitions and the current one's set-up after the call.
SCRIPT = r"""
import sys
import kymoris

when, defs, member = sys.argv[1:]
if when == "before":
    kymoris.scripted_ui()
scope = kymoris.Dispatch("KYMORISOCX.KymorisOCXCtrl.1")
with kymoris.host(scope, 800, 480):
    if when == "after":
        kymoris.scripted_ui()
    assert scope.OpenDefFile(defs, 0), "the definitions file opens"
    print(scope.AcquisitionsNum, scope.CurrentAcquisition, scope.SamplesNum)
    if member == "NewAcquisition":
        assert scope.NewAcquisition("") is True, "an empty name posts the command"
    else:
        getattr(scope, member)()
    kymoris.pump(300)
    print(scope.AcquisitionsNum, scope.CurrentAcquisition, scope.SamplesNum)
"""


def run_script(tmp_path, *args):
    env = dict(os.environ)
    # The control keeps its profile per user: this run's stays in its own folder.
    for name in ("APPDATA", "HOMEDRIVE", "HOMEPATH"):
        env.pop(name, None)
    env["HOME"] = str(tmp_path)
    env["XDG_CONFIG_HOME"] = str(tmp_path / "config")
    env["XDG_CACHE_HOME"] = str(tmp_path / "cache")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    try:
        return subprocess.run([sys.executable, "-c", SCRIPT, *args], cwd=tmp_path, env=env,
                              capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        pytest.fail("%s: a dialog of the control waited for a user" % " ".join(args[::2]))


@pytest.mark.parametrize("when", ["before", "after"])
@pytest.mark.parametrize("member", ["AcquisitionProperties", "GraphProperties", "NewAcquisition"])
def test_a_posted_dialog_answers_cancel(tmp_path, when, member):
    run = run_script(tmp_path, when, os.path.abspath(DEFS), member)
    assert run.returncode == 0, run.stderr
    before, after = run.stdout.split("\n")[:2]
    assert before.startswith("1 "), "opening the definitions made the first acquisition: " + before
    assert after == before, "Cancel changed nothing"
