#!/usr/bin/env bash
# Builds the tree (every component and program, no tests) with clang, warnings as errors: the
# second compiler, which the fuzz targets use, keeps accepting every source and every pixel
# fragment's assembly. CI runs it beside the sanitized GCC test build.
#   ZB_CLANG_BUILD_DIR picks the folder (default build/clang-check).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${ZB_CLANG_BUILD_DIR:-build/clang-check}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_TESTS=OFF -DZB_WERROR=ON >/dev/null
cmake --build "$build"
