#!/usr/bin/env bash
# Installs the built kit into a scratch prefix and uses it as a user would:
# the layout, the man pages, then the examples built outside the tree once
# with pkg-config and once with find_package(Talvor), run against a talvord
# from that prefix.
# usage: install_test.sh BUILD_DIR C_COMPILER PROGRAM,PROGRAM,... MAN_PAGES(ON|OFF)
set -euo pipefail
build=$1 cc=$2 programs=$3 man_pages=$4
work=$(mktemp -d)
service=
cleanup() {
  if [ -n "$service" ]; then kill "$service" 2>/dev/null && wait "$service" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install"
}
libdir=
for d in lib lib64 lib/*-linux-gnu; do
  if [ -e "$prefix/$d/libvireo.so" ]; then libdir=$d && break; fi
done
[ -n "$libdir" ] || fail "no libvireo.so installed"

# Layout: programs, versioned libraries, headers, man pages, examples,
# documents, pkg-config and CMake package files.
[[ ",$programs," == *,talvord,* && ",$programs," == *,zelkan-acquire,* ]] ||
  fail "talvord and zelkan-acquire are not among the installed programs '$programs'"
version=$(sed -n 's/^Version: //p' "$build/pkgconfig/vireo.pc")
for program in ${programs//,/ }; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
  answer=$("$prefix/bin/$program" --version </dev/null 2>&1) || fail "$program --version failed: $answer"
  [ "$answer" = "$program (TALVOR kit) $version" ] || fail "$program --version says '$answer'"
  # A mistyped option is named, and the program fails (scope's window
  # leaves options to Qt).
  if [ "$program" != scope ]; then
    if answer=$(cd "$work" && "$prefix/bin/$program" --no-such-option </dev/null 2>&1); then
      fail "$program --no-such-option succeeded: $answer"
    fi
    [[ "$answer" == *"unknown option"*"--no-such-option"* ]] ||
      fail "$program --no-such-option says '$answer'"
  fi
  [ "$man_pages" = ON ] || continue
  page=$prefix/share/man/man1/$program.1.gz
  [ -s "$page" ] || fail "man page $page missing"
  gzip -t "$page" || fail "$page is not gzipped"
  zcat "$page" | grep -q '^\.TH' || fail "$page is not a man page"
  # The NAME line says what the program is, and the page renders cleanly.
  name_line=$(zcat "$page" | sed -n '/^\.SH NAME/{n;p;q}')
  [[ "$name_line" == "$program \\- "* && "$name_line" != *"from the TALVOR kit"* ]] ||
    fail "$page has the NAME line '$name_line'"
  warnings=$(zcat "$page" | groff -ww -man -Tutf8 -z 2>&1) || fail "groff fails on $page: $warnings"
  [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
  if command -v lexgrog >/dev/null; then lexgrog "$page" >/dev/null || fail "lexgrog cannot read $page"; fi
  zcat "$page" | grep -q '^\.SH "SEE ALSO"' || fail "$page has no SEE ALSO"
done
if [ "$man_pages" = ON ]; then
  zcat "$prefix/share/man/man1/talvord.1.gz" | grep -qF 'device\-dir' ||
    fail "talvord's man page does not carry its --help text"
  zcat "$prefix/share/man/man1/talvord.1.gz" | grep -qF 'TALVOR_DEVICE_DIR' ||
    fail "talvord's man page lists no environment"
  zcat "$prefix/share/man/man1/varnel.1.gz" | grep -q 'Unassemble' || fail "varnel's man page has no commands"
  zcat "$prefix/share/man/man1/rondel.1.gz" | grep -q 'SamplingRate' || fail "rondel's man page has no settings"
fi
for library in vireo wicket zelkan; do
  soname=$(readelf -d "$prefix/$libdir/lib$library.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ "$soname" =~ ^lib$library\.so\.[0-9]+$ ]] || fail "lib$library has SONAME '$soname'"
  [ -e "$prefix/$libdir/$soname" ] || fail "$soname missing"
  [ -s "$prefix/$libdir/pkgconfig/$library.pc" ] || fail "$library.pc missing"
done
for f in include/talvor.h include/talvor_ioctl.h include/zelkan.h include/talvor_version.h \
  share/talvor/examples/CMakeLists.txt share/talvor/examples/memory_roundtrip/memory_roundtrip.c \
  share/talvor/examples/zelkan_acquire/zelkan_acquire.c share/talvor/examples/rondel/record4.ini \
  share/talvor/examples/cmake-dsp/CMakeLists.txt share/talvor/examples/cmake-dsp/sum.dsp \
  share/talvor/examples/dsp/calvix.dsp share/vim/vimfiles/syntax/quillon.vim \
  share/vim/vimfiles/ftdetect/quillon.vim share/talvor/editors/vscode/talvor-dsp/package.json \
  "$libdir/cmake/Talvor/TalvorDspProgram.cmake" \
  share/doc/talvor/README.md share/doc/talvor/architecture.md \
  "$libdir/cmake/Talvor/TalvorConfig.cmake" "$libdir/cmake/Talvor/TalvorConfigVersion.cmake"; do
  [ -s "$prefix/$f" ] || fail "$f missing"
done
echo "ok: install layout"

# The installed programs find their libraries from anywhere.
(cd / && "$prefix/bin/zelkan-acquire" --help >/dev/null) || fail "installed zelkan-acquire does not start"

# A talvord from the prefix, on a private device directory and root (the
# port claims of services elsewhere on the machine are not its business).
export TALVOR_ROOT=$work/service-root
export TALVOR_DEVICE_DIR=$work/device
mkdir -p "$TALVOR_DEVICE_DIR"
"$prefix/bin/talvord" --device-dir "$TALVOR_DEVICE_DIR" --unpaced 2>"$work/talvord.log" &
service=$!
for _ in $(seq 100); do
  [ -S "$TALVOR_DEVICE_DIR/Talvor" ] && break
  kill -0 "$service" 2>/dev/null || { cat "$work/talvord.log"; fail "talvord ended"; }
  sleep 0.1
done
[ -S "$TALVOR_DEVICE_DIR/Talvor" ] || fail "talvord made no socket"
sleep 0.2

examples=$prefix/share/talvor/examples
run_examples() {
  local how=$1 roundtrip=$2 acquire=$3
  "$roundtrip" >"$work/$how-roundtrip.log" 2>&1 || { cat "$work/$how-roundtrip.log"; fail "$how: memory_roundtrip"; }
  grep -q identical "$work/$how-roundtrip.log" || fail "$how: memory_roundtrip read back other bytes"
  "$acquire" --buffers 2 >"$work/$how-acquire.log" 2>&1 ||
    { cat "$work/$how-acquire.log"; fail "$how: zelkan_acquire"; }
  echo "ok: $how: memory_roundtrip and zelkan_acquire ran against the installed talvord"
}

# With pkg-config, as a Makefile would.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion vireo)" = "$(pkg-config --modversion zelkan)" ] || fail "pkg-config versions differ"
mkdir -p "$work/pc"
# shellcheck disable=SC2046
"$cc" -o "$work/pc/memory_roundtrip" "$examples/memory_roundtrip/memory_roundtrip.c" \
  $(pkg-config --cflags --libs vireo) || fail "pkg-config build of memory_roundtrip"
# shellcheck disable=SC2046
"$cc" -o "$work/pc/zelkan_acquire" "$examples/zelkan_acquire/zelkan_acquire.c" \
  $(pkg-config --cflags --libs zelkan) || fail "pkg-config build of zelkan_acquire"
LD_LIBRARY_PATH=$prefix/$libdir run_examples pkg-config "$work/pc/memory_roundtrip" "$work/pc/zelkan_acquire"

# With find_package(Talvor), from the installed examples project.
unset PKG_CONFIG_PATH
cmake -S "$examples" -B "$work/cm" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  >"$work/cm.log" 2>&1 || { cat "$work/cm.log"; fail "find_package(Talvor) configure"; }
cmake --build "$work/cm" >>"$work/cm.log" 2>&1 || { cat "$work/cm.log"; fail "find_package(Talvor) build"; }
run_examples find_package "$work/cm/memory_roundtrip" "$work/cm/zelkan_acquire"

# A project with its own DSP program, in two commands as its README says:
# the DSP source is assembled in the build, the host program loads it and
# reads the DSP's result.
cp -r "$examples/cmake-dsp" "$work/dsp-src"
cmake -S "$work/dsp-src" -B "$work/dsp" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
  >"$work/dsp.log" 2>&1 || { cat "$work/dsp.log"; fail "cmake-dsp configure"; }
cmake --build "$work/dsp" >>"$work/dsp.log" 2>&1 || { cat "$work/dsp.log"; fail "cmake-dsp build"; }
for f in sum.dsh sum.dso sum.dss sum.dsc sum.dsl; do
  [ -s "$work/dsp/sum_dsp/$f" ] || fail "cmake-dsp: sum_dsp/$f not made"
done
grep -q 'line 14:     p = table;' "$work/dsp/sum_dsp/sum.dsl" || fail "cmake-dsp: the listing has no source lines"
"$work/dsp/sum_host" >"$work/dsp-run.log" 2>&1 || { cat "$work/dsp-run.log"; fail "cmake-dsp: sum_host"; }
grep -qx 'sum computed by the DSP: 136' "$work/dsp-run.log" || { cat "$work/dsp-run.log"; fail "cmake-dsp: wrong sum"; }
# A changed source is assembled again: one table entry 10 -> 20 adds 16.
sed -i 's/0F, 10 }/0F, 20 }/' "$work/dsp-src/sum.dsp"
cmake --build "$work/dsp" >>"$work/dsp.log" 2>&1 || { cat "$work/dsp.log"; fail "cmake-dsp rebuild"; }
"$work/dsp/sum_host" >"$work/dsp-run.log" 2>&1 || { cat "$work/dsp-run.log"; fail "cmake-dsp: sum_host after the change"; }
grep -qx 'sum computed by the DSP: 152' "$work/dsp-run.log" || { cat "$work/dsp-run.log"; fail "cmake-dsp: not reassembled"; }
# Mistakes in the DSP source fail the build, each with its place.
sed -i 's/total = 0;/total = = 0;/; s/goto again;/goto nowhere;/' "$work/dsp-src/sum.dsp"
if cmake --build "$work/dsp" >"$work/dsp-bad.log" 2>&1; then fail "cmake-dsp: a bad source built"; fi
grep -q 'sum.dsp:16:13: error:' "$work/dsp-bad.log" && grep -q 'sum.dsp:24:10: error: undefined symbol nowhere' "$work/dsp-bad.log" ||
  { cat "$work/dsp-bad.log"; fail "cmake-dsp: the build does not show both errors"; }
echo "ok: cmake-dsp built against the installed kit, ran, reassembled on change, reported its errors"

# A library the kit does not have is reported as missing.
mkdir -p "$work/missing"
cat >"$work/missing/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(missing LANGUAGES NONE)
find_package(Talvor REQUIRED COMPONENTS nosuchlibrary)
CMAKE
if cmake -S "$work/missing" -B "$work/missing/b" -DCMAKE_PREFIX_PATH="$prefix" >"$work/missing.log" 2>&1; then
  fail "find_package(Talvor COMPONENTS nosuchlibrary) succeeded"
fi
grep -q nosuchlibrary "$work/missing.log" || fail "the missing library is not named"
echo "ok: a missing component is named"
