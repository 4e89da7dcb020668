#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), then
# configures and builds Kemlu into ./build (or the folder given as $1).
# Extra arguments after the folder go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake ninja-build pkg-config bison zlib1g-dev libpcre2-dev libssl-dev libgtest-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

build=${1:-build}
shift || true
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build" -j "${KEMLU_JOBS:-$(nproc)}"
