# shellcheck shell=bash
# Shell test support, sourced by the install and package tests: fail ends the test with a
# message, and step runs one command of it with the output kept out of sight unless it fails.
# The sourcing script sets step_log to a file in its own work directory before the first step.

# Ends the test as failed, with the message on standard error.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs a command with its output kept in $step_log, and fails the test showing the log's last
# 60 lines when the command fails. The command brings its own time limit (`timeout 120 ...`, or
# a function that has one), since a time limit set here could not reach a shell function.
step() {
  if ! "$@" >"${step_log:?the sourcing script sets step_log}" 2>&1; then
    tail -n 60 "$step_log" >&2
    fail "step failed: $*"
  fi
}
