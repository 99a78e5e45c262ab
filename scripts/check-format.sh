#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the project's .clang-format; names each such file.
# `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
differ=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" > /dev/null 2>&1 || differ+=("$f")
done
if ((${#differ[@]})); then
  echo "Not formatted with .clang-format (run clang-format -i):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
