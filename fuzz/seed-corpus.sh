#!/usr/bin/env bash
# Fills OUT_DIR/TARGET/ with the test fixtures that seed TARGET (fuzz/targets.txt) as its seed
# corpus; targets that take PNG files also get the broad PNG set of make-png-seeds.py.
set -euo pipefail
set -f # "*" in the list is a pattern for find, not for the shell
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../tests/fixtures
out=$1
declare -A globs=()
while read -r name source extensions; do
  patterns=()
  for e in $extensions; do
    if [ "$e" = '*' ]; then patterns+=('*'); else patterns+=("*.$e"); fi
  done
  globs[$name]="${patterns[*]}"
done < <(grep '^[a-z]' "$here/targets.txt")
for target in "${!globs[@]}"; do
  mkdir -p "$out/$target"
  args=()
  for g in ${globs[$target]}; do args+=(-o -name "$g"); done
  # Inputs over 1 MB are outside what the targets promise; the crashers are run separately.
  find "$fixtures" -path "$fixtures/crashers" -prune -o -type f -size -1024k \
    \( "${args[@]:1}" \) -print | while read -r f; do
    rel=${f#"$fixtures"/}
    cp "$f" "$out/$target/${rel//\//-}"
  done
  case " ${globs[$target]} " in
    *" * "* | *" *.png "*) "$here/make-png-seeds.py" "$out/$target" ;;
  esac
done
