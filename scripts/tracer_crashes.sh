#!/bin/bash
# Prints, one a line and sorted, the names of the failed tests of a ctest run
# whose output shows the leak check's tracer crash ("Tracer caught signal")
# and no sanitizer report. The crash may be the test process's own, at its
# exit, or that of a game the test started, where it shows as the test's
# own failure (the game's exit status, its standard error in the message).
#   scripts/tracer_crashes.sh <LastTestsFailed.log> <LastTest.log>
set -u
failed="$1"
log="$2"
awk -v failed="$failed" '
  BEGIN { while ((getline line < failed) > 0) { sub(/^[0-9]+:/, "", line); want[line] = 1 } }
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
  !(name in want) { next }
  /Tracer caught signal/ { tracer[name] = 1 }
  /runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer: detected/ { report[name] = 1 }
  END { for (n in tracer) if (!(n in report)) print n }' "$log" | sort
