#!/usr/bin/env bash
# Long fuzz run of the MPEG frame decoder with clang's libFuzzer under ASan and UBSan.
#   scripts/fuzz-mp3.sh [seconds]        (default 600)
# The corpus starts from a few short files made with sox and lame; crashing
# inputs are written to build/fuzz/mp3/ (keep them beside the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/fuzz.sh mp3_fuzz "${1:-600}"
