#!/bin/sh
# What scripts/run builds (the target qx_run): the program, its animal
# plug-in and the starter content, and no test, benchmark or editor.
# Usage: run_target_test.sh <build dir>
set -e
commands=$(ninja -C "$1" -t commands qx_run)
fail=0
for wanted in "-o run/qx " "qx_animal" "qx_contentgen .*/run" "help/index.htm"; do
  printf '%s\n' "$commands" | grep -q -e "$wanted" || { echo "qx_run does not build $wanted"; fail=1; }
done
for unwanted in "tests/" "bench/" "gtest" "-o run/landforge" "-o run/lightplot"; do
  if printf '%s\n' "$commands" | grep -q -- "$unwanted"; then
    echo "qx_run builds $unwanted:"; printf '%s\n' "$commands" | grep -- "$unwanted" | head -3; fail=1
  fi
done
exit $fail
