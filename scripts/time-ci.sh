#!/usr/bin/env bash
# Times .ci/run the way CI runs it: a fresh clone, no compiler cache, pinned
# to a number of cores. Prints the wall time, the CPU time and the size of
# the build folders; the run's output is kept in <work>/ci.log.
# Usage: scripts/time-ci.sh [cores (default 2)] [commit (default HEAD)]
#   cores: a count (the first N cores) or a list such as 2,3
set -euo pipefail
cores=${1:-2}
ref=${2:-HEAD}
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse "$ref")
work=$(mktemp -d "${TMPDIR:-/tmp}/zoq-ci.XXXXXX")
git clone -q --no-checkout "$repo" "$work/main"
git -C "$work/main" checkout -q "$commit"
# CI lays a copy of shared/ beside the clone.
[ -d "$repo/../shared" ] && cp -r "$repo/../shared" "$work/shared"

if [[ $cores == *,* ]]; then cpus=$cores; else cpus=$(seq -s, 0 $((cores - 1))); fi
echo "time-ci: $commit on cores $cpus, compiler cache off, in $work"
status=0
TIMEFORMAT='%R %U %S'
{ time (cd "$work/main" && CI=true CCACHE_DISABLE=1 taskset -c "$cpus" bash .ci/run \
    > "$work/ci.log" 2>&1) ; } 2> "$work/times" || status=$?
read -r real user sys < <(tail -n 1 "$work/times")
minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }
echo "time-ci: exit $status; wall $(minutes "$real") min, user $(minutes "$user") min, system $(minutes "$sys") min"
du -sh "$work/main"/build* 2>/dev/null | sed 's/^/time-ci: /'
echo "time-ci: log in $work/ci.log"
exit "$status"
