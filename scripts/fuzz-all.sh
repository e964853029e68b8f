#!/usr/bin/env bash
# Every fuzz target of the tree under libFuzzer (clang, ASan and UBSan), each
# for the given time, several at once.
#   scripts/fuzz-all.sh [seconds] [parallel]   (defaults 300 s, half the cores)
# Each target runs as scripts/fuzz.sh runs it (its corpus and crashing inputs
# in build/fuzz/<name>/, its output in build/fuzz/<name>.log). The answer is
# 0 when no target found anything; else the failed targets are listed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
parallel=${2:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}
build=${ZB_BUILD_DIR:-build/fuzz-build}
scripts/deps.sh
command -v clang++ >/dev/null || { sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo; $sudo apt-get install -y -qq clang; }
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_FUZZ=ON -DZB_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzzers -- -j"$parallel"
mkdir -p build/fuzz
rm -f build/fuzz/failed.txt
targets=$(awk '{ print $1 }' "$build/fuzz/targets.txt")
echo "fuzzing $(echo "$targets" | wc -w) targets for ${seconds} s each, ${parallel} at a time"
# xargs answers 123 when any run failed; the summary below names them.
echo "$targets" | xargs -P "$parallel" -I{} sh -c \
  'ZB_FUZZ_PREBUILT=1 ZB_BUILD_DIR="$1" scripts/fuzz.sh "$2" "$3" >"build/fuzz/${2%_fuzz}.log" 2>&1 || echo "$2" >>build/fuzz/failed.txt' \
  sh "$build" {} "$seconds" || true
failed=0
for t in $targets; do
  log=build/fuzz/${t%_fuzz}.log
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  # libFuzzer's last rate: the inputs of the whole run over its time.
  rate=$(grep -o 'DONE .*exec/s: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if grep -qx "$t" build/fuzz/failed.txt 2>/dev/null; then
    echo "FAILED  $t ($runs runs): see $log and build/fuzz/${t%_fuzz}/"
    failed=1
  else
    echo "ok      $t ($runs runs, $rate a second)"
  fi
done
rm -f build/fuzz/failed.txt
exit $failed
