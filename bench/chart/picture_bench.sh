#!/usr/bin/env bash
# kymoris-info --png of an 8 x SAMPLES chart file (65535 unless SAMPLES says otherwise),
# beside gnuplot's png terminal and kst2 --png drawing the same file, each when installed.
# Prints the best and the median wall time of RUNS runs of each and the ratios; never
# fails because a tool is missing.
#   [SAMPLES=1000000] bench/chart/picture_bench.sh [path/to/kymoris-info]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
info=${1:-build/bin/kymoris-info}
runs=${RUNS:-10}
samples=${SAMPLES:-65535}
if [ ! -x "$info" ]; then
  echo "picture_bench: $info is not built; give the path of kymoris-info" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chart="$work/chart.txt"
python3 "$here/make_chart_file.py" "$chart" 8 "$samples"
export QT_QPA_PLATFORM=offscreen

# Best and median wall time of $runs runs in milliseconds, as "BEST MEDIAN".
best() {
  local start end ms times=()
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    if ! "$@" >/dev/null 2>&1; then
      echo "picture_bench: failed: $*" >&2
      return 1
    fi
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  echo "$(echo "$sorted" | head -1) $(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }

read -r ours ours_median < <(best "$info" "$chart" --png "$work/kymoris.png" --size 1200x800)
echo "kymoris-info --png 1200x800, 8 x $samples: best ${ours} ms, median ${ours_median} ms"

if command -v gnuplot >/dev/null; then
  cols=$(seq -s, 2 9)
  script="set terminal png size 1200,800; set output '$work/gnuplot.png'; set datafile separator '\t';
          plot for [i in '${cols//,/ }'] '$chart' every ::4 using 1:(column(int(i))) with lines notitle"
  read -r g _ < <(best gnuplot -e "$script")
  echo "gnuplot png terminal 1200x800: ${g} ms  (kymoris-info $(ratio "$g" "$ours") x faster)"
else
  echo "gnuplot: not installed, skipped"
fi

if command -v kst2 >/dev/null; then
  ys=()
  for c in $(seq 2 9); do ys+=(-y "$c"); done
  read -r k _ < <(best kst2 "$chart" -x 1 -P chart "${ys[@]}" --png "$work/kst.png")
  echo "kst2 --png (its own 1280x960): ${k} ms  (kymoris-info $(ratio "$k" "$ours") x faster)"
else
  echo "kst2: not installed, skipped"
fi
