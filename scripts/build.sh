#!/usr/bin/env bash
# Configures and builds the project with CMake and Ninja (warnings are errors; ccache when installed).
#   scripts/build.sh            release-with-debug-info build of everything in build/
#   scripts/build.sh --run      the same configuration in build/, only what scripts/run.sh starts: the
#                               player with the libraries it loads, the sample recordings, the device
#                               simulator and the demonstration program (run.sh and CI build this)
#   scripts/build.sh --sanitize ASan + UBSan build in build-asan/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
extra=()
targets=()
case "${1:-}" in
  --sanitize)
    dir="$root/build-asan"
    extra+=(-DVV_SANITIZE=ON)
    ;;
  --run)
    targets=(veyvistrel vidmoctl glimra convexo ferrocast qualtide sample_media devsim_program brevant-demo)
    ;;
  "") ;;
  *)
    echo "usage: scripts/build.sh [--run | --sanitize]" >&2
    exit 2
    ;;
esac
cmake -S "$root" -B "$dir" -G Ninja -DVV_WERROR=ON "${extra[@]}" >/dev/null
if ((${#targets[@]})); then
  cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$(nproc)"
fi
