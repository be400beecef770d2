#!/bin/bash
# Runs the GL tests of the sanitizer build once. At the exit of a GL test
# process the leak check's thread-stopping tracer now and then crashes on one
# of the window system's threads ("Tracer caught signal 11"), whatever the
# test did; a test that failed that way and no other is run once more. Any
# other failure fails at once, so a fault that shows only in some runs is not
# passed by a lucky second run.
#   scripts/sanitize_gl_tests.sh <build folder> <jobs>
set -u
cd "$1" || exit 1
jobs="$2"

ctest --output-on-failure -j "$jobs" -L gl && exit 0

failed=Testing/Temporary/LastTestsFailed.log
log=Testing/Temporary/LastTest.log
[ -s "$failed" ] && [ -s "$log" ] || exit 1

# Names of the failed tests whose output shows the tracer crash and nothing
# else that fails a test: no test failure, no sanitizer report.
tracer_only=$(awk -v failed="$failed" '
  BEGIN { while ((getline line < failed) > 0) { sub(/^[0-9]+:/, "", line); want[line] = 1 } }
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
  !(name in want) { next }
  /Tracer caught signal/ { tracer[name] = 1 }
  /\[  FAILED  \]|runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer: detected/ { other[name] = 1 }
  END { for (n in tracer) if (!(n in other)) print n }' "$log" | sort)
all=$(sed 's/^[0-9]*://' "$failed" | sort)

if [ "$tracer_only" != "$all" ]; then
  echo "GL tests failed for a reason other than the leak check's tracer crash:" >&2
  comm -13 <(echo "$tracer_only") <(echo "$all") | sed 's/^/  /' >&2
  exit 1
fi
echo "Only the leak check's tracer crashed; running these once more:" $all
ctest --output-on-failure --rerun-failed
