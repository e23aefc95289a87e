#!/usr/bin/env python3
"""The Python tests against an installed prefix, with the build and source trees out of reach.

    run_installed.py BUILD_DIR SOURCE_DIR TEST_FILE...

Installs BUILD_DIR with cmake --install into a fresh prefix, copies the test files and
installed_checks.py beside them into a folder of their own, and runs pytest there with
only the prefix on PYTHONPATH and an empty registry of its own. Where mount namespaces are
allowed (unshare), the build and source trees are covered by empty folders for the run, so
that nothing can come from them; installed_checks.py also checks that no file of theirs was
mapped into the process.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main(argv):
    build, source, tests = os.path.realpath(argv[1]), os.path.realpath(argv[2]), argv[3:]
    work = tempfile.mkdtemp(prefix="kymoris-installed-")
    try:
        prefix = os.path.join(work, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        suite = os.path.join(work, "tests")
        os.mkdir(suite)
        for t in tests + [os.path.join(os.path.dirname(__file__), "installed_checks.py")]:
            name = os.path.basename(t)
            shutil.copy(t, os.path.join(suite, "test_" + name if name == "installed_checks.py" else name))
        env = {k: v for k, v in os.environ.items() if not k.startswith(("KYM", "PYTHON"))}
        env.update(PYTHONPATH=os.path.join(prefix, "lib", "python3", "dist-packages"),
                   KYMORIS_REGISTRY=os.path.join(work, "registry.ini"),
                   KYM_INSTALLED_PREFIX=prefix,
                   KYM_OUT_OF_REACH=os.pathsep.join([build, source]),
                   QT_QPA_PLATFORM="offscreen")
        command = [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", suite]
        hide = 'mount -t tmpfs none "$0" && { [ ! -d "$1" ] || mount -t tmpfs none "$1"; } && shift 1 && exec "$@"'
        if subprocess.run(["unshare", "-rm", "true"], stderr=subprocess.DEVNULL).returncode == 0:
            env["KYM_TREES_HIDDEN"] = "1"
            command = ["unshare", "-rm", "sh", "-c", hide, build, source] + command
        print("installed in %s; build and source trees %s" % (
            prefix, "hidden" if "KYM_TREES_HIDDEN" in env else "not hidden (no mount namespace), checked by the maps"),
            flush=True)
        return subprocess.run(command, env=env, cwd=work).returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
