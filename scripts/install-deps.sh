#!/usr/bin/env bash
# Installs what the kit needs to build and test on a Debian machine.
set -euo pipefail
packages=(cmake make g++ clang libgtest-dev libgmock-dev libbenchmark-dev pkg-config python3 python3-numpy python3-scipy
          python3-dev python3-pytest pybind11-dev  # the Python package and its tests
          help2man dpkg-dev file binutils
          libncurses-dev tmux)  # varnel: terminal console, end-to-end test
# systemd-analyze checks the driver service's unit file in the installer tests.
packages+=(systemd)
# The Vim syntax test runs vim itself.
packages+=(vim)
# scope's window (Qt 6 Widgets) and its test under a virtual X server.
packages+=(qt6-base-dev xvfb xauth)
# rondel-export's tests read its sigrok session files back with sigrok-cli.
packages+=(sigrok-cli)
# The simulator's JIT engine emits host code with asmjit.
packages+=(libasmjit-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
