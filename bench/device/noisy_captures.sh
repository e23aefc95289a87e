#!/usr/bin/env bash
# Captures of 4 channels x 1000 samples (MemReadDelay=0) in a row from kymoris-target-sim
# losing 5 % and damaging 5 % of its replies from the first request on, over a
# pseudo-terminal and over TCP. Prints how many completed and the link counts summed over
# all runs; a failed run's last error line too.
#   bench/device/noisy_captures.sh [build/bin]     (RUNS=100, TRANSPORTS="pty tcp")
set -euo pipefail

bin=${1:-build/bin}
runs=${RUNS:-100}
transports=${TRANSPORTS:-pty tcp}
here=$(cd "$(dirname "$0")" && pwd)
defs="$here/../../examples/demo-drive.osc"
for tool in kymoris-capture kymoris-target-sim; do
  if [ ! -x "$bin/$tool" ]; then
    echo "noisy_captures: $bin/$tool is not built; give the folder of the tools" >&2
    exit 2
  fi
done

work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# The tools' settings and the link's sequence store stay in the bench's own folder.
export XDG_CONFIG_HOME="$work/config" HOME="$work"
unset APPDATA
mkdir -p "$XDG_CONFIG_HOME/kymoris"
printf '[Settings]\nMemReadDelay=0\n' > "$XDG_CONFIG_HOME/kymoris/KymorisOCX.ini"

for transport in $transports; do
  if [ "$transport" = tcp ]; then where_args=(--tcp 0); else where_args=(--pty); fi
  "$bin/kymoris-target-sim" --defs "$defs" "${where_args[@]}" --drop 0.05 --corrupt 0.05 >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 200); do grep -q '^ready ' "$work/sim.out" && break; sleep 0.05; done
  where=$(sed -n 's/^ready //p' "$work/sim.out")
  if [ -z "$where" ]; then echo "noisy_captures: the simulator did not get ready" >&2; cat "$work/sim.out" >&2; exit 1; fi
  if [ "$transport" = tcp ]; then config="Vexo:0,100#TCP:$where"; else config="Vexo:0,100#COM:$where,115200,N,8,1"; fi

  done_runs=0
  declare -A sum=()
  labels=(requests replies repeats timeouts "CRC failures" "foreign replies")
  start=$(date +%s%N)
  for k in $(seq "$runs"); do
    if "$bin/kymoris-capture" --defs "$defs" --config "$config" --signals Speed,Position,Torque,HeatSink \
         --samples 1000 --timeout 10 --save "$work/run.acq" >"$work/out" 2>"$work/err"; then
      done_runs=$((done_runs + 1))
    else
      echo "run $k failed: $(grep -v ' link: \| memory read: ' "$work/err" | tail -1)"
    fi
    line=$(grep ' link: ' "$work/err" || true)
    for l in "${labels[@]}"; do
      n=$(printf '%s' "$line" | sed -n "s/.*[:,] $l \([0-9]*\).*/\1/p")
      sum[$l]=$(( ${sum[$l]:-0} + ${n:-0} ))
    done
  done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  printf '%s: %d of %d captures completed in %d.%03d s; link: requests %d, replies %d, repeats %d, timeouts %d, CRC failures %d, foreign replies %d\n' \
    "$transport" "$done_runs" "$runs" $((ms / 1000)) $((ms % 1000)) "${sum[requests]}" "${sum[replies]}" "${sum[repeats]}" \
    "${sum[timeouts]}" "${sum[CRC failures]}" "${sum[foreign replies]}"
  unset sum
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=
done
