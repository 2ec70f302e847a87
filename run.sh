#!/usr/bin/env bash
# Installs what is missing, builds in Release, prepares the default environment on first use
# and starts MYR Administrator. Arguments are passed on to the program.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
scripts/setup.sh
build=${MYR_RUN_BUILD_DIR:-build/release}
case $build in /*) ;; *) build=$here/$build ;; esac
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMYR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

# The machine hive and the default configuration file: /etc/myr for a machine-wide set-up,
# the user's data directory when /etc/myr cannot be written.
if [ -z "${MYR_SYSTEM_REGISTRY:-}" ]; then
  if mkdir -p /etc/myr 2>/dev/null && [ -w /etc/myr ]; then
    export MYR_SYSTEM_REGISTRY=/etc/myr/system.reg
  else
    export MYR_SYSTEM_REGISTRY="${XDG_DATA_HOME:-$HOME/.local/share}/myr/system.reg"
  fi
fi
"$here/scripts/prepare-env.sh" "$build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: run under Xvfb (xvfb-run ./run.sh) or set QT_QPA_PLATFORM=offscreen." >&2
  exit 2
fi
exec "$build/app/myradmin" "$@"
