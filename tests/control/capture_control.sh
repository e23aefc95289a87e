#!/bin/sh
# kymoris-capture --control on the built-in demo drive: the acquisition, its data file and
# the chart file are written; a signal the definitions lack fails with status 1 and says so.
set -eu
capture="$1"
defs="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME="$dir/config" HOME="$dir"
"$capture" --control --defs "$defs" --config "Vexo:0,1000#SIM:" --signals Speed,Position,Torque \
  --samples 100 --save "$dir/run.acq" --chart "$dir/chart.txt" > "$dir/out" 2> "$dir/err"
for f in run.acq run.osd run.txt chart.txt; do
  test -s "$dir/$f" || { echo "missing $f"; cat "$dir/err"; exit 1; }
done
grep -q Torque "$dir/chart.txt"
status=0
"$capture" --control --defs "$defs" --config "Vexo:0,1000#SIM:" --signals Nope --save "$dir/x.acq" \
  2> "$dir/err2" || status=$?
test "$status" -eq 1
grep -q '"Nope" is not a signal' "$dir/err2"
echo ok
