#!/usr/bin/env python3
"""The same capture through kymoris.Scope and through kymoris-capture: definitions, connect,
update, start, read-out and save of SIGNALS x SAMPLES from kymoris-target-sim on a
pseudo-terminal, with the control's default pause of 50 ms before each memory packet.
Goal: Python within 5 % of kymoris-capture.

    bench_capture.py --capture PATH [--samples N] [--signals A,B,...] [--repeat N]

Three figures, best of N each: kymoris-capture as a process; a Python process that imports
kymoris and does the same (the interpreter's start and the import included); and the same
job timed inside Python (Scope() to save()). Needs PYTHONPATH=<build>/python (the
bench_python_capture build target sets it). Prints figures; never fails on them.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import kymoris

SCRIPT = r"""
import sys, time
import kymoris
defs, config, signals, samples, save = sys.argv[1:]
start = time.perf_counter()
with kymoris.Scope(defs, config) as scope:
    scope.capture(signals.split(","), samples=int(samples)).save(save)
print(time.perf_counter() - start)
"""


def best(run, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        inner = run()
        times.append((time.perf_counter() - start, inner))
    return min(times)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--capture", required=True, help="the kymoris-capture program")
    p.add_argument("--samples", type=int, default=2000)
    p.add_argument("--signals", default="Speed,Torque,DcBus,Position")
    p.add_argument("--repeat", type=int, default=3)
    a = p.parse_args(argv[1:])
    defs = kymoris.demo_definitions()
    work = tempfile.mkdtemp(prefix="kymoris-bench-")
    # A settings folder of its own, with the control's defaults.
    os.environ.update(HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"))
    save = os.path.join(work, "run.acq")
    with kymoris.simulated_drive(defs) as config:
        def tool():
            subprocess.run([a.capture, "--defs", defs, "--config", config, "--signals", a.signals,
                            "--samples", str(a.samples), "--save", save], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def python_process():
            out = subprocess.run([sys.executable, "-c", SCRIPT, defs, config, a.signals, str(a.samples), save],
                                 check=True, capture_output=True, text=True).stdout
            return float(out)

        def in_python():
            start = time.perf_counter()
            with kymoris.Scope(defs, config) as scope:
                scope.capture(a.signals.split(","), samples=a.samples).save(save)
            return time.perf_counter() - start

        t_tool, _ = best(tool, a.repeat)
        t_process, t_process_job = best(python_process, a.repeat)
        t_inside, _ = best(in_python, a.repeat)
    n = len(a.signals.split(","))
    print("capture of %d signals x %d samples over a pseudo-terminal, best of %d:" % (n, a.samples, a.repeat))
    print("  kymoris-capture (process)          %8.3f s" % t_tool)
    print("  python3 + kymoris.Scope (process)  %8.3f s  %+.1f %% (the job inside it: %.3f s)" % (
        t_process, (t_process / t_tool - 1) * 100, t_process_job))
    print("  kymoris.Scope, Scope() to save()   %8.3f s  %+.1f %%" % (t_inside, (t_inside / t_tool - 1) * 100))
    print("goal: within 5 % of kymoris-capture")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
