#!/usr/bin/env bash
# Installs what is missing, checks the formatting of every C and C++ file, builds the tests with
# AddressSanitizer and UBSan, runs them all.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/check-format.sh --all
build=${MYR_TEST_BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMYR_SANITIZE=ON -DMYR_BUILD_TESTS=ON
cmake --build "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300
