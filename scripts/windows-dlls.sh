#!/usr/bin/env bash
# windows-dlls.sh FOLDER DIR...: copies into FOLDER every DLL that the .exe and .dll files
# under FOLDER import, directly or through another DLL, when it is found in one of the
# DIRs (those of the cross-built libraries). DLLs found in none of them are Windows' own.
set -euo pipefail
folder="$1"
shift
objdump=x86_64-w64-mingw32-objdump

imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }

declare -A seen=()
queue=()
while IFS= read -r -d '' f; do queue+=("$f"); done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  while IFS= read -r dll; do
    key="${dll,,}"
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    [ -e "$folder/$dll" ] && continue
    for dir in "$@"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$folder/"
        queue+=("$folder/$dll")
        break
      fi
    done
  done < <(imports "$file")
done
