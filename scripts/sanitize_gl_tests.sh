#!/bin/bash
# Runs the GL tests of the sanitizer build once. At the exit of a GL test
# process, or of a game that a test starts, the leak check's thread-stopping
# tracer now and then crashes on one of the window system's threads ("Tracer
# caught signal 11"), whatever the test did; a test that failed with that
# crash in its output and no sanitizer report (scripts/tracer_crashes.sh) is
# run once more. Any other failure fails at once, so a fault that shows only
# in some runs is not passed by a lucky second run.
#   scripts/sanitize_gl_tests.sh <build folder> <jobs>
set -u
scripts=$(cd "$(dirname "$0")" && pwd)
cd "$1" || exit 1
jobs="$2"

ctest --output-on-failure -j "$jobs" -L gl && exit 0

failed=Testing/Temporary/LastTestsFailed.log
log=Testing/Temporary/LastTest.log
[ -s "$failed" ] && [ -s "$log" ] || exit 1

tracer_only=$(bash "$scripts/tracer_crashes.sh" "$failed" "$log")
all=$(sed 's/^[0-9]*://' "$failed" | sort)

if [ "$tracer_only" != "$all" ]; then
  echo "GL tests failed for a reason other than the leak check's tracer crash:" >&2
  comm -13 <(echo "$tracer_only") <(echo "$all") | sed 's/^/  /' >&2
  exit 1
fi
echo "Only the leak check's tracer crashed; running these once more:" $all
ctest --output-on-failure --rerun-failed
