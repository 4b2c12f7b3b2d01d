#!/usr/bin/env bash
# build-msi.sh FOLDER VERSION OUTPUT.msi: the Windows Installer package of the program folder
# FOLDER (build-windows/Dravolin) for the program version VERSION, made with wixl from
# packaging/windows/Dravolin.wxs. It only packs: the program is not built again.
# scripts/build-windows.sh runs it; scripts/test-windows.sh runs it once more for a newer
# package of the same folder.
#
# The package's ProductVersion is <major>.<minor>.<build number>. Windows compares only the
# first three fields when it decides whether a package upgrades the installed one, and the
# third holds at most 65535, so the build number rises with every package: the hours since
# 2026-01-01 00:00 UTC (that lasts until mid-2033; a new program version may start the count
# again, since 1.1.x is newer than 1.0.y whatever x and y are), and at least one more than
# the number of the last package made into the same folder (kept in msi-build-number there),
# so two packages within the hour still rise. DRAVOLIN_MSI_BUILD=N gives the number instead.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

log() { printf '[build-msi] %s\n' "$*"; }
fail() {
  printf '[build-msi] %s\n' "$*" >&2
  exit 1
}

[ $# -eq 3 ] || fail "usage: $0 FOLDER VERSION OUTPUT.msi"
folder="$(realpath "$1")"
version="$2"
output="$(realpath -m "$3")"
[ -f "$folder/Dravolin.exe" ] || fail "no $folder/Dravolin.exe"
IFS=. read -r major minor _ <<<"$version"
[[ "$major" =~ ^[0-9]+$ ]] || fail "not a program version: $version"
[[ "${minor:=0}" =~ ^[0-9]+$ ]] || fail "not a program version: $version"
command -v wixl >/dev/null && command -v msibuild >/dev/null || fail "wixl or msibuild is missing: run scripts/build-windows.sh"

counter="$(dirname "$output")/msi-build-number"
if [ -n "${DRAVOLIN_MSI_BUILD:-}" ]; then
  build_number="$DRAVOLIN_MSI_BUILD"
else
  build_number=$((($(date -u +%s) - $(date -u -d 2026-01-01 +%s)) / 3600))
  last="$(cat "$counter" 2>/dev/null || echo 0)"
  [ "$build_number" -gt "$last" ] || build_number=$((last + 1))
fi
[[ "$build_number" =~ ^[0-9]+$ ]] && [ "$build_number" -le 65535 ] ||
  fail "build number $build_number does not fit the third field of a version (0..65535)"
product_version="$major.$minor.$build_number"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Every file of the folder but the program (its component in Dravolin.wxs carries the
# shortcut), a component each, 64-bit like the program.
(cd "$folder" && find . -type f ! -path ./Dravolin.exe | LC_ALL=C sort) |
  wixl-heat -p ./ --directory-ref INSTALLDIR --component-group ProgramFiles --var var.SourceDir |
  sed 's/Guid="\*"/Guid="*" Win64="yes"/' >"$work/files.wxs"
# wixl finds files by paths relative to its working folder only.
ln -s "$folder" "$work/program"
ln -s "$repo/resources/images/app.ico" "$work/app.ico"
(cd "$work" && wixl --arch x64 \
  -D ProductVersion="$product_version" -D SourceDir=program -D IconFile=app.ico \
  -o package.msi "$repo/packaging/windows/Dravolin.wxs" files.wxs)

# wixl writes no text outside ASCII: the tables get the Russian code page, then the texts.
printf '\n\n1251\t_ForceCodepage\n' >"$work/_ForceCodepage.idt"
texts=(-i "$work/_ForceCodepage.idt")
while IFS= read -r query; do
  [ -n "$query" ] && texts+=(-q "$query")
done <"$repo/packaging/windows/russian-texts.sql"
msibuild "$work/package.msi" "${texts[@]}"

mv "$work/package.msi" "$output"
[ -n "${DRAVOLIN_MSI_BUILD:-}" ] || echo "$build_number" >"$counter"
log "$output: ProductVersion $product_version"
