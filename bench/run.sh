#!/usr/bin/env bash
# Runs every benchmark of the project against the build in $1 (default build/).
set -euo pipefail
build=${1:-build}
for b in "$build"/bench/*_bench; do
  [[ -x "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
echo "== first_listing"
"$build"/bench/first_listing "$build"/dirpick-driver 100000 11
