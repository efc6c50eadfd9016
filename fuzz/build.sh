#!/usr/bin/env bash
# Configures (once) and builds the fuzz targets with clang into BUILD_DIR (default
# build-fuzz at the repository root). Prints nothing but errors when all is up to date.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" -j"${JOBS:-2}" | grep -v '^\[\|^ninja: no work' || true
test "${PIPESTATUS[0]}" -eq 0
