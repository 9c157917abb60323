#!/usr/bin/env bash
# Builds the kit and runs its main job on the simulated board: installs the
# driver service with hookup on a private root (TALVOR board model with a
# ZELKAN A/D board on its serial port), checks DSP memory with the example
# host program, records four channels with rondel, turns the first data file
# into CSV, shows the driver's events and removes the service with unhook.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
echo "== building (scripts/build.sh)"
bash "$root/scripts/build.sh" "$root/build" >/dev/null
bin="$root/build/bin"
work="$(mktemp -d /tmp/talvor-demo-XXXXXX)"
# Started by root, the service serves as its own user, who must enter here.
chmod 755 "$work"
# Everything the service keeps (parameters, registration, device, events)
# lives under this root; programs started with it reach the service.
export TALVOR_ROOT="$work/root"
trap 'TALVOR_ROOT="$work/root" "$bin/unhook" y >/dev/null 2>&1 || true' EXIT
echo "== hookup 0x280 (service root $TALVOR_ROOT)"
"$bin/hookup" 0x280
echo
echo "== memory_roundtrip: open, initialise, write and read back DSP memory"
"$bin/memory_roundtrip" 1000
echo
echo "== rondel examples/rondel/record4.ini: four channels, 200 samples/s, until q"
mkdir -p "$work/recording"
cd "$work/recording"
# ENTER starts the run; q ends it after about two data files.
(printf '\r'; sleep 5; printf q) | "$bin/rondel" "$root/examples/rondel/record4.ini" | tail -n 12
echo
echo "== files written in $work/recording"
ls -l
first="$(ls ./*.OUT | head -n 1)"
"$bin/rondel-export" RONDEL.HDR "$first" first.csv
echo
echo "== the first rows of $first as CSV (first.csv)"
head -n 6 first.csv
echo
echo "== unhook y"
"$bin/unhook" y
trap - EXIT
echo
echo "== the driver's events (talvord --events)"
"$bin/talvord" --events
echo
echo "The recording stays in $work/recording; the service has been removed."
