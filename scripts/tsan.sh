#!/usr/bin/env bash
# Optional: builds with ThreadSanitizer and runs the tests whose threads share
# strings, locks and registries.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${ZB_BUILD_DIR:-build/tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_TSAN=ON -DZB_TESTS=ON
cmake --build "$build" --target foundation_tests platform_tests qor_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
"$build/tests/foundation_tests"
"$build/tests/platform_tests"
"$build/tests/qor_tests"
