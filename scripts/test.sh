#!/usr/bin/env bash
# Builds the kit (Release, as users and packagers build it) and runs every test.
#   --clang     a Debug tree built with Clang, all tests but those labelled "slow"
#   --sanitize  a second tree under AddressSanitizer and UndefinedBehaviorSanitizer, all tests
#               but those labelled "slow" (long runs of what the Release tree runs once)
#   --tsan      a third tree under ThreadSanitizer, the tests labelled "dsp" (the DSP threads)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
jobs="$(nproc)"
case "${1:-}" in
  --sanitize)
    build="$root/build-sanitize"
    bash "$root/scripts/build.sh" "$build" -DTALVOR_SANITIZE=ON -DTALVOR_BUILD_BENCH=OFF
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 -LE slow
    ;;
  --tsan)
    build="$root/build-tsan"
    bash "$root/scripts/build.sh" "$build" -DTALVOR_TSAN=ON -DTALVOR_BUILD_BENCH=OFF
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    if ctest --test-dir "$build" -N -L dsp | grep -q 'Total Tests: 0'; then
      echo "no tests labelled dsp"
    else
      ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 -L dsp
    fi
    ;;
  --clang)
    build="$root/build-clang"
    bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DTALVOR_BUILD_BENCH=OFF
    ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 -LE slow
    ;;
  "")
    build="$root/build"
    bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release
    ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300
    ;;
  *)
    echo "usage: scripts/test.sh [--clang | --sanitize | --tsan]" >&2
    exit 2
    ;;
esac
