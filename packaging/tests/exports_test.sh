#!/usr/bin/env bash
# The shared libraries export exactly their documented C interface: the
# functions and data the public headers declare, nothing of the C++ inside.
# usage: exports_test.sh LIBVIREO LIBWICKET LIBZELKAN INCLUDE_DIR
set -euo pipefail
vireo=$1 wicket=$2 zelkan=$3 include=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Names a header declares: functions and extern data of the C interface.
declared() {
  grep -v '^\s*\(/\*\|\*\)' "$1" | grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\s*\(|extern [a-z0-9_]+ [A-Za-z_][A-Za-z0-9_]*' |
    sed -E 's/^extern [a-z0-9_]+ //; s/\s*\($//' | grep -vE '^(sizeof|defined)$' | sort -u
}

# What a library shows: defined dynamic symbols without version suffixes.
exported() {
  nm -D --defined-only "$1" | awk '{print $3}' | sed 's/@.*//' | sort -u
}

declared "$include/talvor.h" >"$work/talvor.h.names"
declared "$include/zelkan.h" >"$work/zelkan.h.names"

# The board control body of code every library carries: talvor.h without
# the float format, the file loaders and the decoder, which only vireo has.
grep -vxE 'TALVOR_(IeeeToDspf|DspfToIeee|IeeeToA|DspfToA|AToIeee|AToDspf|KvLoad|CoffLoad|Decode)' \
  "$work/talvor.h.names" >"$work/control.names"
sort -u "$work/zelkan.h.names" "$work/control.names" >"$work/zelkan.names"

failed=0
check() {
  local name=$1 library=$2 expected=$3
  exported "$library" >"$work/$name.exported"
  if ! diff -u --label "$name expected" --label "$name exported" "$expected" "$work/$name.exported"; then
    echo "FAIL: $library does not export exactly its documented interface" >&2
    failed=1
  else
    echo "ok: $name exports its $(wc -l <"$expected") documented names and nothing else"
  fi
}
check vireo "$vireo" "$work/talvor.h.names"
check wicket "$wicket" "$work/control.names"
check zelkan "$zelkan" "$work/zelkan.names"

# The headers must have been read at all.
for n in TALVOR_Open TALVOR_Rev TALVOR_Decode DevIoReadWrite; do
  grep -qx "$n" "$work/talvor.h.names" || { echo "FAIL: $n not found in talvor.h" >&2; failed=1; }
done
for n in ZELKAN_Init ZELKAN_Rev GetKeyWait; do
  grep -qx "$n" "$work/zelkan.h.names" || { echo "FAIL: $n not found in zelkan.h" >&2; failed=1; }
done
exit $failed
