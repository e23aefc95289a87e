"""Every program follows the same command-line conventions: --help on standard output with
status 0, --version with the project version, a wrong option refused on standard error
with a non-zero status and a pointer to what to do, "--opt=value" as well as "--opt value",
"--" ending the options, options and arguments in any order, a failed write of standard
output as status 1 with the reason (a reader that went away is no error), and files to
write checked before the work. kymoris itself answers all that without a display."""
import json
import os
import shutil
import signal
import subprocess

import pytest

BIN = os.environ["KYM_BIN_DIR"]
LIB = os.environ["KYM_LIB_DIR"]
SOURCE = os.environ["KYM_SOURCE_DIR"]
VERSION = os.environ["KYM_VERSION"]
TOOLS = ["kymoris-info", "kymoris-link", "kymoris-trace", "kymoris-target-sim", "kymoris-regsvr", "kymoris-capture"]
PROGRAMS = TOOLS + ["kymoris"]
DEMO = os.path.join(SOURCE, "examples", "demo-drive.osc")
CHART = os.path.join(SOURCE, "tests", "tools", "info", "speed.txt")
SIM = "Vexo:0,1000#SIM:"


def environment(**changes):
    env = dict(os.environ)
    # Nothing here may need a display or a desktop session.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    env.update(changes)
    return env


def run(program, *args, stdout=subprocess.PIPE, cwd=None, env=None, **kw):
    path = os.path.join(BIN, program)
    # Every program of the list is built by the default build: a missing one is a failure,
    # not a program this tree happens to lack.
    assert os.path.exists(path), f"{program} is not built in {BIN}"
    return subprocess.run([path, *args], stdout=stdout, stderr=subprocess.PIPE, text=True, timeout=60,
                          cwd=cwd, env=env or environment(), **kw)


@pytest.fixture
def settings(tmp_path, monkeypatch):
    """The control's settings and the class registry in a folder of the test's own."""
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.setenv("KYMORIS_REGISTRY", str(tmp_path / "registry.ini"))
    return tmp_path


@pytest.mark.parametrize("program", PROGRAMS)
@pytest.mark.parametrize("option", ["--help", "-h"])
def test_help_goes_to_standard_output(program, option):
    r = run(program, option)
    assert r.returncode == 0
    assert r.stdout.lower().startswith(f"usage: {program} ")
    assert r.stderr == ""


@pytest.mark.parametrize("program", PROGRAMS)
def test_version_is_the_project_version(program):
    r = run(program, "--version")
    assert (r.returncode, r.stdout, r.stderr) == (0, f"{program} {VERSION}\n", "")


@pytest.mark.parametrize("program", PROGRAMS)
def test_a_wrong_option_is_refused_on_standard_error(program):
    for wrong in ("--no-such-option", "--no-such-option=3"):
        r = run(program, wrong)
        assert r.returncode == 2, r.stderr
        assert r.stdout == ""
        assert program in r.stderr and "--no-such-option" in r.stderr
        assert "usage:" in r.stderr.lower() or "--help" in r.stderr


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


def sim_ready(*args):
    """Starts the simulator, returns (process, the line it printed)."""
    p = subprocess.Popen([os.path.join(BIN, "kymoris-target-sim"), *args], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, env=environment())
    return p, p.stdout.readline()


def test_target_sim_takes_its_values_either_way():
    for args in (["--tcp=0", "--speed=5"], ["--speed", "5", "--tcp", "0"]):
        p, line = sim_ready(*args)
        try:
            assert line.startswith("ready 127.0.0.1:"), (args, line, p.stderr.read() if p.poll() else "")
        finally:
            p.terminate()
            p.wait(10)
    r = run("kymoris-target-sim", "--tcp=70000")
    assert r.returncode == 2 and 'bad TCP port "70000"' in r.stderr


