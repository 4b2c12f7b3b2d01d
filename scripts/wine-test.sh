#!/usr/bin/env bash
# Runs one Windows test executable under Wine for ctest: scripts/wine-test.sh TEST.exe [arguments]
#
# The first Wine program of a run starts Wine's own processes (wineserver, services.exe, the
# desktop's explorer.exe), which live on after it and keep its standard output and error
# open. Run straight from ctest, that test's output pipe then never reaches its end: ctest
# waits for it until the test's time-out and calls a passed test failed (seen on whichever
# test happened to start first: "Totals: 10 passed, 0 failed", then "Timeout 600 s").
# Here the test writes into a file that only it and those processes hold; once the test
# itself has ended, the file goes to ctest and the test's own exit code is passed on.
set -uo pipefail

wine="${DRAVOLIN_WINE:-wine}"
out="$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX")"
trap 'rm -f "$out"' EXIT

"$wine" "$@" >"$out" 2>&1 </dev/null &
pid=$!
# ctest's time-out ends this script; the test goes with it.
trap 'kill "$pid" 2>/dev/null; exit 1' TERM INT
wait "$pid"
status=$?
cat "$out"
exit "$status"
