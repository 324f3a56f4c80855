#!/bin/sh
# Runs the save tests that need a real file system of their own (one that
# fills up, one that turns read-only): a 16 MB tmpfs is mounted as the
# temporary folder in a mount namespace of the test's own, which nothing
# outside sees. Where no namespace can be made the tests are skipped (77),
# except under ./test.sh (OSTREVANE_NO_SKIPS=1), where that is a failure.
#   run-on-small-disk.sh TEST_PROGRAM
set -u
prog=$1
if ! unshare -rm true 2>/dev/null; then
  if [ -n "${OSTREVANE_NO_SKIPS:-}" ] && [ "$OSTREVANE_NO_SKIPS" != 0 ]; then
    echo "run-on-small-disk: no mount namespace can be made here, which ./test.sh needs"
    exit 1
  fi
  echo "run-on-small-disk: no mount namespace can be made here; skipped"
  exit 77
fi
dir=$(mktemp -d)
unshare -rm sh -c '
  mount -t tmpfs -o size=16m ostrevane-small "$1" || exit 1
  TMPDIR="$1" OSTREVANE_SMALL_DISK="$1" "$2" --gtest_filter="SmallDiskSaves.*"
' sh "$dir" "$prog"
status=$?
rmdir "$dir"
exit $status
