#!/usr/bin/env bash
# A libFuzzer run of one fuzz target (built with clang under ASan and UBSan).
#   scripts/fuzz.sh <target> [seconds]     (default 600)
# Targets: every zb_fuzzer() of the tree (build/fuzz-build/fuzz/targets.txt
# lists them); scripts/fuzz-all.sh runs them all at once, scripts/fuzz-images.sh the
# three image targets (psd_fuzz, jpeg_fuzz, raw_fuzz) side by side.
# Seeds: the target's corpus folder build/fuzz/<name>/corpus, filled when empty
# from the target's kept inputs (its SEEDS folders); mp3_fuzz and mpeg_stream_fuzz
# start from short files made with sox and lame, ogg_fuzz from ones oggenc makes. Crashing inputs land in build/fuzz/<name>/
# (keep them beside the tests as regression files).
# ZB_FUZZ_PREBUILT=1 skips the build (scripts/fuzz-all.sh builds every target
# once before it starts them).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh <target> [seconds]}
seconds=${2:-600}
name=${target%_fuzz}
build=${ZB_BUILD_DIR:-build/fuzz-build}
if [ -z "${ZB_FUZZ_PREBUILT:-}" ]; then
  scripts/deps.sh
  command -v clang++ >/dev/null || { sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo; $sudo apt-get install -y -qq clang; }
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_FUZZ=ON -DZB_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$target"
fi
out=build/fuzz/$name
mkdir -p "$out/corpus"
if [ -z "$(ls -A "$out/corpus")" ]; then
  seeds=$(awk -v t="$target" '$1 == t { print $2 }' "$build/fuzz/targets.txt" 2>/dev/null || true)
  if [ -n "$seeds" ] && [ "$seeds" != "-" ]; then
    IFS=: read -r -a folders <<<"$seeds"
    for folder in "${folders[@]}"; do
      find "$folder" -maxdepth 1 -type f -exec cp {} "$out/corpus/" \;
    done
  fi
  # A few frames each: the fuzzer's inputs are as long as its longest seed,
  # and every frame of an input is decoded at each level of the decoder.
  # mpeg_stream_fuzz takes five bytes before the stream: the shape (through
  # the tag filter, length known, seekable, 1024-byte packets) and its moves.
  if { [ "$target" = mp3_fuzz ] || [ "$target" = mpeg_stream_fuzz ]; } && command -v sox >/dev/null &&
    command -v lame >/dev/null; then
    for seed in "44100 2 128" "22050 1 32" "8000 1 8" "48000 2 320"; do
      set -- $seed
      sox -n -r "$1" -c "$2" -b 16 "$out/s.wav" synth 0.12 sine 440 2>/dev/null
      lame --quiet -b "$3" "$out/s.wav" "$out/s.mp3"
      if [ "$target" = mp3_fuzz ]; then
        mv "$out/s.mp3" "$out/corpus/seed_$1_$2_$3.mp3"
      else
        { printf '\xa7\x1b\x64\x00\x03'; cat "$out/s.mp3"; } >"$out/corpus/seed_$1_$2_$3.bin"
        rm -f "$out/s.mp3"
      fi
    done
    rm -f "$out/s.wav"
  fi
  # ogg_fuzz takes four bytes before the stream: the shape (16-bit or float,
  # length known, seekable, 1024-byte packets) and a seek of 0.15 s after the
  # second packet.
  if [ "$target" = ogg_fuzz ] && command -v sox >/dev/null && command -v oggenc >/dev/null; then
    for seed in "44100 2 0 a6" "22050 1 -1 a7" "8000 1 2 a6"; do
      set -- $seed
      sox -n -r "$1" -c "$2" -b 16 "$out/s.wav" synth 0.3 sine 440 2>/dev/null
      oggenc --quiet -q "$3" -c title=Seed -o "$out/s.ogg" "$out/s.wav"
      { printf "\\x$4\\x0f\\x00\\x02"; cat "$out/s.ogg"; } >"$out/corpus/seed_$1_$2.bin"
    done
    rm -f "$out/s.wav" "$out/s.ogg"
  fi
fi
bin=$PWD/$build/fuzz/$target
cd "$out"
"$bin" -max_total_time="$seconds" -print_final_stats=1 corpus
