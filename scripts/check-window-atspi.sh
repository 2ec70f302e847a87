#!/bin/sh
# Checks the main window through the platform accessibility bus (AT-SPI): starts the window
# host of the ui tests on a virtual X display with a private D-Bus session, lists the roles
# and names of its accessible tree with pyatspi and fails on a shown interactive control
# without a name, on a status bar whose text is not its description, and on tabs reported for
# pages that are not shown. Needs xvfb, at-spi2-core and python3-pyatspi (the system Python,
# where apt puts pyatspi). Usage: scripts/check-window-atspi.sh [build dir]
set -eu
build=${1:-build/test}
here=$(dirname "$0")
done_file=$(mktemp -u /tmp/window-atspi.XXXXXX)
expect_file=$(mktemp /tmp/window-atspi-expect.XXXXXX)
trap 'rm -f "$expect_file"' EXIT
xvfb-run -a dbus-run-session -- sh -c "
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
  export MYR_ATSPI_HOLD_SECONDS=60 MYR_ATSPI_DONE_FILE='$done_file'
  export MYR_ATSPI_EXPECT_FILE='$expect_file'
  '$build/tests/ui/ui_tests' --gtest_also_run_disabled_tests --gtest_filter='*AtSpiWindowHost' >/dev/null &
  host=\$!
  /usr/bin/python3 '$here/check-window-atspi.py'
  status=\$?
  touch '$done_file'
  wait \$host || status=1
  rm -f '$done_file'
  exit \$status
"
