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
#      docs/screenshots/wine-main-window.png to renew the one in the documentation).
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
  command -v wine >/dev/null || fail "Wine is missing: run scripts/build-windows.sh"
  export DRAVOLIN_NETNS=1
  exec unshare --net sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

start_all=$(date +%s)
work="$win_build/wine-test"
rm -rf "$work"
mkdir -p "$work"

# --- Wine: a prefix of our own, no Mono or Gecko installer dialogs, no debug chatter ------
export WINEPREFIX="$win_build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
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

# --- 1. the test executables (WINDOWS_TESTS=0 leaves them out) --------------------------------
if [ "${WINDOWS_TESTS:-1}" != 0 ] && [ -f "$win_build/CTestTestfile.cmake" ]; then
  log "the Windows tests under Wine"
  start=$(date +%s)
  rm -rf "$win_build/logs"
  mkdir -p "$win_build/logs"
  if ! ctest --test-dir "$win_build" -j2 --timeout 300 --output-on-failure; then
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
log "the whole program under Wine"
start=$(date +%s)
if ! DRAVOLIN_WINE="$(command -v wine)" \
  DRAVOLIN_EXE="$win_build/Dravolin/Dravolin.exe" \
  VENDOR_SERVER="$linux_build/tools/vendor-server/vendor-server" \
  CLOSE_WINDOW="$repo/tests/system/close_window.py" \
  DRAVOLIN_TEST_DATA="$repo/tests/data" \
  "$linux_build/tests/system/tst_wholeprogram"; then
  failed=1
fi
log "whole program: $(($(date +%s) - start)) s"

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

log "all: $(($(date +%s) - start_all)) s"
if [ "$failed" != 0 ]; then
  fail "see above"
fi
log "passed: the Windows tests, the whole program and the screenshot"
