#!/usr/bin/env bash
# The Wine end-to-end suite, one ctest test per call:
#   suite.sh setup             a fresh private prefix, its server kept running for the suite
#   suite.sh teardown          ends that server, and removes the prefix unless a case failed
#   suite.sh case NAME [ARG]   runs cases/NAME.sh
#   suite.sh check-dll         the built DLL's format, exports, imports and version resource
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

case ${1:-} in
  setup)
    source "$here/lib.sh"
    [ -f "$LINEMENDER_DLL" ] || die "no DLL at $LINEMENDER_DLL"
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
    rm -rf "$WINEPREFIX" "$WINE_SUITE_WORK"
    mkdir -p "$WINE_SUITE_WORK"
    case_dir=$WINE_SUITE_WORK
    wine_quiet wineboot -i || die "wineboot failed: $(tail -5 "$WINE_SUITE_WORK/wine.txt")"
    # Persistent from here on, so that the debug atom outlives the process that adds it; a server
    # still running from wineboot cannot be made persistent, so it is waited for first.
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1 || die "could not start a persistent wine server"
    wine_quiet "$QZ_DEBUG_ATOM_EXE" delete || die "the debug atom helper does not run"
    echo "prefix ready: $WINEPREFIX"
    ;;
  teardown)
    source "$here/lib.sh"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    echo "wine server of $WINEPREFIX ended"
    # A failed case leaves its C:\lmtest folder for a look; otherwise the prefix (over a
    # gigabyte) goes. The packages and logs stay in the work folder either way.
    if [ -n "$(ls -A "$WINEPREFIX/drive_c/lmtest" 2>/dev/null)" ]; then
      echo "kept $WINEPREFIX: a case left its files in drive_c/lmtest"
    else
      rm -rf "$WINEPREFIX"
    fi
    ;;
  case)
    [ $# -ge 2 ] || { echo "usage: suite.sh case NAME [ARG]" >&2; exit 2; }
    source "$here/lib.sh"
    trap run_exit_hooks EXIT
    source "$here/cases/$2.sh"
    shift 2
    run_case "$@"
    finish_case
    ;;
  check-dll)
    exec "$here/check-dll.sh" "${LINEMENDER_DLL:?}"
    ;;
  *)
    sed -n '2,6p' "$0" >&2
    exit 2
    ;;
esac
