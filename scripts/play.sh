#!/usr/bin/env bash
# Builds the player in release form, installs it into a program directory and starts it.
#   scripts/play.sh [arguments for the player]
# ZB_PREFIX chooses the program directory (default: ./install). The player needs an X display.
set -euo pipefail
# Files named relative to where the user stands are made absolute before the script changes folder.
arguments=()
for word in "$@"; do
  if [ -e "$word" ]; then arguments+=("$(realpath "$word")"); else arguments+=("$word"); fi
done
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  echo "play.sh: no display: the player shows windows on an X server, and DISPLAY is not set." >&2
  echo "Run it inside a desktop session, or start one (for example: Xvfb :1 & DISPLAY=:1 scripts/play.sh)." >&2
  exit 1
fi
scripts/deps.sh play
build=${ZB_BUILD_DIR:-build/release}
prefix=${ZB_PREFIX:-$PWD/install}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build"
cmake --install "$build"
exec "$prefix/zimbrel2" ${arguments[@]+"${arguments[@]}"}
