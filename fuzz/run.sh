#!/usr/bin/env bash
# Fuzzes one target for SECONDS (default 1800) with the project's limits:
#   fuzz/run.sh TARGET [SECONDS] [WORK_DIR]
# The growing corpus stays in WORK_DIR/corpus/TARGET (seeded from the fixtures on first use);
# crashes, leaks, timeouts and out-of-memory inputs land in WORK_DIR/finds/TARGET/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=$1
seconds=${2:-1800}
work=${3:-$here/../build-fuzz/work}
source "$here/options.sh"
"$here/build.sh"
[ -d "$work/corpus/$target" ] || "$here/seed-corpus.sh" "$work/corpus"
mkdir -p "$work/finds/$target"
exec "$here/../build-fuzz/${target}_fuzz" "${fuzz_options[@]}" -max_total_time="$seconds" \
  -artifact_prefix="$work/finds/$target/" -print_final_stats=1 \
  "$work/corpus/$target" "$here/../tests/fixtures/crashers"
