#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
#   scripts/deps.sh          build and test packages
#   scripts/deps.sh bench    also the benchmark references
#   scripts/deps.sh play     without the test media tools and reference decoders
set -euo pipefail

packages=(cmake ninja-build g++ ccache pkg-config python3 libgtest-dev libgmock-dev zlib1g-dev libminizip-dev
          libasound2-dev)
# Test media, reference decoders and the network peers (tests only; no deliverable links them).
if [ "${1:-}" != play ]; then
  packages+=(lame twolame sox libmpg123-dev nginx tinyproxy python3-pyftpdlib id3v2 eyed3)
fi
if [ "${1:-}" = bench ]; then
  packages+=(libbenchmark-dev libexpat1-dev curl liblua5.4-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
