#!/usr/bin/env bash
# A bounded run of every fuzz target over its seeds and the saved crashers, so that a
# regression shows up in the test run:  fuzz/smoke.sh [BUILD_DIR] [SECONDS_PER_TARGET]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-fuzz}
seconds=${2:-5}
source "$here/options.sh"
"$here/build.sh" "$build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/seed-corpus.sh" "$work/seeds"
crashers=$here/../tests/fixtures/crashers
failed=0
for target in $(grep -o '^[a-z]\+' "$here/targets.txt"); do
  mkdir -p "$work/new/$target" "$work/finds/$target"
  # Every saved crasher first, one by one, then a few seconds of fuzzing from the seeds.
  if ! "$build/${target}_fuzz" "${fuzz_options[@]}" -runs=0 \
      -artifact_prefix="$work/finds/$target/" "$work/seeds/$target" "$crashers" \
      >"$work/$target.log" 2>&1 ||
    ! "$build/${target}_fuzz" "${fuzz_options[@]}" -max_total_time="$seconds" \
      -artifact_prefix="$work/finds/$target/" "$work/new/$target" "$work/seeds/$target" \
      >>"$work/$target.log" 2>&1; then
    echo "FAIL $target"
    tail -n 40 "$work/$target.log"
    failed=1
  else
    echo "ok   $target: $(grep -o 'stat::number_of_executed_units: [0-9]*\|Done [0-9]* runs' \
      "$work/$target.log" | tail -n 1)"
  fi
done
exit $failed
