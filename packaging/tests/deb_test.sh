#!/usr/bin/env bash
# Makes the Debian packages with cpack and checks the split: what each
# package holds and depends on, the copyright files. Then installs them
# with dpkg into a scratch root (its own dpkg database; maintainer scripts
# run without chroot, with DPKG_ROOT set), uses the installed kit (a
# program, a project built against it), installs the driver service with
# hookup on a private TALVOR_ROOT, and removes the packages: the prerm must
# stop and remove that service, and nothing of the kit may stay behind.
# usage: deb_test.sh BUILD_DIR SCOPE(ON|OFF)
set -euo pipefail
build=$1 scope=${2:-OFF}
work=$(mktemp -d)
# Started by root, the service gives root up: its user must reach its root.
chmod 755 "$work"
export TALVOR_ROOT=$work/service-root
cleanup() {
  if [ -x "$work/root/usr/bin/unhook" ]; then "$work/root/usr/bin/unhook" y >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
version=$(sed -n 's/^Version: //p' "$build/pkgconfig/vireo.pc")
major=${version%%.*}
runtime=libtalvor$major
expected="$runtime talvor libtalvor-dev"
[ "$scope" = ON ] && expected="$expected talvor-scope"
declare -A deb
for f in "$work"/out/*.deb; do deb[$(dpkg-deb -f "$f" Package)]=$f; done
for p in $expected; do [ -n "${deb[$p]:-}" ] || { ls "$work/out"; fail "no package $p"; }; done
echo "ok: made ${!deb[*]}"

contents() { dpkg-deb -c "${deb[$1]}" | awk '{print $6}' | sed 's|^\./|/|'; }
holds() { contents "$1" | grep -qE "$2" || fail "$1 does not hold $2"; }
lacks() { if contents "$1" | grep -qE "$2"; then fail "$1 holds $2"; fi; }
for p in $expected; do holds "$p" "^/usr/share/doc/$p/copyright$"; done
holds "$runtime" '/libvireo\.so\.[0-9]'
holds "$runtime" '/libzelkan\.so\.[0-9]'
lacks "$runtime" '^/usr/bin/|^/usr/include/'
holds talvor '^/usr/bin/quillon$'
holds talvor '^/usr/bin/talvord$'
holds talvor '^/usr/share/man/man1/quillon\.1\.gz$'
holds talvor '^/usr/share/doc/talvor/README\.md$'
holds talvor '^/usr/share/talvor/examples/dsp/calvix\.dsp$'
lacks talvor '^/usr/bin/scope$|^/usr/include/|\.so$'
holds libtalvor-dev '^/usr/include/talvor\.h$'
holds libtalvor-dev '/cmake/Talvor/TalvorConfig\.cmake$'
holds libtalvor-dev '/cmake/Talvor/TalvorDspProgram\.cmake$'
holds libtalvor-dev '/pkgconfig/vireo\.pc$'
holds libtalvor-dev '/libvireo\.so$'
depends() { dpkg-deb -f "${deb[$1]}" Depends; }
for needed in libc6 libstdc++6; do
  [[ "$(depends "$runtime")" == *$needed* ]] || fail "$runtime Depends '$(depends "$runtime")' lacks $needed"
  [[ "$(depends talvor)" == *$needed* ]] || fail "talvor Depends '$(depends talvor)' lacks $needed"
done
[[ "$(depends talvor)" == *"$runtime"* ]] || fail "talvor Depends '$(depends talvor)' lacks $runtime"
[[ "$(depends libtalvor-dev)" == *talvor* ]] || fail "libtalvor-dev does not depend on talvor"
if [[ "$(depends talvor)" == *qt6* ]]; then fail "talvor pulls in Qt: $(depends talvor)"; fi
if [ "$scope" = ON ]; then
  holds talvor-scope '^/usr/bin/scope$'
  holds talvor-scope '^/usr/share/talvor/examples/scope/demo\.ini$'
  [[ "$(depends talvor-scope)" == *qt6* ]] || fail "talvor-scope Depends '$(depends talvor-scope)' lacks Qt"
fi
dpkg-deb -e "${deb[talvor]}" "$work/control"
[ -x "$work/control/prerm" ] || fail "talvor has no prerm"
echo "ok: the packages split as expected"

# Install into a scratch root with its own dpkg database. The system's
# libraries (libc, Qt) are not in that database, hence --force-depends.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
dpkg_root() {
  dpkg --root="$root" --force-script-chrootless --force-not-root --force-depends \
    --log="$work/dpkg.log" "$@"
}
# shellcheck disable=SC2086
dpkg_root -i $(for p in $expected; do echo "${deb[$p]}"; done) >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "dpkg -i into the scratch root"; }
[ "$("$root/usr/bin/quillon" --version)" = "quillon (TALVOR kit) $version" ] ||
  fail "the installed quillon does not run"
"$root/usr/bin/talvord" --help >"$work/talvord-help.txt" || fail "talvord --help from the package"
grep -q -- '--device-dir' "$work/talvord-help.txt" || fail "talvord --help printed no usage"
"$root/usr/bin/zelkan-acquire" --help >/dev/null || fail "zelkan-acquire from the package finds no libzelkan"
cp -r "$root/usr/share/talvor/examples/cmake-dsp" "$work/dsp-src"
cmake -S "$work/dsp-src" -B "$work/dsp" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/dsp.log" 2>&1 &&
  cmake --build "$work/dsp" >>"$work/dsp.log" 2>&1 || { cat "$work/dsp.log"; fail "cmake-dsp against the packages"; }
[ -s "$work/dsp/sum_dsp/sum.dsh" ] || fail "cmake-dsp assembled nothing"
echo "ok: installed into a scratch root; quillon runs, cmake-dsp builds against it"

# A service installed with hookup goes when the package does.
"$root/usr/bin/hookup" --user nobody 0x280 >"$work/hookup.log" 2>&1 || { cat "$work/hookup.log"; fail "hookup"; }
registration=$(find "$TALVOR_ROOT" -name 'Talvor.service' | head -1)
[ -n "$registration" ] || { cat "$work/hookup.log"; fail "hookup registered no service"; }
for _ in $(seq 50); do
  [ -S "$TALVOR_ROOT/run/talvor/Talvor" ] && break
  sleep 0.1
done
[ -S "$TALVOR_ROOT/run/talvor/Talvor" ] || { cat "$work/hookup.log"; fail "the service did not start"; }
pid=$(pgrep -f "^$root/usr/bin/talvord" | head -1 || true)
[ -n "$pid" ] || fail "no talvord from the scratch root runs after hookup"
# shellcheck disable=SC2046
dpkg_root -r $(for p in $expected; do echo "$p"; done | tac) >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log"; fail "dpkg -r"; }
[ ! -e "$registration" ] || { cat "$work/remove.log"; fail "the service registration survived the removal"; }
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then fail "talvord ($pid) still runs after the removal"; fi
left=$(find "$root" -path "$root/var" -prune -o -type f -print | head -5)
[ -z "$left" ] || fail "files left after the removal: $left"
echo "ok: removing the packages stopped and removed the service and left no files"

# Removing the packages when no service is installed is quiet and clean.
# shellcheck disable=SC2086
dpkg_root -i $(for p in $expected; do echo "${deb[$p]}"; done) >"$work/install2.log" 2>&1 ||
  { cat "$work/install2.log"; fail "second dpkg -i"; }
# shellcheck disable=SC2046
dpkg_root -r $(for p in $expected; do echo "$p"; done | tac) >"$work/remove2.log" 2>&1 ||
  { cat "$work/remove2.log"; fail "dpkg -r without a service"; }
if grep -qi 'unhook\|could not' "$work/remove2.log"; then cat "$work/remove2.log"; fail "the prerm complained without a service"; fi
echo "ok: removal without a service installed"
