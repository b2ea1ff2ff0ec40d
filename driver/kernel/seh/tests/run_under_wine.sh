#!/usr/bin/env bash
# run_under_wine.sh PREFIX_DIR PROGRAM... : runs each Windows program under Wine in its own
# prefix (made on first use). Exit 77 (skipped) without Wine, unless KYT_REQUIRE_WINE=1.
set -uo pipefail
prefix=$(realpath -m "$1")
shift
if ! command -v wine >/dev/null; then
  echo "Wine is not installed (apt-get install wine wine32 wine64): skipped"
  [ "${KYT_REQUIRE_WINE:-0}" = 1 ] && exit 1
  exit 77
fi
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
status=0
for program in "$@"; do
  echo "== $(basename "$(dirname "$program")")/$(basename "$program")"
  timeout 300 wine "$program" || status=1
done
# Only this prefix's server: other Wine sessions on the machine are left alone.
timeout 30 wineserver -k 2>/dev/null
exit $status
