#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while from its
# committed corpus; new inputs go to a scratch folder, not into the corpus.
#   scripts/fuzz.sh [seconds per target] [target names...]
# A finding (a broken rule or any sanitizer report) stops that target's run
# and leaves its input as crash-* in the scratch folder; its report is shown
# in full, the other targets still run, and the script then fails naming the
# targets that found something. Each run's whole output is kept beside its
# scratch folder as <name>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
shift || true
"$root/scripts/setup.sh"
dir="$root/build-fuzz"
cmake -S "$root" -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target fuzz_all -j "$(nproc)"
targets=("$@")
if ((${#targets[@]} == 0)); then
  for bin in "$dir"/fuzz-bin/fuzz_*; do targets+=("$(basename "$bin" | sed 's/^fuzz_//')"); done
fi
found=()
for name in "${targets[@]}"; do
  scratch="$dir/fuzz-work/$name"
  log="$dir/fuzz-work/$name.log"
  mkdir -p "$scratch"
  echo "fuzz: $name for ${seconds}s"
  if (cd "$scratch" && "$dir/fuzz-bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
        "$scratch" "$root/tests/data/fuzz/$name" >"$log" 2>&1); then
    grep -E '^(Done |stat::)' "$log" || tail -n 5 "$log"
  else
    found+=("$name")
    # The report from its first line on, with the name of the saved input.
    first=$(grep -n -m 1 -E 'ERROR: |runtime error: |rule broken' "$log" | cut -d: -f1 || true)
    tail -n +"${first:-1}" "$log"
    echo "fuzz: $name found something; its input is saved in $scratch, the whole output in $log"
  fi
done
if ((${#found[@]} > 0)); then
  echo "fuzz: findings in ${found[*]}" >&2
  exit 1
fi
