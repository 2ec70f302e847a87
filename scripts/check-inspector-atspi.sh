#!/bin/sh
# Checks the property inspector through the platform accessibility bus (AT-SPI): starts the
# inspector host of the inspector tests on a virtual X display with a private D-Bus session,
# reads its rows with pyatspi and selects PATH, and lets the host check that PATH is current.
# Needs xvfb, at-spi2-core and python3-pyatspi (the system Python, where apt puts pyatspi). Usage: scripts/check-inspector-atspi.sh [build dir]
set -eu
build=${1:-build/test}
here=$(dirname "$0")
exec xvfb-run -a dbus-run-session -- sh -c "
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
  export MYR_ATSPI_HOLD_SECONDS=40 MYR_ATSPI_EXPECT_CURRENT=PATH
  '$build/tests/ui/inspector_tests' --gtest_also_run_disabled_tests --gtest_filter='*AtSpiHost' &
  host=\$!
  /usr/bin/python3 '$here/check-inspector-atspi.py'
  status=\$?
  wait \$host || status=1
  exit \$status
"
