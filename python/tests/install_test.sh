#!/usr/bin/env bash
# Installs the Python package alone into a scratch prefix and uses it from
# there: it imports, needs no kit library, and its installed example runs.
# usage: install_test.sh BUILD_DIR PYTHON PACKAGE_DIR(relative to the prefix)
set -euo pipefail
build=$1 python=$2 package_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component python >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install --component python"; }
case $package_dir in /*) site=$package_dir ;; *) site=$prefix/$package_dir ;; esac
[ -s "$site/talvor/__init__.py" ] || fail "no talvor package in $site"
module=$(ls "$site"/talvor/_talvor*.so) || fail "no extension module installed"
if ldd "$module" | grep -Eq 'lib(vireo|wicket|zelkan|calvix)'; then
  fail "the module needs a kit library: $(ldd "$module")"
fi
cd "$work"
PYTHONPATH=$site "$python" -c 'import talvor, sys; sys.exit(not talvor.__file__.startswith(sys.argv[1]))' "$site" ||
  fail "the installed package does not import from $site"
PYTHONPATH=$site "$python" "$prefix/share/talvor/examples/python/simulate_fir.py" >"$work/fir.log" ||
  { cat "$work/fir.log"; fail "the installed example did not run"; }
grep -q "y = 1.625" "$work/fir.log" || fail "the installed example printed $(cat "$work/fir.log")"
echo "ok: the package installs, imports and runs from $site"
