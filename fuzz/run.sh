#!/usr/bin/env bash
# One fuzz target, as make fuzz runs it: every committed input once (the
# regression inputs), then new inputs for a bounded time. Exits 1 on a crash, a
# sanitizer report, a leak, a timeout or memory exhaustion, and leaves the input
# that did it under the build folder.
#   fuzz/run.sh BUILD_DIR TARGET SECONDS     (TARGET: compute_te or dump_reader)
set -uo pipefail
build=$1
target=$2
seconds=$3

exe=$build/${target}_fuzz
seeds=fuzz/corpus/$target
# New inputs go here, never into the committed corpus, which is read only.
scratch=$build/corpus/$target
artifacts=$build/artifacts
logs=$build/logs
mkdir -p "$scratch" "$artifacts" "$logs"

# Each input is small by construction (series of at most 200 values, dumps of a
# few kilobytes) and takes milliseconds, and needs some megabytes. So an input
# that takes more than 10 s, a process beyond 2048 MB resident, or any one
# allocation beyond 1024 MB is a finding: memory sized by a setting (an
# embedding, a delay, a lag, k, the threads) rather than by the data, which the
# estimation must refuse before it allocates.
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024)
export UBSAN_OPTIONS=print_stacktrace=1
# The words of the input format, where a target has them.
dict=()
if [ -f "fuzz/$target.dict" ]; then dict=(-dict="fuzz/$target.dict"); fi

report() {
  echo "---- last lines of $1 ----"
  tail -n 60 "$1"
  echo "----"
}

regression_log=$logs/$target.regression.log
if ! "$exe" "${limits[@]}" "$seeds"/* >"$regression_log" 2>&1; then
  report "$regression_log"
  echo "fuzz $target: a committed input of $seeds fails (the last 'Running:' line above names it)"
  exit 1
fi
echo "fuzz $target: the $(ls "$seeds" | wc -l) committed inputs pass"

log=$logs/$target.log
start=$SECONDS
"$exe" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 "${dict[@]}" \
  -artifact_prefix="$artifacts/$target-" "$scratch" "$seeds" >"$log" 2>&1
status=$?
elapsed=$((SECONDS - start))
if [ "$status" -ne 0 ]; then
  report "$log"
  artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
  echo "fuzz $target: failed (exit $status) after $elapsed s; the input is ${artifact:-named above}."
  echo "Once the fault is fixed, add that input to $seeds/ as a regression input."
  exit 1
fi
stat() { sed -n "s/^stat::$1: *//p" "$log"; }
echo "fuzz $target: $(stat number_of_executed_units) executions in $elapsed s" \
  "($(stat average_exec_per_sec) per second), $(stat new_units_added) new inputs" \
  "(kept in $scratch), peak RSS $(stat peak_rss_mb) MB; log: $log"
