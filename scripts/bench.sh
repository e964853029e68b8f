#!/usr/bin/env bash
# Builds the benchmarks in release form and runs them; each prints our figure
# beside a reference's for the same input.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
build=${ZB_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF -DZB_BENCHMARKS=ON
cmake --build "$build"
for b in "$build"/benchmarks/*; do
  [ -x "$b" ] && "$b" "$@"
done
