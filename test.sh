#!/usr/bin/env bash
# Installs what is missing, checks the formatting of every C and C++ file, builds the tests with
# AddressSanitizer and UBSan (warnings are errors), runs them all, then runs the engine and shell
# tests again under ThreadSanitizer, then builds the Debian packages and tests them in a
# throwaway Debian 12 root (tests/install/package_test.sh; MYR_PACKAGE_TEST=0 leaves it out).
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
# The Debian packages: built, checked by lintian, installed and used in a throwaway root.
if [ "${MYR_PACKAGE_TEST:-1}" = 0 ]; then
  echo "SKIPPED: the Debian package test (MYR_PACKAGE_TEST=0)" >&2
else
  package=${MYR_PACKAGE_BUILD_DIR:-build/package}
  mkdir -p "$package"
  tests/install/package_test.sh "$package" .
fi
