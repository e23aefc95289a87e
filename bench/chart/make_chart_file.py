#!/usr/bin/env python3
"""Writes a chart file (tab-separated, CR LF, version 10) of TRACKS tracks x SAMPLES samples:
sines of growing frequency with noise, a square wave and a sawtooth, for the picture benchmarks."""
import math
import random
import sys


def main() -> int:
    if len(sys.argv) != 4:
        print("usage: make_chart_file.py OUT.txt TRACKS SAMPLES", file=sys.stderr)
        return 2
    out, tracks, samples = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rnd = random.Random(12)
    names = ["Speed", "Torque", "Current", "Voltage", "Position", "Error", "Flux", "Temp"]
    with open(out, "w", newline="") as f:
        f.write(f"ZU_OSC\t10\t{tracks}\r\n")
        f.write("time\t...\r\n")
        for k in range(tracks):
            f.write(f"{names[k % len(names)]}{k // len(names) or ''}\tu{k}\r\n")
        for i in range(samples):
            row = [f"{i * 25:.6f}"]
            for k in range(tracks):
                kind = k % 4
                if kind == 0:
                    v = math.sin(i * 0.0005 * (k + 1)) * 1000.0 + rnd.uniform(-30, 30)
                elif kind == 1:
                    v = 1.0 if (i // 4000) % 2 else -1.0
                elif kind == 2:
                    v = (i % 9000) / 9000.0 * 50.0
                else:
                    v = math.sin(i * 0.01) * math.sin(i * 0.0002) * 10.0
                row.append(f"{v:.6f}")
            f.write("\t".join(row) + "\r\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
