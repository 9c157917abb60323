#!/usr/bin/env bash
# Builds the kit and runs its main job on the simulated board: starts a
# private talvord, runs the example host program against it, stops it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" >/dev/null
bin="$root/build/bin"
export TALVOR_DEVICE_DIR="$(mktemp -d /tmp/talvor-demo-XXXXXX)"
"$bin/talvord" 2>"$TALVOR_DEVICE_DIR/talvord.log" &
driver=$!
trap 'kill $driver 2>/dev/null; wait $driver 2>/dev/null; rm -rf "$TALVOR_DEVICE_DIR"' EXIT
for _ in $(seq 100); do [ -S "$TALVOR_DEVICE_DIR/Talvor" ] && break; sleep 0.05; done
sleep 0.1
echo "== talvord is serving the simulated TALVOR board in $TALVOR_DEVICE_DIR"
echo "== memory_roundtrip: open, initialise, write and read back DSP memory"
"$bin/memory_roundtrip" 1000
