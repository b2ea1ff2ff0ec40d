#!/usr/bin/env bash
# demo.sh and install-deps.sh started by an account that is not root: through sudo when
# there is one, otherwise a one-line message and exit 1. The account is "nobody" when the
# tests run as root, so the scripts are copied where it can read them; sudo and dpkg-query
# are stand-ins on a PATH of their own (dpkg-query finds no package installed).
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/repo/scripts" "$work/bin"
cp "$scripts/demo.sh" "$scripts/install-deps.sh" "$work/repo/scripts/"
for tool in bash dirname id env cat grep; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
chmod -R a+rX "$work"
chmod 755 "$work/bin/dpkg-query"

as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
failures=0
# check SCRIPT WITH_SUDO EXPECTED_RC EXPECTED_STDOUT EXPECTED_STDERR
check() {
  rm -f "$work/bin/sudo"
  if [ "$2" = yes ]; then
    printf '#!/bin/sh\necho "sudo $*"\n' >"$work/bin/sudo"
    chmod 755 "$work/bin/sudo"
  fi
  local rc=0
  "${as_user[@]}" env -i PATH="$work/bin" bash "$work/repo/scripts/$1" one two \
    >"$work/out" 2>"$work/err" || rc=$?
  if [ "$rc" != "$3" ] || [ "$(cat "$work/out")" != "$4" ] || [ "$(cat "$work/err")" != "$5" ]; then
    echo "FAIL: $1 (sudo: $2): exit $rc, stdout [$(cat "$work/out")], stderr [$(cat "$work/err")]"
    failures=$((failures + 1))
  fi
}

check demo.sh yes 0 "sudo bash $work/repo/scripts/demo.sh one two" ""
check demo.sh no 1 "" \
  "demo.sh: needs root (the filter mounts over a folder), and there is no sudo: run it as root"
check install-deps.sh yes 0 "sudo bash $work/repo/scripts/install-deps.sh one two" ""
missing=$(sed -n '/^packages=(/,/^)/p' "$scripts/install-deps.sh" | grep -v '^ *#' |
  sed '1d;$d' | tr -s ' \n' ' ' | sed 's/^ //;s/ $//')
check install-deps.sh no 1 "" \
  "install-deps.sh: installing $missing needs root, and there is no sudo: run it as root"
[ "$failures" -eq 0 ]
