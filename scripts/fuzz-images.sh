#!/usr/bin/env bash
# Long libFuzzer runs of the image parsers with ASan and UBSan, side by side: psd_fuzz, jpeg_fuzz
# and raw_fuzz, each for the given seconds (default 600).
#   scripts/fuzz-images.sh [seconds]
# Each runs as scripts/fuzz.sh runs it (output in build/fuzz/<name>.log). Seeds: small files
# ImageMagick writes into an empty corpus (build/fuzz/<name>/corpus), and the kept inputs of
# imageloaders/tests/data/<kind>-fuzz. Crashing inputs land in build/fuzz/<name>/ (keep them in
# that data folder, where the suite feeds them on every run). The script fails when any run found
# one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
scripts/deps.sh
command -v clang++ >/dev/null || { sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo; $sudo apt-get install -y -qq clang; }
build=${ZB_BUILD_DIR:-build/fuzz-build}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_FUZZ=ON -DZB_TESTS=OFF >/dev/null
cmake --build "$build" --target psd_fuzz jpeg_fuzz raw_fuzz
seed() {
  local c=build/fuzz/$1/corpus
  mkdir -p "$c"
  [ -z "$(ls -A "$c")" ] || return 0
  case $1 in
    psd)
      convert -size 6x4 'xc:rgb(200,100,50)' \( -size 3x2 gradient:red-blue -alpha set -channel A -fx 'i/w' \
        +channel -repage +1+1 -set label A \) \( -size 2x2 'xc:rgba(10,200,30,0.5)' -repage +4+2 -set label B \) \
        -depth 8 -compress RLE "$c/layered.psd"
      convert -size 5x3 'xc:gray(40)' -depth 8 -type Grayscale "$c/grey.psd" ;;
    jpeg)
      convert -size 16x8 gradient:red-blue -quality 75 "$c/colour.jpg"
      convert -size 16x8 gradient: -interlace Plane -quality 60 "$c/grey-progressive.jpg" ;;
    raw)
      printf 'RAW\x18\x02\x00\x02\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c' > "$c/rgb.raw"
      printf 'RAW\x20\x01\x00\x01\x00\x01\x02\x03\x04' > "$c/rgba.raw" ;;
  esac
}
pids=()
for kind in psd jpeg raw; do
  seed $kind
  cp -n imageloaders/tests/data/$kind-fuzz/* "build/fuzz/$kind/corpus/" 2>/dev/null || true
  ZB_FUZZ_PREBUILT=1 ZB_BUILD_DIR="$build" scripts/fuzz.sh ${kind}_fuzz "$seconds" > build/fuzz/$kind.log 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  kind=$(echo psd jpeg raw | cut -d' ' -f$((i + 1)))
  if wait "${pids[$i]}"; then
    echo "ok      ${kind}_fuzz ($(grep -o 'stat::number_of_executed_units: *[0-9]*' build/fuzz/$kind.log | grep -o '[0-9]*$') runs)"
  else
    echo "FAILED  ${kind}_fuzz: see build/fuzz/$kind.log and build/fuzz/$kind/"
    status=1
  fi
done
exit $status
