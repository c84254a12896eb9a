#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while from its
# committed corpus; new inputs go to a scratch folder, not into the corpus.
#   scripts/fuzz.sh [seconds per target] [target names...]
# A finding stops the run and leaves its input as crash-* in the scratch folder.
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
for name in "${targets[@]}"; do
  scratch="$dir/fuzz-work/$name"
  mkdir -p "$scratch"
  echo "fuzz: $name for ${seconds}s"
  (cd "$scratch" && "$dir/fuzz-bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
      "$scratch" "$root/tests/data/fuzz/$name" 2>&1 | tail -n 12)
done
