#!/usr/bin/env bash
# Runs the Windows build under Wine, inside a network namespace that has nothing but
# loopback (unshare --net), so neither the program nor a test can reach another address:
#   1. the Windows test executables (ctest in build-windows/), each on a data folder of
#      its own;
#   2. the whole program: Dravolin.exe with its data in C:\ProgramData\Dravolin of a Wine
#      prefix of this script's own and the local vendor server as its proxy; the Linux
#      tst_wholeprogram checks from outside that the main window appears with its title,
#      that the update requests arrive through the proxy with the exact header lines, that
#      a newer price list replaces the stored one and that the user.dat written at close
#      loads in the Linux build with the same records;
#   3. a screenshot of the main window with the sample price list:
#      build-windows/wine-main-window.png (SCREENSHOT=path to put it elsewhere, e.g.
#      docs/screenshots/wine-main-window.png to renew the one in the documentation);
#   4. the installer: its tables say per machine; msiexec installs it into Program Files,
#      the installed program passes the whole-program check of step 2, a package with a
#      higher build number (packed again from the same folder) replaces it with one entry
#      in "Programs and Features", and uninstalling removes the program and leaves the
#      data folder's user.dat and price.xml as they were.
# Needs scripts/build-windows.sh and scripts/build.sh (for the vendor server and the
# checks) to have run. BUILD_DIR and WINDOWS_BUILD_DIR name other build folders.
# Wine hands a Windows program none of our QT_* variables, only WINEQT_X as QT_X: a
# QT_LOGGING_RULES given to this script reaches the Windows programs that way.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
linux_build="$(realpath -m "${BUILD_DIR:-build}")"
win_build="$(realpath -m "${WINDOWS_BUILD_DIR:-build-windows}")"
screenshot="$(realpath -m "${SCREENSHOT:-$win_build/wine-main-window.png}")"
title="Толвани: Прайс-лист"

log() { printf '[test-windows] %s\n' "$*"; }
fail() {
  printf '[test-windows] FAILED: %s\n' "$*" >&2
  exit 1
}

if [ "${DRAVOLIN_NETNS:-}" != 1 ]; then
  [ -f "$win_build/Dravolin/Dravolin.exe" ] || fail "no $win_build/Dravolin/Dravolin.exe: run scripts/build-windows.sh"
  for f in tests/system/tst_wholeprogram tools/vendor-server/vendor-server tools/make-demo-userdata/make-demo-userdata; do
    [ -x "$linux_build/$f" ] || fail "no $linux_build/$f: run scripts/build.sh"
  done
  for tool in wine msiinfo wixl; do
    command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/build-windows.sh"
  done
  export DRAVOLIN_NETNS=1
  exec unshare --net sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

start_all=$(date +%s)
work="$win_build/wine-test"
rm -rf "$work"
mkdir -p "$work"

# --- Wine: a prefix of our own, no Mono or Gecko installer dialogs, no debug chatter ------
# and no menu entries on this machine for the shortcuts the installer makes in the prefix.
export WINEPREFIX="$win_build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ -n "${QT_LOGGING_RULES:-}" ]; then
  export WINEQT_LOGGING_RULES="$QT_LOGGING_RULES"
fi

