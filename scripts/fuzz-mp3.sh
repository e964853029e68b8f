#!/usr/bin/env bash
# Long fuzz run of the MPEG frame decoder with clang's libFuzzer under ASan and UBSan.
#   scripts/fuzz-mp3.sh [seconds]        (default 600)
# The corpus starts from a few short files made with sox and lame; crashing
# inputs are written to build/fuzz-mp3/ (keep them beside the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
out=build/fuzz-mp3
mkdir -p "$out/corpus"
command -v clang++ >/dev/null || { sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo; $sudo apt-get install -y -qq clang; }
core=$(ls audio/sources/mp3/*.cpp | grep -v -e Mp3Decoder -e MpegStream)
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -msse2 -I. $core \
  audio/sources/mp3/tests/Mp3Fuzz.cpp -o "$out/mp3_fuzz"
if [ -z "$(ls -A "$out/corpus")" ] && command -v sox >/dev/null && command -v lame >/dev/null; then
  for spec in "44100 2 128" "22050 1 32" "8000 1 8" "48000 2 320"; do
    set -- $spec
    sox -n -r "$1" -c "$2" -b 16 "$out/s.wav" synth 0.3 sine 440 2>/dev/null
    lame --quiet -b "$3" "$out/s.wav" "$out/corpus/seed_$1_$2_$3.mp3"
  done
  rm -f "$out/s.wav"
fi
cd "$out"
./mp3_fuzz -max_total_time="$seconds" -print_final_stats=1 corpus