# Each row: the program, its arguments, the status, and a text that shows the argument was
# read as meant (by the "=" form, after "--", or after an option that comes later).
CASES = [
    # --opt=value
    ("info --png=", "kymoris-info", [CHART, "--png={tmp}/chart.png", "--size=300x200"], 0, "track 1: Speed"),
    ("info --size=", "kymoris-info", [CHART, "--size=3x2"], 2, "--size 3x2: expected WxH"),
    ("link --defs=", "kymoris-link", ["--defs=" + DEMO, SIM, "read", "OSC_RATE"], 0, ""),
    ("trace --name=", "kymoris-trace", ["--name=kymoris-no-such-block"], 1, '"kymoris-no-such-block"'),
    ("capture --save=", "kymoris-capture", ["--defs=" + DEMO, "--config=" + SIM, "--signals=Speed",
                                            "--save={tmp}/missing/x.acq"], 1, "cannot write {tmp}/missing/x.acq"),
    # -- ends the options
    ("info --", "kymoris-info", ["--json", "--", "-demo.osc"], 0, ""),
    ("link --", "kymoris-link", ["--", SIM, "read", "100"], 0, ""),
    ("trace --", "kymoris-trace", ["--", "--follow"], 2, "unexpected argument '--follow'"),
    ("target-sim --", "kymoris-target-sim", ["--tcp", "0", "--", "--pty"], 2, "unexpected argument '--pty'"),
    ("regsvr --", "kymoris-regsvr", ["--", "-u"], 1, "-u: No such file or directory"),
    ("capture --", "kymoris-capture", ["--defs", DEMO, "--", "--arm"], 2, "unexpected argument '--arm'"),
    ("kymoris --", "kymoris", ["--", "--no-splash"], 2, "--no-splash: unknown file type"),
    # options after the arguments
    ("info options first", "kymoris-info", ["--json", DEMO], 0, ""),
    ("info options last", "kymoris-info", [DEMO, "--json"], 0, ""),
    ("link options last", "kymoris-link", [SIM, "read", "OSC_RATE", "--defs", DEMO, "--json"], 0, '"value"'),
    ("regsvr -u last", "kymoris-regsvr", ["{lib}/libkymtestmodule.so", "-u"], 0, "DllUnregisterServer in"),
    ("kymoris file first", "kymoris", ["run.txt", "--no-splash"], 2, "run.txt: unknown file type"),
]


@pytest.mark.parametrize("what,program,args,status,says", CASES, ids=[c[0] for c in CASES])
def test_arguments_are_read_as_meant(what, program, args, status, says, settings):
    tmp = settings
    shutil.copy(DEMO, tmp / "-demo.osc")
    fill = lambda text: text.replace("{tmp}", str(tmp)).replace("{lib}", LIB)
    r = run(program, *[fill(a) for a in args], cwd=tmp)
    assert r.returncode == status, r.stderr
    assert fill(says) in r.stdout + r.stderr, r.stdout + r.stderr
    if what == "info --png=":
        assert (tmp / "chart.png").stat().st_size > 0
    if what in ("info --", "info options first", "info options last"):
        assert json.loads(r.stdout)["version"]["name"] == "VXD1"


# Writing standard output to a full disk fails the run with the reason, whatever printed.
FULL = [(p, ["--help"]) for p in PROGRAMS] + [
    ("kymoris-info", [DEMO, "--json"]),
    ("kymoris-link", [SIM, "read", "100"]),
    ("kymoris-link", ["--list-ports", "--json"]),
    ("kymoris-target-sim", ["--tcp", "0"]),
    ("kymoris-capture", ["--defs", DEMO, "--config", SIM, "--signals", "Speed", "--samples", "50",
                         "--save", "{tmp}/run.acq", "--json"]),
]


@pytest.mark.parametrize("program,args", FULL, ids=[f"{p} {' '.join(a[:1])}" for p, a in FULL])
def test_a_full_standard_output_is_a_failure(program, args, settings):
    with open("/dev/full", "w") as full:
        r = run(program, *[a.replace("{tmp}", str(settings)) for a in args], stdout=full)
    assert r.returncode == 1, r.stderr
    assert f"{program}: cannot write the output: No space left on device" in r.stderr


# A reader that has gone (a closed pipe, SIGPIPE ignored as some shells and services do) is
# no error: the program ends as it would have, saying nothing.
@pytest.mark.parametrize("program,args", [("kymoris-info", [DEMO, "--json"]), ("kymoris-link", ["--help"])])
def test_a_closed_pipe_ends_quietly(program, args):
    read, write = os.pipe()
    os.close(read)
    try:
        r = run(program, *args, stdout=write,
                preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN), restore_signals=False)
    finally:
        os.close(write)
    assert (r.returncode, r.stderr) == (0, "")


