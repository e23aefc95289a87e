#!/usr/bin/env bash
# kymoris-info --png of an 8 x 65535 chart file, beside gnuplot's png terminal and
# kst2 --png drawing the same file, each when installed. Prints the best wall time of
# RUNS runs of each and the ratios; never fails because a tool is missing.
#   bench/chart/picture_bench.sh [path/to/kymoris-info]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
info=${1:-build/bin/kymoris-info}
runs=${RUNS:-10}
if [ ! -x "$info" ]; then
  echo "picture_bench: $info is not built; give the path of kymoris-info" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chart="$work/chart.txt"
python3 "$here/make_chart_file.py" "$chart" 8 65535
export QT_QPA_PLATFORM=offscreen

# Best wall time of $runs runs in milliseconds.
best() {
  local best=999999 start end ms
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    if ! "$@" >/dev/null 2>&1; then
      echo "picture_bench: failed: $*" >&2
      return 1
    fi
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    (( ms < best )) && best=$ms
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }

ours=$(best "$info" "$chart" --png "$work/kymoris.png" --size 1200x800)
echo "kymoris-info --png 1200x800: ${ours} ms"

if command -v gnuplot >/dev/null; then
  cols=$(seq -s, 2 9)
  script="set terminal png size 1200,800; set output '$work/gnuplot.png'; set datafile separator '\t';
          plot for [i in '${cols//,/ }'] '$chart' every ::4 using 1:(column(int(i))) with lines notitle"
  g=$(best gnuplot -e "$script")
  echo "gnuplot png terminal 1200x800: ${g} ms  (kymoris-info $(ratio "$g" "$ours") x faster)"
else
  echo "gnuplot: not installed, skipped"
fi

if command -v kst2 >/dev/null; then
  ys=()
  for c in $(seq 2 9); do ys+=(-y "$c"); done
  k=$(best kst2 "$chart" -x 1 -P chart "${ys[@]}" --png "$work/kst.png")
  echo "kst2 --png (its own 1280x960): ${k} ms  (kymoris-info $(ratio "$k" "$ours") x faster)"
else
  echo "kst2: not installed, skipped"
fi
