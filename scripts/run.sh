#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player on the generated sample recording
# (a ceiling-mounted fisheye scene). Needs a display: with none, run it on a virtual X server:
#   scripts/with-xvfb.sh scripts/run.sh
#   scripts/run.sh FILE     plays FILE (*.mp4 or *.264) instead of the sample
#   scripts/run.sh live [N] starts the device simulator in the background, then the player logged in
#                           to it, showing the live stream of channel N (1 or 2; 1 when not given)
#   scripts/run.sh demo [HOST PORT]
#                           runs the network library's demonstration program against the device
#                           simulator (started in the background and stopped at the end), or
#                           against the device at HOST PORT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --run
work=""
devsim_pid=""
cleanup() {
  if [[ -n "$devsim_pid" ]]; then
    kill "$devsim_pid" 2>/dev/null || true
    wait "$devsim_pid" 2>/dev/null || true
  fi
  if [[ -n "$work" ]]; then rm -rf "$work"; fi
}

# Starts the simulator on port $1 and reads its listing up to "devsim ready"; the rest of its
# output goes to the log. Fails when the simulator ends first (for example, the port is taken).
start_devsim() {
  exec {out}< <(exec "$root/build/bin/devsim" --port "$1" 2>>"$work/devsim.err")
  devsim_pid=$!
  port=""
  local line
  while IFS= read -r -u "$out" line; do
    if [[ "$line" == "devsim tcp "* ]]; then port=${line#devsim tcp }; fi
    if [[ "$line" == "devsim ready" ]]; then
      cat <&"$out" >"$log" &
      exec {out}<&-
      return 0
    fi
  done
  exec {out}<&-
  wait "$devsim_pid" 2>/dev/null || true
  devsim_pid=""
  return 1
}

# Private copy of the test login secrets, shared by the simulator and the library (the library
# refuses a secrets file that others may read).
use_test_secrets() {
  install -m 600 "$root/tests/data/login_secrets.conf" "$work/login_secrets.conf"
  export BREVANT_SECRETS_FILE="$work/login_secrets.conf"
}

if [[ "${1:-}" == "demo" ]]; then
  shift
  demo="$root/build/tools/demo/brevant-demo"
  if [[ $# -ne 0 ]]; then
    # A device of the user's: the program checks the arguments. The password is asked for
    # (without echo) unless BREVANT_DEMO_PASSWORD is set; it never goes on a command line.
    if [[ $# -eq 2 && -z "${BREVANT_DEMO_PASSWORD+set}" && -t 0 ]]; then
      read -rsp "run.sh: password of ${BREVANT_DEMO_USER:-admin} at $1: " BREVANT_DEMO_PASSWORD
      echo
      export BREVANT_DEMO_PASSWORD
    fi
    exec "$demo" "$@"
  fi
  # No address: the demonstration runs against the device simulator on a free port, which
  # stops when it ends.
  work=$(mktemp -d "${TMPDIR:-/tmp}/vv-demo.XXXXXX")
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  use_test_secrets
  log="$root/build/devsim-demo.log"
  if ! start_devsim 0; then
    cat "$work/devsim.err" >&2
    echo "run.sh: the device simulator did not start" >&2
    exit 1
  fi
  echo "run.sh: device simulator listening on 127.0.0.1 port $port (log: $log)"
  status=0
  BREVANT_DEMO_USER=admin BREVANT_DEMO_PASSWORD=12345 "$demo" 127.0.0.1 "$port" || status=$?
  exit "$status"
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: no display; start the player on a virtual X server with: scripts/with-xvfb.sh scripts/run.sh ${1:-}" >&2
  exit 2
fi
# The mounting type ("CurPlacingType": 1 wall, 2 floor, 3 ceiling) of a generated sample, from
# its name; empty for any other file.
sample_mounting() {
  case "$(basename "$1")" in
    wall_*) echo 1 ;;
    floor_*) echo 2 ;;
    ceiling_*) echo 3 ;;
  esac
}

# Private player settings in $work/config holding the given lines, so that the user's own
# settings stay as they are.
write_settings() {
  mkdir -m 700 "$work/config" "$work/config/veyvistrel"
  printf '%s\n' '[Software\VeyVistrel]' "$@" >"$work/config/veyvistrel/VeyVistrel.ini"
  chmod 600 "$work/config/veyvistrel/VeyVistrel.ini"
}

if [[ "${1:-}" != "live" ]]; then
  file="${1:-$root/build/media/ceiling_512.mp4}"
  mounting=$(sample_mounting "$file")
  if [[ "$(dirname "$(realpath -m "$file")")" != "$root/build/media" || -z "$mounting" ]]; then
    exec "$root/build/player/veyvistrel" "$file"
  fi
  # A generated sample plays with the mounting type it was made with.
  work=$(mktemp -d "${TMPDIR:-/tmp}/vv-run.XXXXXX")
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  write_settings "\"CurPlacingType\"=dword:$(printf '%08x' "$mounting")"
  status=0
  XDG_CONFIG_HOME="$work/config" "$root/build/player/veyvistrel" "$file" || status=$?
  exit "$status"
fi

channel="${2:-1}"
case "$channel" in
  1) channel_sample=ceiling_512.ps ;;
  2) channel_sample=wall_512_audio.ps ;;
  *) echo "run.sh: the device simulator has channels 1 and 2" >&2; exit 2 ;;
esac
# Live: the simulator and the player share a private copy of the test login secrets (the
# library refuses a secrets file that others may read). The player runs with private settings
# whose login password is the simulator's test password and whose mounting type is that of the
# channel's sample: a password is never given on a command line, and the user's own settings
# stay as they are.
work=$(mktemp -d "${TMPDIR:-/tmp}/vv-live.XXXXXX")
trap cleanup EXIT
trap 'exit 130' INT TERM
use_test_secrets
log="$root/build/devsim-live.log"

# The port that the login dialog fills in when it is free, else any free one.
if ! start_devsim 8000 && ! start_devsim 0; then
  cat "$work/devsim.err" >&2
  echo "run.sh: the device simulator did not start" >&2
  exit 1
fi
echo "run.sh: device simulator listening on 127.0.0.1 port $port (channels 1 and 2; log: $log)"
write_settings '"DefaultLoginPassword"="12345"' \
  "\"CurPlacingType\"=dword:$(printf '%08x' "$(sample_mounting "$channel_sample")")"
echo "run.sh: the player logs in as admin and shows channel $channel; Open > Real Stream opens another" \
  "channel (password 12345)"
status=0
XDG_CONFIG_HOME="$work/config" "$root/build/player/veyvistrel" --live 127.0.0.1 --port "$port" --user admin \
  --channel "$channel" || status=$?
exit "$status"
