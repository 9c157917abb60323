#!/usr/bin/env bash
# Builds the kit and runs its main job on the simulated board: starts a
# private talvord (TALVOR board model with a ZELKAN A/D board on its serial
# port), checks DSP memory with the example host program, then records four
# channels with rondel and turns the first data file into CSV.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
echo "== building (scripts/build.sh)"
bash "$root/scripts/build.sh" "$root/build" >/dev/null
bin="$root/build/bin"
work="$(mktemp -d /tmp/talvor-demo-XXXXXX)"
export TALVOR_DEVICE_DIR="$work/dev"
mkdir -p "$TALVOR_DEVICE_DIR"
# Simulated time at 4 times real time keeps the recording short.
"$bin/talvord" --speed 4 2>"$work/talvord.log" &
driver=$!
trap 'kill $driver 2>/dev/null; wait $driver 2>/dev/null || true' EXIT
for _ in $(seq 200); do [ -S "$TALVOR_DEVICE_DIR/Talvor" ] && break; sleep 0.05; done
sleep 0.1
echo "== talvord is serving the simulated TALVOR board in $TALVOR_DEVICE_DIR"
echo
echo "== memory_roundtrip: open, initialise, write and read back DSP memory"
"$bin/memory_roundtrip" 1000
echo
echo "== rondel examples/rondel/record4.ini: four channels, 200 samples/s, until q"
mkdir -p "$work/recording"
cd "$work/recording"
# ENTER starts the run; q ends it after about two data files of simulated time.
(printf '\r'; sleep 2; printf q) | "$bin/rondel" "$root/examples/rondel/record4.ini" | tail -n 12
echo
echo "== files written in $work/recording"
ls -l
first="$(ls ./*.OUT | head -n 1)"
"$bin/rondel-export" RONDEL.HDR "$first" first.csv
echo
echo "== the first rows of $first as CSV (first.csv)"
head -n 6 first.csv
echo
echo "The recording stays in $work/recording; the service has been stopped."
