"""Every command-line tool follows the same conventions: --help on standard output with
status 0, --version with the project version, and a wrong option refused on standard error
with a non-zero status and a pointer to what to do."""
import os
import subprocess

import pytest

BIN = os.environ["KYM_BIN_DIR"]
VERSION = os.environ["KYM_VERSION"]
TOOLS = ["kymoris-info", "kymoris-link", "kymoris-trace", "kymoris-target-sim", "kymoris-regsvr", "kymoris-capture"]


def run(tool, *args):
    path = os.path.join(BIN, tool)
    # Every tool of the list is built by the default build: a missing one is a failure, not
    # a tool this tree happens to lack.
    assert os.path.exists(path), f"{tool} is not built in {BIN}"
    return subprocess.run([path, *args], capture_output=True, text=True, timeout=30)


@pytest.mark.parametrize("tool", TOOLS)
@pytest.mark.parametrize("option", ["--help", "-h"])
def test_help_goes_to_standard_output(tool, option):
    r = run(tool, option)
    assert r.returncode == 0
    assert r.stdout.startswith(f"usage: {tool}")
    assert r.stderr == ""


@pytest.mark.parametrize("tool", TOOLS)
def test_version_is_the_project_version(tool):
    r = run(tool, "--version")
    assert (r.returncode, r.stdout, r.stderr) == (0, f"{tool} {VERSION}\n", "")


@pytest.mark.parametrize("tool", TOOLS)
def test_a_wrong_option_is_refused_on_standard_error(tool):
    r = run(tool, "--no-such-option")
    assert r.returncode != 0
    assert r.stdout == ""
    assert tool in r.stderr
    assert "usage:" in r.stderr or "--help" in r.stderr


# An option given last without its value is named as such, not as an unknown option.
@pytest.mark.parametrize(
    "tool,args,option",
    [
        ("kymoris-trace", [], "--name"),
        ("kymoris-link", [], "--defs"),
        ("kymoris-capture", [], "--defs"),
        ("kymoris-target-sim", [], "--tcp"),
        ("kymoris-info", ["run.acq"], "--defs"),
        ("kymoris-info", ["run.osd"], "--samples"),
        ("kymoris-info", ["chart.txt"], "--png"),
    ],
)
def test_an_option_without_its_value_says_so(tool, args, option, tmp_path):
    files = []
    for name in args:
        (tmp_path / name).write_text("[Settings]\n")
        files.append(str(tmp_path / name))
    r = run(tool, *files, option)
    assert r.returncode == 2
    assert r.stdout == ""
    assert f"{option}" in r.stderr and "needs a value" in r.stderr, r.stderr
