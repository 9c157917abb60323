#!/usr/bin/env bash
# Makes the Debian package with cpack, checks its control data, unpacks it
# into a scratch root with dpkg -x and runs programs from there.
# usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "no .deb made"; }
echo "ok: made $(basename "$deb")"

# Runtime dependencies are declared.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends '$depends' lacks $needed"
done
echo "ok: Depends: $depends"

root=$work/root
dpkg -x "$deb" "$root"
for f in usr/bin/talvord usr/bin/quillon usr/bin/rondel usr/share/man/man1/quillon.1 usr/include/talvor.h \
  usr/share/talvor/examples/CMakeLists.txt usr/share/doc/talvor/README.md; do
  [ -e "$root/$f" ] || fail "$f not in the package"
done
ls "$root"/usr/lib*/libzelkan.so.* >/dev/null 2>&1 || ls "$root"/usr/lib/*/libzelkan.so.* >/dev/null 2>&1 ||
  fail "libzelkan not in the package"

"$root/usr/bin/talvord" --help >"$work/talvord-help.txt" || fail "talvord --help from the package"
grep -q -- '--device-dir' "$work/talvord-help.txt" || fail "talvord --help printed no usage"
"$root/usr/bin/zelkan-acquire" --help >/dev/null || fail "zelkan-acquire from the package finds no libzelkan"

# quillon from the package assembles a program.
cd "$work"
printf '<0>\nstart\n{\n    r1 = 5;\n    r2 = r1 + 3;\n}\n' >ok.dsp
"$root/usr/bin/quillon" ok.dsp >"$work/quillon.log" 2>&1 || { cat "$work/quillon.log"; fail "quillon from the package"; }
[ -s ok.dso ] || { cat "$work/quillon.log"; fail "quillon wrote no ok.dso"; }
"$root/usr/bin/quillon" >/dev/null 2>&1 || true # prints its usage
echo "ok: talvord --help, zelkan-acquire and quillon run from the unpacked package"
