#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player on the generated sample recording
# (a ceiling-mounted fisheye scene). Needs a display: with none, run it on a virtual X server:
#   scripts/with-xvfb.sh scripts/run.sh
#   scripts/run.sh FILE     plays FILE (*.mp4 or *.264) instead of the sample
#   scripts/run.sh demo ... runs the network library's demonstration program
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
if [[ "${1:-}" == "demo" ]]; then
  shift
  exec "$root/build/tools/demo/brevant-demo" "$@"
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: no display; start the player on a virtual X server with: scripts/with-xvfb.sh scripts/run.sh" >&2
  exit 2
fi
file="${1:-$root/build/media/ceiling_512.mp4}"
exec "$root/build/player/veyvistrel" "$file"
