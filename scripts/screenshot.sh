#!/usr/bin/env bash
# Makes the README's picture of the default skin: builds and installs the player into a scratch
# folder, starts it on a private X server with a dark desktop, playing a generated tone, and saves
# the screen around the main window.
#   scripts/screenshot.sh [output.png]      (default: docs/main_window.png)
# ZB_BUILD_DIR chooses the build folder (default: build/release, made in release form when absent).
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-docs/main_window.png}")
build=${ZB_BUILD_DIR:-build/release}
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF
fi
cmake --build "$build"
cmake --install "$build" --prefix "$scratch/app" >/dev/null

# A display nobody uses: the first free number from 90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 640x400x24 -br -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

mkdir -p "$scratch/home/run" "$scratch/music"
chmod 700 "$scratch/home/run"
sox -n -r 44100 -c 2 -b 16 "$scratch/music/Northern Lights.wav" synth 120 sine 220 sine 330 vol 0.3
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/home/run" XDG_CONFIG_HOME="$scratch/home/config" \
  XDG_DATA_HOME="$scratch/home/data" ZB2_AUDIO_SINK="file:$scratch/sink.raw" \
  "$scratch/app/zimbrel2" "$scratch/music/Northern Lights.wav" >/dev/null 2>&1 &
pids+=($!)
sleep "${ZB_SCREENSHOT_WAIT:-6}"

# The main window opens in the middle of the screen: 440 x 150 with a margin for the shadow.
mkdir -p "$(dirname "$output")"
import -window root -crop 480x190+80+105 +repage "$output"
echo "wrote $output"
