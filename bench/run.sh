#!/usr/bin/env bash
# Runs every benchmark of the project against the build in $1 (default build/). The programs
# share one work directory for their large directories (about 2.2 million empty files): it is
# made here under $TMPDIR (or /tmp), named to them in DIRPICK_BENCH_WORK, and removed at the
# end, also when the run fails or is stopped by Ctrl-C, SIGTERM or SIGHUP. The last program,
# side_by_side, prints the whole-process figures as Markdown tables and also writes them to
# $build/bench/side_by_side.md. DIRPICK_BENCH_QUICK=1 leaves out the directories of 1,000,000
# entries, in every program.
set -euo pipefail
build=${1:-build}
quick=()
filter=()
if [[ -n ${DIRPICK_BENCH_QUICK:-} && ${DIRPICK_BENCH_QUICK} != 0 ]]; then
  quick=(--quick)
  filter=(--benchmark_filter=-/1000000)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/dirpick_bench.XXXXXX")
export DIRPICK_BENCH_WORK=$work
child=

# Stops a benchmark still running, then removes the work directory.
cleanup() {
  if [[ -n $child ]]; then
    kill "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs one program and waits for it; it runs in the background so that a signal to this script
# is acted on at once rather than when the program ends.
run() {
  local status=0
  "$@" &
  child=$!
  wait "$child" || status=$?
  child=
  return "$status"
}

for b in "$build"/bench/*_bench; do
  [[ -x "$b" ]] || continue
  echo "== $(basename "$b")"
  run "$b" --benchmark_counters_tabular=true "${filter[@]}"
done
echo "== side_by_side"
run "$build"/bench/side_by_side "${quick[@]}" --table "$build"/bench/side_by_side.md \
  "$build"/dirpick-driver "$build"/bin/dirpick
