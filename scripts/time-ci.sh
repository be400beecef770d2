#!/usr/bin/env bash
# Times .ci/run the way CI runs it: a fresh clone, no compiler cache, pinned
# to a number of cores. .ci/run is `make test` then `make sanitize`; they run
# here as the same steps split in four, each timed on its own: the build of
# `make test`, its tests, the sanitizer build, its tests. Prints wall, user
# and system minutes per step and in total, and the size of the build
# folders; the run's output is kept in <work>/ci.log.
# Usage: scripts/time-ci.sh [cores (default 2)] [commit (default HEAD)]
#   cores: a count (the first N cores) or a list such as 6,7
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

# As .ci/run sets them.
export CI=true CCACHE_DISABLE=1 CCACHE_BASEDIR="$work/main" CCACHE_NOHASHDIR=true
steps=("build" "test" "sanitize-build" "sanitize")
# An older Makefile without the sanitizer build as a target of its own.
grep -q '^sanitize-build:' "$work/main/Makefile" || steps=("build" "test" "sanitize")

minutes() { awk -v s="$1" 'BEGIN { printf "%5.1f", s / 60 }'; }
status=0
total_real=0 total_user=0 total_sys=0
TIMEFORMAT='%R %U %S'
for step in "${steps[@]}"; do
  { time (cd "$work/main" && taskset -c "$cpus" make "$step" >> "$work/ci.log" 2>&1) ; } \
    2> "$work/times" || status=$?
  read -r real user sys < <(tail -n 1 "$work/times")
  printf 'time-ci: %-15s wall %s min, user %s min, system %s min\n' "make $step" \
    "$(minutes "$real")" "$(minutes "$user")" "$(minutes "$sys")"
  total_real=$(awk -v a="$total_real" -v b="$real" 'BEGIN { print a + b }')
  total_user=$(awk -v a="$total_user" -v b="$user" 'BEGIN { print a + b }')
  total_sys=$(awk -v a="$total_sys" -v b="$sys" 'BEGIN { print a + b }')
  [ "$status" -eq 0 ] || break
done
cpu=$(awk -v a="$total_user" -v b="$total_sys" 'BEGIN { print a + b }')
echo "time-ci: exit $status; wall $(minutes "$total_real") min, user $(minutes "$total_user") min," \
  "system $(minutes "$total_sys") min, CPU $(minutes "$cpu") min"
du -sh "$work/main"/build* 2>/dev/null | sed 's/^/time-ci: /'
echo "time-ci: log in $work/ci.log"
exit "$status"
