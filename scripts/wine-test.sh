#!/usr/bin/env bash
# Runs one Windows test executable under Wine for ctest:
#   scripts/wine-test.sh TEST.exe -o REPORT.txt,txt [more arguments]
#
# Wine now and then leaves a finished program hanging on its way out (seen on tests whose
# report had already ended with "Totals: 10 passed, 0 failed"): ctest then waits for its
# timeout and calls a passed test failed. This runs the test, watches its report, and when
# the report has ended but the process is still there WINE_TEST_EXIT_GRACE seconds (20)
# later, stops it and takes the outcome from the report's "Totals:" line, saying so loudly.
# A test that hangs before its report ends still runs into ctest's timeout as before.
set -uo pipefail

wine="${DRAVOLIN_WINE:-wine}"
grace="${WINE_TEST_EXIT_GRACE:-20}"

report=""
args=("$@")
for ((i = 1; i + 1 < ${#args[@]}; i++)); do
  if [ "${args[i]}" = -o ]; then
    case "${args[i + 1]}" in
      -,*) ;;
      *,txt) report="${args[i + 1]%,txt}" ;;
    esac
  fi
done
[ -n "$report" ] || exec "$wine" "$@"

name="$(basename "$1")"
rm -f "$report"
"$wine" "$@" &
pid=$!
ended_at=""
while kill -0 "$pid" 2>/dev/null; do
  if [ -z "$ended_at" ] && grep -qs '^\*\*\*\*\*\*\*\*\* Finished testing of ' "$report"; then
    ended_at=$(date +%s)
  fi
  if [ -n "$ended_at" ] && [ $(($(date +%s) - ended_at)) -ge "$grace" ]; then
    kill "$pid" 2>/dev/null
    sleep 1
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    totals="$(grep -s '^Totals: ' "$report" | tail -n 1)"
    echo "[wine-test] WARNING: $name ended its report ($totals) but was still running ${grace} s later; stopped it" >&2
    failed="$(sed -n 's/^Totals: [0-9]* passed, \([0-9]*\) failed.*/\1/p' <<<"$totals")"
    [ "$failed" = 0 ] && exit 0
    exit 1
  fi
  sleep 0.5
done
wait "$pid"
