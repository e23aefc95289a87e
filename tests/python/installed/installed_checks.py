"""What an install gives: the package where the prefix's python3 finds it, its libraries
found relative to itself, the modules registered into an empty registry by the import, and
nothing taken from the build or source tree."""
import os
import subprocess

import kymoris

PREFIX = os.environ["KYM_INSTALLED_PREFIX"]
OUT_OF_REACH = os.environ["KYM_OUT_OF_REACH"].split(os.pathsep)
PACKAGE = os.path.join(PREFIX, "lib", "python3", "dist-packages", "kymoris")


def test_the_package_and_its_files_come_from_the_prefix():
    assert os.path.dirname(kymoris.__file__) == PACKAGE
    assert kymoris.demo_definitions() == os.path.join(PREFIX, "share", "kymoris", "examples", "demo-drive.osc")
    assert kymoris._scope._target_sim() == os.path.join(PREFIX, "bin", "kymoris-target-sim")


def test_native_modules_find_their_libraries_relative_to_themselves():
    for name in os.listdir(PACKAGE):
        if name.endswith(".so"):
            dynamic = subprocess.run(["readelf", "-d", os.path.join(PACKAGE, name)], capture_output=True,
                                     text=True, check=True).stdout
            paths = [l for l in dynamic.splitlines() if "RUNPATH" in l or "RPATH" in l]
            assert paths and all("$ORIGIN" in l for l in paths), (name, paths)
            assert not any(tree in dynamic for tree in OUT_OF_REACH), name


def test_the_import_registered_the_installed_modules():
    text = open(os.environ["KYMORIS_REGISTRY"], encoding="utf-8").read()
    for module in ("libZuGraph3.so", "libKymorisOCX.so"):
        assert os.path.join(PREFIX, "lib", "kymoris", module) in text
    chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    chart.TimeDiv = 0.5
    assert chart.TimeDiv == 0.5


def test_nothing_was_loaded_from_the_build_or_source_tree():
    with kymoris.Scope(kymoris.demo_definitions(), "Vexo:0,1000#SIM:") as scope:
        scope.capture(["Speed"], samples=10)
    from kymoris import _kymoris_ui  # noqa: F401 - every native module is mapped
    mapped = {line.split(None, 5)[5] for line in open("/proc/self/maps") if len(line.split(None, 5)) == 6}
    assert not [m for m in mapped if any(m.startswith(tree + os.sep) for tree in OUT_OF_REACH)]
    if os.environ.get("KYM_TREES_HIDDEN"):
        assert not any(os.listdir(tree) for tree in OUT_OF_REACH if os.path.isdir(tree))
