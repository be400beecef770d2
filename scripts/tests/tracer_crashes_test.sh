#!/bin/bash
# Which failed tests the sanitizer run's GL step gives a second run: a small
# ctest log with one test of each kind.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%s\n' 1:crash_at_exit 2:crash_in_game 3:real_failure 4:crash_and_report 5:crash_and_ubsan > "$work/failed"
entry() {  # name, output lines...
  local name="$1"
  shift
  printf '%s\n' "1/9 Testing: $name" "1/9 Test: $name" "Output:" "----" "$@" "<end of output>" "Test Failed."
}
{
  entry passed_with_crash "Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2"
  entry crash_at_exit "[  PASSED  ] 3 tests." "Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2" \
    "==12==LeakSanitizer has encountered a fatal error."
  entry crash_in_game "main_gltest.cpp:40: Failure" "Expected equality of these values:" "  r.exit_code" "    1" \
    "Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2" "==13==LeakSanitizer has encountered a fatal error." \
    "[  FAILED  ] NhbzoqStart.Runs"
  entry real_failure "main_gltest.cpp:40: Failure" "[  FAILED  ] NhbzoqStart.Runs"
  entry crash_and_report "==14==ERROR: AddressSanitizer: heap-use-after-free" \
    "Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2"
  entry crash_and_ubsan "game.cpp:9:3: runtime error: signed integer overflow" \
    "Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2"
} > "$work/log"

got=$(bash "$here/../tracer_crashes.sh" "$work/failed" "$work/log" | tr '\n' ' ')
want="crash_at_exit crash_in_game "
if [ "$got" = "$want" ]; then
  echo "1 passed, 0 failed"
else
  echo "second run for: '$got', expected '$want'"
  echo "0 passed, 1 failed"
  exit 1
fi
