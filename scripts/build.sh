#!/usr/bin/env bash
# Configures and builds the project with CMake and Ninja.
#   scripts/build.sh            release-with-debug-info build in build/
#   scripts/build.sh --sanitize ASan + UBSan build in build-asan/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
extra=()
if [[ "${1:-}" == "--sanitize" ]]; then
  dir="$root/build-asan"
  extra+=(-DVV_SANITIZE=ON)
fi
cmake -S "$root" -B "$dir" -G Ninja -DVV_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
