"""Every python block of python/README.md runs as it stands (a block of pytest tests under
pytest with the kymoris.testing plugin), so the examples cannot go stale."""
import os
import re
import subprocess
import sys

import pytest

README = os.path.join(os.path.dirname(__file__), "..", "..", "python", "README.md")


def blocks():
    text = open(README, encoding="utf-8").read()
    return re.findall(r"^```python\n(.*?)^```", text, re.S | re.M)


def test_readme_has_examples():
    assert len(blocks()) >= 2


@pytest.mark.parametrize("code", blocks(), ids=lambda c: c.splitlines()[-1].strip()[:40])
def test_example_runs(code, tmp_path):
    # The examples run from the top of the source tree, where examples/ is.
    os.symlink(os.path.join(os.path.dirname(README), "..", "examples"), tmp_path / "examples")
    # A connection is remembered in the user's settings: this run's stay in its own folder.
    env = dict(os.environ, HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / "config"))
    if "\ndef test_" in code:
        (tmp_path / "test_example.py").write_text(code)
        command = [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "kymoris.testing",
                   "test_example.py"]
    else:
        command = [sys.executable, "-c", code]
    run = subprocess.run(command, cwd=tmp_path, env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip(), "an example shows what it did"
