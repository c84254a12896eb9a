#!/usr/bin/env bash
# Configures and builds the project with CMake and Ninja (warnings are errors; ccache when installed).
#   scripts/build.sh            release-with-debug-info build of everything in build/
#   scripts/build.sh --run      the same configuration in build/, only what scripts/run.sh starts: the
#                               player with the libraries it loads, the sample recordings, the device
#                               simulator and the demonstration program (run.sh and CI build this)
#   scripts/build.sh --sanitize ASan + UBSan build in build-asan/
#   scripts/build.sh --tsan     ThreadSanitizer build in build-tsan/ of what runs threads: the libraries,
#                               the stand-ins, the renderer, the player's play layer, the tools the tests
#                               start and their tests (release with debug information)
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
  --tsan)
    dir="$root/build-tsan"
    extra+=(-DVV_TSAN=ON)
    ;;
  --run)
    targets=(veyvistrel vidmoctl glimra convexo ferrocast qualtide sample_media devsim_program brevant-demo)
    ;;
  "") ;;
  *)
    echo "usage: scripts/build.sh [--run | --sanitize | --tsan]" >&2
    exit 2
    ;;
esac
cmake -S "$root" -B "$dir" -G Ninja -DVV_WERROR=ON "${extra[@]}" >/dev/null
if ((${#targets[@]})); then
  cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$(nproc)"
fi
