"""cmake --install to a fresh prefix: every program comes with its man page and bash
completion, the desktop entry opens the file types the mime package defines, and the
metainfo and desktop entry pass appstreamcli and desktop-file-validate."""
import os
import re
import shutil
import subprocess

import pytest

PROGRAMS = ["kymoris", "kymoris-capture", "kymoris-info", "kymoris-link", "kymoris-target-sim", "kymoris-trace",
            "kymoris-regsvr"]
TYPES = {"application/x-kymoris-acquisition": "*.acq", "application/x-kymoris-definitions": "*.osc"}


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    root = tmp_path_factory.mktemp("prefix")
    subprocess.run([os.environ["KYM_CMAKE"], "--install", os.environ["KYM_BUILD_DIR"], "--prefix", str(root)],
                   check=True, capture_output=True, timeout=100)
    return root


def tool(name):
    path = shutil.which(name)
    assert path, f"{name} is missing: scripts/install-deps installs it"
    return path


@pytest.mark.parametrize("program", PROGRAMS)
def test_every_program_has_its_man_page(prefix, program):
    page = (prefix / "share" / "man" / "man1" / f"{program}.1").read_text()
    assert re.search(rf"^\.SH NAME\n{re.escape(program)} \\- \S", page, re.M), page[:400]
    synopsis = page.split(".SH SYNOPSIS", 1)[1].split(".SH", 1)[0]
    assert f".B {program}" in synopsis
    assert ".SH DESCRIPTION" in page and "\\-\\-help" in page


@pytest.mark.parametrize("program", PROGRAMS)
def test_every_program_has_its_bash_completion(prefix, program):
    script = prefix / "share" / "bash-completion" / "completions" / program
    r = subprocess.run(["bash", "-c", f'source "{script}"; complete -p {program}'], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert re.fullmatch(rf"complete -F _kymoris\w* {re.escape(program)}\n", r.stdout), r.stdout


def complete(prefix, program, words, cwd):
    """What the completion offers for the command line `words` (the last one being typed)."""
    script = prefix / "share" / "bash-completion" / "completions" / program
    quoted = " ".join("'" + w + "'" for w in words)
    r = subprocess.run(["bash", "-c", f'source "{script}"; COMP_WORDS=({quoted}); COMP_CWORD={len(words) - 1}; '
                                      f'f=$(complete -p {program} | sed "s/.*-F \\([^ ]*\\).*/\\1/"); $f; '
                                      'printf "%s\\n" "${COMPREPLY[@]}"'],
                       capture_output=True, text=True, cwd=cwd)
    assert r.returncode == 0, r.stderr
    return sorted(line for line in r.stdout.splitlines() if line)


def test_completion_offers_options_operations_and_files_by_kind(prefix, tmp_path):
    for name in ("run.acq", "run.osd", "drive.osc", "notes.md", "chart.txt"):
        (tmp_path / name).write_text("")
    (tmp_path / "sub").mkdir()
    rows = [
        ("kymoris-capture", ["kymoris-capture", "--sa"], ["--sample-time", "--samples", "--save"]),
        ("kymoris-capture", ["kymoris-capture", "--defs", ""], ["drive.osc", "sub"]),
        ("kymoris-capture", ["kymoris-capture", "--save", "=", ""], ["run.acq", "sub"]),
        ("kymoris-capture", ["kymoris-capture", "--slope", ""], ["falling", "rising"]),
        ("kymoris-info", ["kymoris-info", ""], ["chart.txt", "drive.osc", "run.acq", "run.osd", "sub"]),
        ("kymoris", ["kymoris", "r"], ["run.acq"]),
        ("kymoris-link", ["kymoris-link", "Vexo:0,1000#SIM:", ""], ["mem", "read", "write"]),
        ("kymoris-link", ["kymoris-link", "--stats", "SIM", "write", "5", "UI"], ["UI1", "UI2", "UI4"]),
        ("kymoris-trace", ["kymoris-trace", "--f"], ["--follow"]),
        ("kymoris-regsvr", ["kymoris-regsvr", "-"], ["--help", "--version", "-u"]),
    ]
    for program, words, offered in rows:
        assert complete(prefix, program, words, tmp_path) == offered, words


def test_the_desktop_entry_opens_the_files_the_mime_package_defines(prefix):
    entry = prefix / "share" / "applications" / "kymoris.desktop"
    r = subprocess.run([tool("desktop-file-validate"), str(entry)], capture_output=True, text=True)
    assert (r.returncode, r.stdout + r.stderr) == (0, "")
    text = entry.read_text()
    assert "\nExec=kymoris %f\n" in text
    declared = re.search(r"^MimeType=(.*)$", text, re.M).group(1).rstrip(";").split(";")
    assert sorted(declared) == sorted(TYPES)

    mime = prefix / "share" / "mime"
    assert (mime / "packages" / "kymoris.xml").is_file()
    subprocess.run([tool("update-mime-database"), str(mime)], check=True, capture_output=True)
    globs = (mime / "globs2").read_text()
    for mime_type, glob in TYPES.items():
        assert re.search(rf"^\d+:{re.escape(mime_type)}:{re.escape(glob)}$", globs, re.M), globs


def test_the_metainfo_is_valid_and_names_a_screenshot_and_the_desktop_entry(prefix):
    files = list((prefix / "share" / "metainfo").glob("*.metainfo.xml"))
    assert len(files) == 1
    r = subprocess.run([tool("appstreamcli"), "validate", "--no-net", str(files[0])], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    text = files[0].read_text()
    assert re.search(r"<screenshot type=\"default\">.*<image>https://\S+\.png</image>", text, re.S)
    assert "<launchable type=\"desktop-id\">kymoris.desktop</launchable>" in text
    for mime_type in TYPES:
        assert f"<mediatype>{mime_type}</mediatype>" in text


def test_the_docs_and_the_icon_are_where_a_desktop_looks(prefix):
    assert (prefix / "share" / "doc" / "kymoris" / "README.md").is_file()
    assert (prefix / "share" / "doc" / "kymoris" / "capture.md").is_file()
    assert (prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "kymoris.svg").is_file()
    for program in PROGRAMS:
        assert os.access(prefix / "bin" / program, os.X_OK)
