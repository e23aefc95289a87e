"""Every python block of python/README.md runs as it stands, so the examples cannot go stale."""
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
    run = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip(), "an example shows what it did"
