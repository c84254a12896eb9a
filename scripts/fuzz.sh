#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while from its
# committed corpus; new inputs go to a scratch folder, not into the corpus.
#   [FUZZ_JOBS=n] scripts/fuzz.sh [seconds per target] [target names...]
# FUZZ_JOBS (default 1) is how many targets run at once; each target's summary
# is shown when its run ends.
# A finding (a broken rule or any sanitizer report) stops that target's run
# and leaves its input as crash-* in the scratch folder; its report is shown
# in full, the other targets still run, and the script then fails naming the
# targets that found something. Each run's whole output is kept beside its
# scratch folder as <name>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
shift || true
jobs="${FUZZ_JOBS:-1}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: FUZZ_JOBS must be a whole number of at least 1, not '$jobs'" >&2
  exit 2
fi
"$root/scripts/setup.sh"
dir="$root/build-fuzz"
cmake -S "$root" -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target fuzz_all -j "$(nproc)"
targets=("$@")
if ((${#targets[@]} == 0)); then
  for bin in "$dir"/fuzz-bin/fuzz_*; do targets+=("$(basename "$bin" | sed 's/^fuzz_//')"); done
fi
work="$dir/fuzz-work"
mkdir -p "$work"

# Runs one target; its summary is written to <name>.summary and shown in one
# piece (under a lock, so parallel runs do not mix their reports). A finding
# leaves <name>.found for the tally at the end.
run_target() {
  local name="$1" scratch="$work/$1" log="$work/$1.log" summary="$work/$1.summary" first
  mkdir -p "$scratch"
  rm -f "$work/$name.found"
  if (cd "$scratch" && "$dir/fuzz-bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
        "$scratch" "$root/tests/data/fuzz/$name" >"$log" 2>&1); then
    { echo "fuzz: $name done"; grep -E '^(Done |stat::)' "$log" || tail -n 5 "$log"; } >"$summary"
  else
    touch "$work/$name.found"
    # The report from its first line on, with the name of the saved input.
    first=$(grep -n -m 1 -E 'ERROR: |runtime error: |rule broken' "$log" | cut -d: -f1 || true)
    { tail -n +"${first:-1}" "$log"
      echo "fuzz: $name found something; its input is saved in $scratch, the whole output in $log"; } >"$summary"
  fi
  flock "$work/.output.lock" cat "$summary"
}

running=0
for name in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  echo "fuzz: $name for ${seconds}s"
  run_target "$name" &
  running=$((running + 1))
done
wait
found=()
for name in "${targets[@]}"; do
  if [[ -e "$work/$name.found" ]]; then found+=("$name"); fi
done
if ((${#found[@]} > 0)); then
  echo "fuzz: findings in ${found[*]}" >&2
  exit 1
fi
