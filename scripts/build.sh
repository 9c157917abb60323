#!/usr/bin/env bash
# Configures and builds the kit, with warnings as errors.
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake args...]
# (e.g. -DCMAKE_BUILD_TYPE=Release; the default is RelWithDebInfo)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVOR_WERROR=ON "$@"
cmake --build "$build" -j"$(nproc)"
