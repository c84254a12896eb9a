#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demonstration program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "$root/build/tools/demo/brevant-demo" "$@"
