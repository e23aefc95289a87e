#!/usr/bin/env python3
"""AddSamples from Python: 8 tracks x 65,535 samples through the chart's dispatch interface,
passed as a list, an array.array and (when NumPy is there) a NumPy array, beside the C++
figure of bench_chart's AddSamples for the same amount. Goal: within 3 x the C++ time.

    bench_addsamples.py [--bench-chart PATH] [--repeat N]

Needs PYTHONPATH=<build>/python and KYMORIS_REGISTRY=<build>/registry/kymoris-registry.ini
(the bench_python build target sets both). Prints figures; never fails on them.
"""
import argparse
import array
import json
import math
import subprocess
import sys
import time

import kymoris

TRACKS = 8
SAMPLES = 65535


def cxx_ms(bench_chart):
    out = subprocess.run([bench_chart, "--benchmark_filter=^AddSamples$", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    row = json.loads(out)["benchmarks"][0]
    assert row["time_unit"] == "ms"
    return row["real_time"]


def best_ms(add, repeat):
    best = math.inf
    for _ in range(repeat):
        start = time.perf_counter()
        add()
        best = min(best, (time.perf_counter() - start) * 1000)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bench-chart", help="bench_chart program for the C++ figure")
    parser.add_argument("--repeat", type=int, default=10)
    args = parser.parse_args()

    times = [i * 0.001 for i in range(SAMPLES)]
    values = [[math.sin(i * 0.01 + k) for i in range(SAMPLES)] for k in range(TRACKS)]
    inputs = {
        "list": (times, values),
        "array.array": (array.array("d", times), [array.array("d", v) for v in values]),
    }
    try:
        import numpy
        inputs["numpy"] = (numpy.array(times), [numpy.array(v) for v in values])
    except ImportError:
        pass

    chart = kymoris.Dispatch("ZuGraph3.ZuGraphCtl3")
    with kymoris.host(chart, 640, 480):
        for k in range(TRACKS):
            chart.AddTrack(f"Track{k}")
        chart.DimBuffer = SAMPLES
        tracks = [chart.Track(k) for k in range(TRACKS)]
        results = {}
        for name, (t, vs) in inputs.items():
            def add():
                for track, v in zip(tracks, vs):
                    track.AddSamples(SAMPLES, v, t)
            results[name] = best_ms(add, args.repeat)

    base = cxx_ms(args.bench_chart) if args.bench_chart else None
    print(f"AddSamples, {TRACKS} x {SAMPLES} samples, best of {args.repeat}:")
    if base is not None:
        print(f"  C++ (bench_chart)  {base:8.2f} ms")
    for name, ms in results.items():
        ratio = f"  {ms / base:5.1f} x C++" if base else ""
        print(f"  Python {name:<12}{ms:8.2f} ms{ratio}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
