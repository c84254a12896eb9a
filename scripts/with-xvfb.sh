#!/bin/sh
# Runs a command against a private virtual X server. The server picks a free
# display number itself (-displayfd), so any number of these run in parallel.
# Usage: with-xvfb.sh program [arguments...]
set -eu
dir=$(mktemp -d "${TMPDIR:-/tmp}/vv-xvfb.XXXXXX")
fifo="$dir/display"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" >"$dir/log" 2>&1 &
server=$!
cleanup() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM
read -r number <"$fifo" || { cat "$dir/log" >&2; exit 1; }
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
