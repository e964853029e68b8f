#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
#   scripts/deps.sh          build and test packages
#   scripts/deps.sh bench    also the benchmark references
#   scripts/deps.sh play     without the test media tools and reference decoders
set -euo pipefail

packages=(cmake ninja-build g++ ccache pkg-config python3 libgtest-dev libgmock-dev)
packages+=(clang)                                     # the second compiler: CI's clang build, the fuzz targets
# What the deliverables link or open, one line per area.
packages+=(zlib1g-dev libminizip-dev)                 # ioworks: zip packages
packages+=(libasound2-dev)                            # audio devices
packages+=(libogg-dev libvorbis-dev)                  # the Ogg Vorbis decoder
packages+=(libx11-dev libxext-dev libxfixes-dev libxrandr-dev libart-2.0-dev)  # toolkit and surfaces
packages+=(libfreetype-dev libfontconfig-dev)         # the system fonts
packages+=(fonts-dejavu-core fonts-liberation2)       # faces the skins' font names resolve to
packages+=(libjpeg62-turbo-dev)                       # the JPEG loader
packages+=(librsvg2-bin netpbm)                        # the splash picture, rendered from its vector source
# Tests only: no deliverable links these.
if [ "${1:-}" != play ]; then
  packages+=(lame twolame sox vorbis-tools libmpg123-dev)  # audio media and the reference decoders
  packages+=(nginx tinyproxy python3-pyftpdlib icecast2 ezstream)  # network peers
  packages+=(xvfb xclip libxtst-dev libpng-dev xcompmgr)  # a private X server, the clipboard tool, input, screenshots, blending
  packages+=(id3v2 eyed3)                            # tag writers for the ID3 fixtures
  packages+=(imagemagick)                            # a layered PSD written by another program, seeds of the image fuzzers
  packages+=(xdg-utils)                              # the desktop's view of the exported file associations (xdg-mime)
  packages+=(libfftw3-dev)                           # the reference transform of the visual spectrum
fi
# Benchmark references.
if [ "${1:-}" = bench ]; then
  packages+=(libbenchmark-dev libexpat1-dev curl liblua5.4-dev libpixman-1-dev libsox-dev)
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
