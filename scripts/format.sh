#!/usr/bin/env bash
# Formats the C++ sources with the house style (.clang-format), or with
# --check only tells which files differ from it and fails when any does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
qln_ensure_packages clang-format-14
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^build/')
if [ "${1:-}" = "--check" ]; then
  clang-format-14 --dry-run --Werror "${files[@]}"
  echo "==> format: ${#files[@]} files follow the house style"
else
  clang-format-14 -i "${files[@]}"
fi
