#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) and
# runs each one for a fixed time, starting from its seed corpus in tests/fuzz/corpus/.
# Usage: tools/fuzz.sh [SECONDS_PER_TARGET]   (default 60; FUZZ_BUILD_DIR overrides build-fuzz)
# The targets run side by side, as many at a time as the machine has cores (two at a time on a
# two-core machine). New corpus entries stay in the build directory; an input that breaks a
# check is saved there too, and the run fails with the command that replays it. Keep such an input in tests/fuzz/regressions/<target>/ so
# that fuzz_regression_tests replays it in every build.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
# Absolute paths throughout: the checks change the current directory while an input runs, and
# the fuzzer writes a failing input at that moment.
build_dir=$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")
corpus_dir=$PWD/tests/fuzz/corpus
jobs=$(nproc 2>/dev/null || echo 2)
targets=(pick search key render)
declare -A max_len=([pick]=2048 [search]=4096 [key]=1024 [render]=2048)

# The project is C++ only: only the C++ compiler is named. CMake's warnings go to standard
# error; in CI (CI=true) any of them fails the run, as compiler warnings fail the build.
configure_errors=$(cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DDIRPICK_FUZZ=ON -DDIRPICK_SANITIZE=ON \
  -DDIRPICK_BUILD_BENCH=OFF 2>&1 >/dev/null) || {
  echo "$configure_errors" >&2
  exit 1
}
if [[ -n $configure_errors ]]; then
  echo "$configure_errors" >&2
  if [[ ${CI:-} == true ]]; then
    echo "fuzz: CMake warned while configuring $build_dir" >&2
    exit 1
  fi
fi
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]/%/_fuzzer}"

# The fuzzers' scratch directories go below the build directory: a fuzzer that stops on a
# finding ends without its exit handlers and leaves its own behind.
scratch="$build_dir/fuzz-tmp"
rm -rf "$scratch"
mkdir -p "$scratch"

# Runs one target for the given time; its log goes to the build directory.
run_target() {
  local target=$1
  local work="$build_dir/fuzz-corpus/$target" findings="$build_dir/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  TMPDIR="$scratch" "$build_dir/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" \
    -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$corpus_dir/$target" \
    >"$build_dir/fuzz-$target.log" 2>&1
}

# The targets run in rounds of as many as there are cores, each round waited for in full. An
# interrupted run stops the fuzzers it started.
declare -A pid status
trap 'kill "${pid[@]}" 2>/dev/null; exit 130' INT
trap 'kill "${pid[@]}" 2>/dev/null; exit 143' TERM
slots=$((jobs < ${#targets[@]} ? jobs : ${#targets[@]}))
slots=$((slots > 0 ? slots : 1))
for ((first = 0; first < ${#targets[@]}; first += slots)); do
  round=("${targets[@]:first:slots}")
  for target in "${round[@]}"; do
    echo "fuzzing $target for ${seconds}s"
    run_target "$target" &
    pid[$target]=$!
  done
  for target in "${round[@]}"; do
    status[$target]=0
    wait "${pid[$target]}" || status[$target]=$?
    unset "pid[$target]"
  done
done

failed=0
for target in "${targets[@]}"; do
  log="$build_dir/fuzz-$target.log"
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$target: ${runs:-?} executions; ${done_line:-no final line}"
  if [[ ${status[$target]} -ne 0 ]]; then
    failed=1
    echo "$target: FAULT FOUND (exit ${status[$target]}); the end of $log:" >&2
    tail -40 "$log" >&2
    for input in "$build_dir/fuzz-findings/$target"/*; do
      [[ -e $input ]] || continue
      echo "replay: $build_dir/tests/fuzz/${target}_fuzzer $input" >&2
    done
  fi
done
exit "$failed"
