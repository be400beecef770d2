#!/bin/bash
# The instruction-count script on a benchmark binary that loads what the
# game's do: both sizes counted, the second costing twice the first.
set -u
here=$(cd "$(dirname "$0")" && pwd)
fixture="$1"

if ! out=$(python3 "$here/../bench_instructions.py" "$fixture" BM_Sum '*sumTo(*' 1000 2000 2>&1); then
  echo "$out"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "$out"
if echo "$out" | grep -Eq '^BM_Sum/2000: [0-9,]+ instructions per call  x(1\.9[5-9]|2\.0[0-5])$'; then
  echo "1 passed, 0 failed"
else
  echo "expected BM_Sum/2000 at about x2.00"
  echo "0 passed, 1 failed"
  exit 1
fi
