#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format makes of it (.clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
fmt="$(command -v clang-format-14 || command -v clang-format)"
files=$(git ls-files '*.cpp' '*.h')
if ! "$fmt" --dry-run --Werror $files; then
  echo "Formatting differs: run clang-format -i on the files above." >&2
  exit 1
fi
echo "format: $(echo "$files" | wc -l) files as .clang-format says"