# --- a display of our own ---------------------------------------------------------------------
# The number is picked by hand and the lock honoured: inside the namespace Xvfb would
# otherwise take over the socket file of another display in /tmp.
xvfb_pid=""
vendor_pid=""
program_pid=""
cleanup() {
  for pid in $program_pid $vendor_pid; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
display_ok() { /usr/bin/python3 -c "from Xlib import display; display.Display('$1').close()" 2>/dev/null; }
for attempt in $(seq 0 99); do
  n=$((300 + ($$ + attempt * 7) % 600))
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -nolisten tcp -screen 0 1280x900x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    display_ok ":$n" && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if display_ok ":$n"; then
    export DISPLAY=":$n"
    break
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$xvfb_pid" ] || fail "no Xvfb display could be started"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  log "making the Wine prefix $WINEPREFIX (once)"
  wine wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || fail "wineboot made no prefix"
fi

# DLLs of the cross-built libraries for the test executables (the program's own folder has
# copies of them).
winpath() { winepath -w "$1" 2>/dev/null; }
qt_prefix="$(sed -n 's/^Qt6_DIR:PATH=\(.*\)\/lib\/cmake\/Qt6$/\1/p' "$win_build/CMakeCache.txt")"
[ -d "$qt_prefix/bin" ] || fail "the Qt of $win_build is gone: run scripts/build-windows.sh"
gcc_dir="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
export WINEPATH="$(winpath "$qt_prefix/bin");$(winpath "$gcc_dir");$(winpath /usr/x86_64-w64-mingw32/lib)"
export WINEQT_PLUGIN_PATH="$(winpath "$qt_prefix/plugins")"

failed=0

# --- 1. the test executables (WINDOWS_TESTS=0 leaves them out; WINDOWS_TESTS_REGEX picks some) ---
if [ "${WINDOWS_TESTS:-1}" != 0 ] && [ -f "$win_build/CTestTestfile.cmake" ]; then
  log "the Windows tests under Wine"
  start=$(date +%s)
  rm -rf "$win_build/logs"
  mkdir -p "$win_build/logs"
  if ! ctest --test-dir "$win_build" -j2 --timeout 300 --output-on-failure ${WINDOWS_TESTS_REGEX:+-R "$WINDOWS_TESTS_REGEX"}; then
    failed=1
    # Their console output does not reach ctest under Wine: each test's own report.
    while IFS=: read -r _ name; do
      log "report of $name:"
      cat "$win_build/logs/$name.txt" 2>/dev/null || echo "(no report)"
    done <"$win_build/Testing/Temporary/LastTestsFailed.log"
  fi
  log "Windows tests: $(($(date +%s) - start)) s"
fi
unset WINEQT_PLUGIN_PATH

# --- 2. the whole program -------------------------------------------------------------------
# The Linux tst_wholeprogram runs the Windows program EXE with its data in
# C:\ProgramData\Dravolin of the prefix and checks it from outside.
whole_program() { # EXE
  log "the whole program under Wine: $1"
  local start status=0
  start=$(date +%s)
  DRAVOLIN_WINE="$(command -v wine)" \
    DRAVOLIN_EXE="$1" \
    VENDOR_SERVER="$linux_build/tools/vendor-server/vendor-server" \
    CLOSE_WINDOW="$repo/tests/system/close_window.py" \
    DRAVOLIN_TEST_DATA="$repo/tests/data" \
    "$linux_build/tests/system/tst_wholeprogram" || status=1
  log "whole program: $(($(date +%s) - start)) s"
  return $status
}
whole_program "$win_build/Dravolin/Dravolin.exe" || failed=1

# --- 3. the screenshot ------------------------------------------------------------------------
log "screenshot of the main window with the sample price list"
data="$WINEPREFIX/drive_c/ProgramData/Dravolin"
rm -rf "$data"
mkdir -p "$data" "$work/vendor"
cp resources/sample/price.xml "$data/price.xml"
cp resources/sample/price.xml "$work/vendor/price.xml"
"$linux_build/tools/vendor-server/vendor-server" --port 8080 --data-dir "$work/vendor" \
  --orders-dir "$work/orders" --log "$work/vendor.log" >"$work/vendor.out" 2>&1 &
vendor_pid=$!
"$linux_build/tools/make-demo-userdata/make-demo-userdata" --data-home "$WINEPREFIX/drive_c/ProgramData" \
  --host 127.0.0.1 --port 8080 >/dev/null
DRAVOLIN_LOG_FILE="$work/dravolin.log" wine "$win_build/Dravolin/Dravolin.exe" >"$work/wine.out" 2>&1 &
program_pid=$!
if window="$(/usr/bin/python3 tests/system/close_window.py --wait-only "$title" 120)"; then
  # The update worker's first two exchanges (version, price list stamp) are answered,
  # so the window shows what it will keep showing.
  for _ in $(seq 300); do
    [ "$(grep -c '^<<< ' "$work/vendor.log" 2>/dev/null || true)" -ge 2 ] && break
    sleep 0.1
  done
  sleep 2
  mkdir -p "$(dirname "$screenshot")"
  import -window "$window" "$screenshot"
  log "screenshot: $screenshot"
  /usr/bin/python3 tests/system/close_window.py "$title" 30
  wait "$program_pid" || { log "Dravolin.exe ended with $?"; failed=1; }
  program_pid=""
else
  log "the main window did not appear; the program's log:"
  cat "$work/dravolin.log" "$work/wine.out" 2>/dev/null || true
  failed=1
fi
kill "$vendor_pid" 2>/dev/null || true
wait "$vendor_pid" 2>/dev/null || true
vendor_pid=""

# --- 4. the installer -------------------------------------------------------------------------
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")"
msi="$win_build/Dravolin-$version-win64.msi"
installed_exe="$WINEPREFIX/drive_c/Program Files/Dravolin/Dravolin.exe"
shortcut_name="Толвани Прайс-лист.lnk"

# The rows of an MSI table, tab-separated, without the three header lines.
msi_table() { msiinfo export "$1" "$2" | tail -n +4 | tr -d '\r'; }
# Whether the MSI table has a row matching the regular expression.
msi_row() { grep -q "$3" <<<"$(msi_table "$1" "$2")"; }
# "product-code version publisher" of every Dravolin in "Programs and Features" (the
# Uninstall keys), one a line.
installed_entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk -F '    ' '
      function flush() { if (name == "Dravolin") print code, version, publisher }
      /^HKEY/ { flush(); code = $0; sub(/.*\\/, "", code); name = version = publisher = "" }
      $2 == "DisplayName" { name = $4 }
      $2 == "DisplayVersion" { version = $4 }
      $2 == "Publisher" { publisher = $4 }
      END { flush() }'
}
msiexec_run() { # /i or /x, package
  local start status=0
  start=$(date +%s)
  wine msiexec "$1" "$(winpath "$2")" /qn || status=$?
  log "msiexec $1 $(basename "$2"): exit $status, $(($(date +%s) - start)) s"
  return $status
}
shortcuts() { find "$WINEPREFIX/drive_c/users" -name "$shortcut_name" | wc -l; }

