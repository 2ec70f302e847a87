#!/usr/bin/env bash
# Installs what is missing, checks the formatting of every C and C++ file, builds the tests with
# AddressSanitizer and UBSan (warnings are errors), runs them all, then runs the engine and shell
# tests again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/check-format.sh --all
build=${MYR_TEST_BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMYR_SANITIZE=ON -DMYR_BUILD_TESTS=ON
cmake --build "$build"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300)
# The engine takes calls from any thread: its tests and the session layer's also run under
# ThreadSanitizer, in a build folder of their own that builds only what they need.
tsan=${MYR_TSAN_BUILD_DIR:-build/tsan}
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMYR_TSAN=ON -DMYR_BUILD_TESTS=ON
cmake --build "$tsan" --target velko32 engine_tests engine_unit_tests shell_tests
(cd "$tsan" && ctest --output-on-failure -j2 --timeout 300 -L '^(engine_tests|engine_unit_tests|shell_tests)$')
