#!/bin/sh
# The installed tree on its own: installed to a fresh prefix, then run through PATH in a
# private mount namespace where the source and build folders are covered by empty ones,
# so nothing can be found there. Captures from the built-in demo drive ("SIM:"), in the
# tool's own document and through the control module, and runs the tools that read the
# demo drive's definitions by default.
# usage: installed_tree.sh BUILD_DIR SOURCE_DIR
set -eu
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
tmp=$(mktemp -d /tmp/kym-installed-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }
mkdir "$tmp/home" "$tmp/out"
# Sanitizer builds: the leak suppressions the control's tests use, from outside the source.
cp "$source/tests/control/lsan.supp" "$tmp/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$tmp/lsan.supp"

cat >"$tmp/run.sh" <<'INNER'
set -eu
tmp=$1 build=$2 source=$3
# The build folder may lie inside the source folder: cover it first.
mount -t tmpfs none "$build"
mount -t tmpfs none "$source" 2>/dev/null || true
for d in "$build" "$source"; do
  if [ -e "$d" ] && [ -n "$(ls -A "$d")" ]; then echo "FAIL: $d is still visible"; exit 1; fi
done
export PATH="$tmp/prefix/bin:/usr/bin:/bin" HOME="$tmp/home" QT_QPA_PLATFORM=offscreen
unset KYMORIS_REGISTRY XDG_CONFIG_HOME XDG_CACHE_HOME APPDATA HOMEDRIVE HOMEPATH LD_LIBRARY_PATH
cd "$tmp/out"
# Every folder the programs make is the user's alone, whatever the umask.
umask 000
cp "$tmp/prefix/share/kymoris/examples/demo-drive.osc" drive.osc
kymoris-capture --defs drive.osc --config 'Vexo:0,1000#SIM:' --signals Speed,Torque --samples 100 --save run.acq
kymoris-info run.acq --defs drive.osc --json >run.json
grep -q '"result": *0' run.json || { echo "FAIL: the saved capture does not load"; cat run.json; exit 1; }
kymoris-capture --control --defs drive.osc --config 'Vexo:0,1000#SIM:' --signals Speed --samples 50 --save ctl.acq
kymoris-info ctl.acq --defs drive.osc >/dev/null
test "$(kymoris-link 'Vexo:0,1000#SIM:' read 1300)" = 3000
timeout 5 kymoris-target-sim --pty >sim.out 2>sim.err || true
grep -q '^ready ' sim.out || { echo "FAIL: kymoris-target-sim did not start"; cat sim.err; exit 1; }
bad=$(find "$tmp/home" -mindepth 1 -type d ! -perm 0700 -printf '%m %p\n')
[ -z "$bad" ] || { echo "FAIL: folders made under umask 000 that others may use:"; echo "$bad"; exit 1; }
[ -d "$tmp/home/.config/kymoris" ] || { echo "FAIL: no settings folder was made"; exit 1; }
echo "installed tree: captured, loaded, linked and served without the source or build folder"
INNER

unshare -rm sh "$tmp/run.sh" "$tmp" "$build" "$source"