installer_check() {
  [ -f "$msi" ] || { log "no $msi: run scripts/build-windows.sh"; return 1; }
  local product_version
  product_version="$(msi_table "$msi" Property | awk -F '\t' '$1 == "ProductVersion" { print $2 }')"
  log "the installer $msi, ProductVersion $product_version"

  # Per machine, into Program Files, a shortcut with the icon, an older build replaced:
  # Wine would put even a per-user shortcut into the user's Start menu, so the package's own
  # tables say it.
  local problems=()
  msi_row "$msi" Property $'^ALLUSERS\t1$' || problems+=("ALLUSERS is not 1: not per machine")
  [[ "$product_version" == "$version".* ]] || problems+=("ProductVersion $product_version is not $version.<build>")
  msi_row "$msi" Directory $'^INSTALLDIR\tProgramFiles64Folder\tDravolin$' ||
    problems+=("INSTALLDIR is not Program Files\\Dravolin")
  msi_row "$msi" Shortcut $'^StartMenuShortcut\tProgramMenuFolder\t[^\t]*\tProgram\t.*\tDravolin.ico\t' ||
    problems+=("no Start menu shortcut with the icon")
  msi_row "$msi" Upgrade $'\t'"$product_version"$'\t.*\tWIX_UPGRADE_DETECTED$' ||
    problems+=("no upgrade of older builds")
  msi_row "$msi" InstallExecuteSequence '^RemoveExistingProducts' || problems+=("older builds are not removed")
  if [ ${#problems[@]} -gt 0 ]; then
    printf '[test-windows] the package: %s\n' "${problems[@]}"
    return 1
  fi

  # A copy left by an interrupted run goes first.
  local code _
  while read -r code _; do
    wine msiexec /x "$code" /qn || true
  done < <(installed_entries)

  msiexec_run /i "$msi" || return 1
  [ -f "$installed_exe" ] || { log "not installed: $installed_exe"; return 1; }
  local entries
  entries="$(installed_entries)"
  log "Programs and Features: $entries"
  [[ "$entries" =~ ^\{[-0-9A-F]+\}\ "$product_version"\ Tolvany$ ]] ||
    { log "not one entry of $product_version by Tolvany"; return 1; }
  [ "$(shortcuts)" = 1 ] || { log "no Start menu shortcut \"$shortcut_name\""; return 1; }

  whole_program "$installed_exe" || return 1
  local data="$WINEPREFIX/drive_c/ProgramData/Dravolin" kept
  kept="$(cd "$data" && sha256sum user.dat price.xml)" || { log "no user.dat and price.xml in $data"; return 1; }

  # A newer build of the same program: packed again from the same folder.
  local build_number="${product_version##*.}" newer_version
  DRAVOLIN_MSI_BUILD=$((build_number + 1)) scripts/build-msi.sh "$win_build/Dravolin" "$version" "$work/newer.msi" ||
    return 1
  newer_version="$version.$((build_number + 1))"
  msiexec_run /i "$work/newer.msi" || return 1
  entries="$(installed_entries)"
  log "Programs and Features after the upgrade: $entries"
  [[ "$entries" =~ ^\{[-0-9A-F]+\}\ "$newer_version"\ Tolvany$ ]] || { log "not one entry of $newer_version"; return 1; }
  [ -f "$installed_exe" ] && [ "$(shortcuts)" = 1 ] ||
    { log "the upgrade lost the program or its shortcut"; return 1; }

  msiexec_run /x "$work/newer.msi" || return 1
  entries="$(installed_entries)"
  [ -z "$entries" ] || { log "still in Programs and Features: $entries"; return 1; }
  [ ! -e "$(dirname "$installed_exe")" ] || { log "left behind: $(find "$(dirname "$installed_exe")" | head)"; return 1; }
  [ "$(shortcuts)" = 0 ] || { log "the Start menu shortcut is left behind"; return 1; }
  [ "$(cd "$data" && sha256sum user.dat price.xml 2>&1)" = "$kept" ] ||
    { log "uninstalling changed the data folder: $(ls -la "$data")"; return 1; }
  log "installed, checked, upgraded and removed; the data folder kept user.dat and price.xml"
}
start=$(date +%s)
installer_check || { log "the installer: FAILED"; failed=1; }
log "installer: $(($(date +%s) - start)) s"

log "all: $(($(date +%s) - start_all)) s"
if [ "$failed" != 0 ]; then
  fail "see above"
fi
log "passed: the Windows tests, the whole program, the screenshot and the installer"
