"""The machine-readable results: kymoris-capture --json prints one object at the end, saved
or not; kymoris-link --json answers --list-ports, read, write and mem with one object."""
import json
import os
import subprocess

BIN = os.environ["KYM_BIN_DIR"]
DEMO = os.path.join(os.environ["KYM_SOURCE_DIR"], "examples", "demo-drive.osc")
SIM = "Vexo:0,1000#SIM:"


def run(program, *args, env=None):
    return subprocess.run([os.path.join(BIN, program), *args], capture_output=True, text=True, timeout=60, env=env)


def settings(tmp_path):
    return dict(os.environ, XDG_CONFIG_HOME=str(tmp_path / "config"))


def test_a_saved_capture_says_what_it_wrote_kept_and_carried(tmp_path):
    r = run("kymoris-capture", "--defs", DEMO, "--config", SIM, "--signals", "Speed,Torque", "--samples", "50",
            "--sample-time=1", "--save", str(tmp_path / "run.acq"), "--chart", str(tmp_path / "run.txt"),
            "--csv", str(tmp_path / "run.csv"), "--mat", str(tmp_path / "run.mat"), "--json", env=settings(tmp_path))
    assert r.returncode == 0, r.stderr
    o = json.loads(r.stdout)
    assert o["saved"] is True
    assert o["files"] == [str(tmp_path / n) for n in ("run.txt", "run.acq", "run.osd", "run.csv", "run.mat")]
    assert all(os.path.getsize(f) > 0 for f in o["files"])
    s = o["setup"]
    assert (s["signals"], s["samples"]) == (["Speed", "Torque"], 50)
    assert s["durationMs"] == s["sampleTimeMs"] * 50 and s["sampleTimeMs"] >= 1
    link = o["link"]
    assert link["requests"] >= link["replies"] > 0 and link["timeouts"] == 0
    read = o["memoryRead"]
    assert read["bytes"] == 2 * 50 * 4 and read["packets"] >= 1 and read["bytesPerSecond"] > 0
    assert read["lineBytesPerSecond"] is None  # the built-in drive has no line
    # The human lines stay on standard error; standard output is the object alone.
    assert "link: requests" in r.stderr and "saved " not in r.stdout


def test_the_object_and_a_csv_on_standard_output_cannot_share_it(tmp_path):
    r = run("kymoris-capture", "--defs", DEMO, "--config", SIM, "--signals", "Speed", "--csv", "-", "--json",
            env=settings(tmp_path))
    assert (r.returncode, r.stdout) == (2, "")
    assert "--json and --csv - both write standard output" in r.stderr


def test_a_failed_capture_still_gives_its_object(tmp_path):
    r = run("kymoris-capture", "--defs", DEMO, "--config", "Vexo:0,500#TCP:127.0.0.1:1", "--signals", "Speed",
            "--save", str(tmp_path / "run.acq"), "--json", env=settings(tmp_path))
    assert r.returncode == 1
    assert json.loads(r.stdout) == {"saved": False, "files": [], "setup": None, "link": None, "memoryRead": None}
    assert "Communication server failure" in r.stderr


def test_link_answers_in_json(tmp_path):
    env = settings(tmp_path)
    wrote = run("kymoris-link", "--json", SIM, "write", "21091", "R4", "-1.5", env=env)
    assert wrote.returncode == 0, wrote.stderr
    assert json.loads(wrote.stdout) == {"parameter": 21091, "type": "R4", "value": -1.5}
    read = json.loads(run("kymoris-link", SIM, "read", "OSC_RATE", "--defs", DEMO, "--json", env=env).stdout)
    assert set(read) == {"parameter", "type", "value"} and isinstance(read["value"], int)
    mem = json.loads(run("kymoris-link", SIM, "mem", "512", "0x20000000", "4", "--json", env=env).stdout)
    assert (mem["command"], mem["address"], len(mem["bytes"])) == (512, 0x20000000, 4)
    assert all(0 <= b <= 255 for b in mem["bytes"])


def test_the_port_list_in_json_matches_the_text_one():
    text = run("kymoris-link", "--list-ports")
    listed = run("kymoris-link", "--list-ports", "--json")
    assert (text.returncode, listed.returncode) == (0, 0)
    ports = json.loads(listed.stdout)["ports"]
    assert [p["path"] for p in ports] == [line.split()[0] for line in text.stdout.splitlines()]
    for p in ports:
        assert set(p) == {"path", "com", "byId", "description", "manufacturer", "product", "serialNumber"}
        assert p["path"].startswith("/dev/")


def test_repeated_captures_list_every_file_in_the_one_object(tmp_path):
    r = run("kymoris-capture", "--defs", DEMO, "--config", SIM, "--signals", "Speed", "--samples", "20",
            "--save", str(tmp_path / "rr.acq"), "--repeat=2", "--json", env=settings(tmp_path))
    assert r.returncode == 0, r.stderr
    o = json.loads(r.stdout)
    assert o["files"] == [str(tmp_path / n) for n in ("rr-0001.acq", "rr-0001.osd", "rr-0002.acq", "rr-0002.osd")]
    assert o["saved"] is True and o["setup"]["samples"] == 20
