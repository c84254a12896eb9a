#!/usr/bin/env bash
# Installs what is missing, builds once with ASan + UBSan and runs every test.
#   scripts/test.sh [ctest options]            the sanitizer build in build-asan/ and its whole suite
#   scripts/test.sh --release [ctest options]  the release build (scripts/build.sh, every target) in build/
#                                              and its whole suite: what a user builds, without the
#                                              sanitizers' quarantine and poisoning
#   scripts/test.sh --tsan [ctest options]     the ThreadSanitizer build in build-tsan/ and the suite of
#                                              what runs threads; any data race or lock-order inversion
#                                              stops the test that shows it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
if [[ "${1:-}" == "--release" ]]; then
  shift
  "$root/scripts/build.sh"
  cd "$root/build"
elif [[ "${1:-}" == "--tsan" ]]; then
  shift
  "$root/scripts/build.sh" --tsan
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:detect_deadlocks=1:suppressions=$root/tests/tsan.supp"
  cd "$root/build-tsan"
else
  "$root/scripts/build.sh" --sanitize
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:suppressions=$root/tests/asan.supp"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  cd "$root/build-asan"
fi
# Twice as many tests as cores: many of them spend most of their time waiting on a simulated device or a
# virtual X server, and every test waits on events, never on a moment, so the extra load is safe.
ctest -j "$((2 * $(nproc)))" --output-on-failure --timeout 300 "$@"
