#!/usr/bin/env python3
"""The hosted chart control beside pyqtgraph, drawing the same data at 1200 x 800.

For 8 tracks of 65,535 and of 1,000,000 samples, each side times, in a process of its own,
a full repaint (the window's frame drawn and handed over unencoded: window.grab() here,
PlotWidget.grab() there), a zoom step (view range x 0.9, then the frame) and a pan step
(the view moved by a tenth of its range, then the frame). The two sides run turn about,
RUNS rounds each, and the table gives min and median of each in milliseconds with the
ratio of ours to pyqtgraph's.

pyqtgraph is only needed here (Debian: apt-get install python3-pyqtgraph, which brings
PyQt6); its curves get autoDownsample and clipToView, as a user after speed would set.

  PYTHONPATH=build/default/python KYMORIS_REGISTRY=... bench_draw.py [--runs N]
or through the build: cmake --build --preset default --target bench_python_draw
"""
import argparse
import json
import math
import os
import statistics
import subprocess
import sys
import time

WIDTH, HEIGHT, TRACKS = 1200, 800, 8
SIZES = (65535, 1000000)
STEP = 25.0  # time units between samples


def data(n):
    """Sines of growing frequency with noise, a square wave, a sawtooth and a triangle, the
    same picture at every size."""
    import numpy as np

    rnd = np.random.default_rng(12)
    i = np.arange(n, dtype=np.float64)
    t = i * STEP
    i = i * (65535.0 / n)  # the same curves at both sizes, sampled more densely
    tracks = []
    for k in range(TRACKS):
        kind = k % 4
        if kind == 0:
            v = np.sin(i * 0.0005 * (k + 1)) * 1000.0 + rnd.uniform(-30, 30, n)
        elif kind == 1:
            v = np.where((i // 4000) % 2 == 1, 1.0, -1.0)
        elif kind == 2:
            v = (i % 9000) / 9000.0 * 50.0
        else:
            v = np.abs((i % 6000) - 3000.0) / 300.0 - 5.0 + rnd.uniform(-0.2, 0.2, n)
        tracks.append(v)
    return t, tracks


def timed(step):
    start = time.perf_counter()
    step()
    return (time.perf_counter() - start) * 1000.0


class Ours:
    def __init__(self, n):
        import array

        import kymoris

        self.k = kymoris
        self.chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
        self.window = kymoris.host(self.chart, WIDTH, HEIGHT)
        kymoris.pump(20)
        times, tracks = data(n)
        for k in range(TRACKS):
            self.chart.AddTrack("Track%d" % k)
        self.chart.DimBuffer = n  # every track's ring, after the tracks are there
        t = array.array("d", times)
        for k, v in enumerate(tracks):
            self.chart.Track(k).AddSamplesV(array.array("d", v), t)
        self.chart.AutoArrange()
        self.total = float(times[-1] - times[0])
        self.n = n
        self.chart.ViewRange = self.total
        self.window.grab()

    def repaint(self):
        return timed(self.window.grab)

    def zoom(self, factor):
        def step():
            self.chart.ViewRange = self.chart.ViewRange * factor
            self.window.grab()
        return timed(step)

    def pan(self, samples):
        def step():
            self.chart.UpdateBarPosIndex(self.chart.StartViewIndex - samples)
            self.window.grab()
        return timed(step)

    def reset(self):
        self.chart.ViewRange = self.total
        self.chart.UpdateBarPosIndex(self.n)


class PyQtGraph:
    def __init__(self, n):
        import pyqtgraph as pg

        self.app = pg.mkQApp()
        self.w = pg.PlotWidget()
        self.w.resize(WIDTH, HEIGHT)
        self.w.show()
        times, tracks = data(n)
        for k, v in enumerate(tracks):
            c = self.w.plot(times, v, pen=pg.intColor(k, TRACKS))
            c.setDownsampling(auto=True)
            c.setClipToView(True)
        self.lo, self.hi = float(times[0]), float(times[-1])
        self.view = [self.lo, self.hi]
        self.w.setXRange(self.lo, self.hi, padding=0)
        self.app.processEvents()
        self.w.grab()

    def repaint(self):
        return timed(self.w.grab)

    def zoom(self, factor):
        def step():
            a, b = self.view
            self.view = [b - (b - a) * factor, b]
            self.w.setXRange(*self.view, padding=0)
            self.w.grab()
        return timed(step)

    def pan(self, samples):
        def step():
            a, b = self.view
            self.view = [a - samples * STEP, b - samples * STEP]
            self.w.setXRange(*self.view, padding=0)
            self.w.grab()
        return timed(step)

    def reset(self):
        self.view = [self.lo, self.hi]
        self.w.setXRange(self.lo, self.hi, padding=0)


def measure(side, n, runs):
    """One side in this process: `runs` of each step, from the full view."""
    s = (Ours if side == "ours" else PyQtGraph)(n)
    out = {"repaint": [], "zoom": [], "pan": []}
    for _ in range(runs):
        out["repaint"].append(s.repaint())
    for _ in range(runs):
        out["zoom"].append(s.zoom(0.9))
    s.reset()
    s.zoom(0.5)  # room to pan into
    for _ in range(runs):
        out["pan"].append(s.pan(n // 40))
    return out


def child(args):
    print(json.dumps(measure(args.side, args.samples, args.runs)))
    return 0


def run_side(side, n, runs):
    env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    done = subprocess.run([sys.executable, __file__, "--side", side, "--samples", str(n), "--runs", str(runs)],
                          env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        raise SystemExit("bench_draw: the %s side failed" % side)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--runs", type=int, default=7, help="runs of each step and side (at least 5)")
    p.add_argument("--rounds", type=int, default=2, help="turns about of the two sides")
    p.add_argument("--side", choices=("ours", "pyqtgraph"), help=argparse.SUPPRESS)
    p.add_argument("--samples", type=int, help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.side:
        return child(args)
    try:
        import pyqtgraph  # noqa: F401
    except ImportError:
        sys.stderr.write("bench_draw: pyqtgraph is not installed (apt-get install python3-pyqtgraph)\n")
        return 2
    runs = max(args.runs, 5)
    print("%-9s %-8s %18s %18s %8s" % ("samples", "step", "ours min/median", "pyqtgraph min/med", "ratio"))
    for n in SIZES:
        got = {"ours": {}, "pyqtgraph": {}}
        for _ in range(args.rounds):
            for side in ("ours", "pyqtgraph"):
                for step, values in run_side(side, n, runs).items():
                    got[side].setdefault(step, []).extend(values)
        for step in ("repaint", "zoom", "pan"):
            a, b = got["ours"][step], got["pyqtgraph"][step]
            ma, mb = statistics.median(a), statistics.median(b)
            print("%-9s %-8s %8.2f /%8.2f %8.2f /%8.2f %8.2f" %
                  ("8x%d" % n, step, min(a), ma, min(b), mb, ma / mb if mb else math.nan))
    return 0


if __name__ == "__main__":
    sys.exit(main())
