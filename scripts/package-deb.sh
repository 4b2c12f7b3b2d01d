#!/usr/bin/env bash
# Builds the Debian package from the build folder (build/ or $BUILD_DIR), checks what
# it holds, starts the packaged program once on an empty data folder (only where a
# private network namespace is allowed, so it cannot reach the vendor), and runs
# lintian: an error fails the script, warnings are printed.
#
#   scripts/package-deb.sh          -> build/dravolin_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
build="${BUILD_DIR:-build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/build.sh
fi
# The package needs the program and its compressed documents; whatever else the build
# folder holds is built by the test command.
cmake --build "$build" --target Dravolin dravolin_package_docs --parallel "$(nproc)"
(cd "$build" && rm -f dravolin_*.deb && cpack -G DEB >/dev/null)
deb="$(ls "$build"/dravolin_*.deb)"
echo "package: $deb"

fail() {
  echo "package-deb: $*" >&2
  exit 1
}

# What the package holds.
contents="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for path in ./usr/bin/dravolin ./usr/share/applications/dravolin.desktop \
  ./usr/share/icons/hicolor/64x64/apps/dravolin.png ./usr/share/icons/hicolor/128x128/apps/dravolin.png \
  ./usr/share/icons/hicolor/scalable/apps/dravolin.svg ./usr/share/dravolin/price.xml \
  ./usr/share/doc/dravolin/copyright ./usr/share/doc/dravolin/changelog.gz ./usr/share/man/man1/dravolin.1.gz; do
  grep -qx "$path" <<<"$contents" || fail "missing from the package: $path"
done
if grep -E '(^|/)(tst_|vendor-server|make-demo-userdata|bench_)' <<<"$contents"; then
  fail "the package holds test or tool files"
fi
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "Depends does not name Qt Widgets"
# Its dependencies resolve on this system (a simulated install changes nothing).
apt-get install -s "$(realpath "$deb")" >/dev/null || fail "apt cannot install the package"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
cmp -s resources/sample/price.xml "$work/root/usr/share/dravolin/price.xml" ||
  fail "the packaged sample differs from resources/sample/price.xml"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/dravolin.desktop"
fi

# The first start of the packaged program copies the sample into an empty data folder.
# No network inside the namespace: the update check it starts reaches nobody.
if unshare --net true 2>/dev/null; then
  mkdir -p "$work/data"
  DRAVOLIN_DATA_DIR="$work/data/Dravolin" QT_QPA_PLATFORM=offscreen \
    timeout 60 unshare --net sh -c '
      "$0" & pid=$!
      for i in $(seq 1 200); do [ -f "$1" ] && break; sleep 0.1; done
      sleep 0.5; kill $pid 2>/dev/null; wait $pid 2>/dev/null; true' \
    "$work/root/usr/bin/dravolin" "$work/data/Dravolin/price.xml" >"$work/run.log" 2>&1 || true
  cmp -s resources/sample/price.xml "$work/data/Dravolin/price.xml" || {
    cat "$work/run.log" >&2
    fail "the first start did not copy the sample price list into the empty data folder"
  }
  echo "first start: the sample price list was copied into the empty data folder"
else
  echo "first start: not tried (no private network namespace here)"
fi

# lintian: errors fail, warnings and notes are shown.
report="$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)"
[ -n "$report" ] && echo "$report"
if grep -q '^E:' <<<"$report"; then
  fail "lintian reports errors"
fi
echo "lintian: no errors"
