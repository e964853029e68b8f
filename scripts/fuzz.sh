#!/usr/bin/env bash
# A libFuzzer run of one fuzz target (built with clang under ASan and UBSan).
#   scripts/fuzz.sh <target> [seconds]     (default 600)
# Targets: every zb_fuzzer() of the tree (mp3_fuzz, xml_fuzz, archive_fuzz, ini_fuzz, registry_fuzz,
# qorconf_fuzz, script_fuzz, stream_fuzz, surface_draw_fuzz, psd_fuzz, jpeg_fuzz, raw_fuzz ...);
# scripts/fuzz-images.sh runs the three image targets side by side.
# Seeds: the target's corpus folder build/fuzz/<name>/corpus; mp3_fuzz starts
# from short files made with sox and lame. Crashing inputs land in
# build/fuzz/<name>/ (keep them beside the tests as regression files).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh <target> [seconds]}
seconds=${2:-600}
name=${target%_fuzz}
scripts/deps.sh
command -v clang++ >/dev/null || { sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo; $sudo apt-get install -y -qq clang; }
build=${ZB_BUILD_DIR:-build/fuzz-build}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_FUZZ=ON -DZB_TESTS=OFF >/dev/null
cmake --build "$build" --target "$target"
out=build/fuzz/$name
mkdir -p "$out/corpus"
if [ "$target" = mp3_fuzz ] && [ -z "$(ls -A "$out/corpus")" ] && command -v sox >/dev/null && command -v lame >/dev/null; then
  for spec in "44100 2 128" "22050 1 32" "8000 1 8" "48000 2 320"; do
    set -- $spec
    sox -n -r "$1" -c "$2" -b 16 "$out/s.wav" synth 0.3 sine 440 2>/dev/null
    lame --quiet -b "$3" "$out/s.wav" "$out/corpus/seed_$1_$2_$3.mp3"
  done
  rm -f "$out/s.wav"
fi
bin=$PWD/$build/fuzz/$target
cd "$out"
"$bin" -max_total_time="$seconds" -print_final_stats=1 corpus
