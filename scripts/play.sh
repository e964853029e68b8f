#!/usr/bin/env bash
# Builds the player in release form, installs it into a program directory and runs it.
#   scripts/play.sh [arguments for the player]
# ZB_PREFIX chooses the program directory (default: ./install).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh play
build=${ZB_BUILD_DIR:-build/release}
prefix=${ZB_PREFIX:-$PWD/install}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZB_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$build"
cmake --install "$build"
if [ -x "$prefix/zimbrel2" ]; then
  exec "$prefix/zimbrel2" "$@"
fi
echo "Installed the component libraries into $prefix/orvane (registered in $prefix/orvane/qorlib.conf)."
echo "The player program itself is not built yet: the launcher arrives with the user interface."