# Outputs that cannot be made are found before the work, with the system's reason; nothing
# is left behind. Nothing listens at the link of the capture rows: a check made after
# connecting would never be reached.
EARLY = [
    ("kymoris-capture", ["--save", "{tmp}/missing/run.acq"], "cannot write {tmp}/missing/run.acq: No such file"),
    ("kymoris-capture", ["--save", "{tmp}/run.acq", "--chart", "{tmp}/missing/run.txt"],
     "cannot write {tmp}/missing/run.txt: No such file"),
    ("kymoris-capture", ["--save", "{tmp}"], "cannot write {tmp}: Is a directory"),
    ("kymoris-capture", ["--save", "/proc/run.acq"], "cannot write /proc/run.acq: "),
    ("kymoris-capture", ["--save", "{tmp}/run.acq", "--csv", "{tmp}/missing/run.csv"],
     "cannot write {tmp}/missing/run.csv: No such file"),
    ("kymoris-capture", ["--mat", "{tmp}/missing/run.mat"], "cannot write {tmp}/missing/run.mat: No such file"),
    ("kymoris-info", [CHART, "--csv", "{tmp}/missing/chart.csv"], "cannot write {tmp}/missing/chart.csv: No such file"),
    ("kymoris-info", [CHART, "--png", "{tmp}/missing/chart.png"], "cannot write {tmp}/missing/chart.png: No such file"),
    ("kymoris-info", [CHART, "--pdf", "{tmp}"], "cannot write {tmp}: Is a directory"),
    ("kymoris-target-sim", ["--tcp", "0", "--log-requests", "{tmp}/missing/log"], "{tmp}/missing/log: No such file"),
]


@pytest.mark.parametrize("program,args,says", EARLY, ids=[f"{p} {a[-2] if len(a) > 1 else a[0]}" for p, a, _ in EARLY])
def test_outputs_that_cannot_be_made_stop_the_work_first(program, args, says, settings):
    tmp = settings
    fill = lambda text: text.replace("{tmp}", str(tmp))
    if program == "kymoris-capture":
        args = ["--defs", DEMO, "--config", "Vexo:0,500#TCP:127.0.0.1:1", "--signals", "Speed"] + args
    r = run(program, *[fill(a) for a in args])
    assert r.returncode == 1, r.stderr
    assert fill(says) in r.stderr, r.stderr
    assert "Communication server failure" not in r.stderr
    assert r.stdout == ""
    assert not (tmp / "missing").exists() and not (tmp / "run.acq").exists() and not (tmp / "run.osd").exists()


# Without a desktop session Qt would print "XDG_RUNTIME_DIR not set"; the programs that
# start it give it a folder of the user's own, and it has nothing to say.
@pytest.mark.parametrize("program,args", [
    ("kymoris-info", [CHART, "--png", "{tmp}/chart.png"]),
    ("kymoris-capture", ["--defs", DEMO, "--config", SIM, "--signals", "Speed", "--samples", "50",
                         "--save", "{tmp}/run.acq", "--chart", "{tmp}/run.txt"]),
])
def test_qt_finds_a_private_runtime_folder(program, args, settings):
    tmp = settings
    env = environment(TMPDIR=str(tmp))
    r = run(program, *[a.replace("{tmp}", str(tmp)) for a in args], env=env)
    assert r.returncode == 0, r.stderr
    assert "XDG_RUNTIME_DIR" not in r.stderr and "qt." not in r.stderr, r.stderr
    folder = tmp / f"kymoris-runtime-{os.getuid()}"
    assert folder.is_dir() and (folder.stat().st_mode & 0o777) == 0o700


def test_a_runtime_folder_of_someone_else_is_not_used(settings):
    tmp = settings
    planted = tmp / f"kymoris-runtime-{os.getuid()}"
    planted.mkdir(mode=0o755)
    planted.chmod(0o755)
    r = run("kymoris-info", CHART, "--png", str(tmp / "chart.png"), env=environment(TMPDIR=str(tmp)))
    assert r.returncode == 0 and "XDG_RUNTIME_DIR" not in r.stderr, r.stderr
    assert (planted.stat().st_mode & 0o777) == 0o755
    made = [p for p in tmp.iterdir() if p.name.startswith("kymoris-runtime-") and p != planted]
    assert len(made) == 1 and (made[0].stat().st_mode & 0o777) == 0o700
