#!/usr/bin/env bash
# Runs every test suite of the build in ./build (or the folder given as $1).
set -euo pipefail
cd "$(dirname "$0")"
ctest --test-dir "${1:-build}" --output-on-failure -j "$(nproc)"
