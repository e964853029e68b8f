#!/usr/bin/env bash
# Runs test programs over and over, several at once, and stops at the first
# failure (a flaky test is a defect: this is how it is found).
#   scripts/stress.sh [runs] [parallel] [test program...]
# Defaults: 200 runs of the threaded audio suites, 8 at a time, from the
# test build (build/asan, made by scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
parallel=${2:-8}
shift 2 2>/dev/null || shift $#
build=${ZB_BUILD_DIR:-build/asan}
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=("$build/tests/audiomixer_tests" "$build/tests/zb2_audiosys_tests")
fi
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
run_one() {
  local program=$1 round=$2 log=$3
  if ! "$program" >"$log/$round.$(basename "$program").out" 2>&1; then
    echo "FAILED: $program (run $round), output:"
    tail -40 "$log/$round.$(basename "$program").out"
    return 255
  fi
}
export -f run_one
for round in $(seq 1 "$runs"); do
  for p in "${programs[@]}"; do echo "$p $round $log"; done
done | xargs -P "$parallel" -n 3 bash -c 'run_one "$@"' _
echo "$runs runs of ${#programs[@]} programs, $parallel at a time: all passed"
