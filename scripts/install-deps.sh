#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
set -euo pipefail
packages=(
  cmake ninja-build g++ gcc clang clang-14 libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  # windmc, which compiles the service's message table (the event source's messages).
  binutils-mingw-w64-i686
  fuse3 libfuse3-dev pkg-config python3 git
  # The emulated kernel's processor (Unicorn 2, x86 and x86_64).
  libunicorn-dev
  zlib1g-dev libz-mingw-w64-dev libcairo2-dev libpango1.0-dev libx11-dev
  wine wine32:i386 wine64 xvfb xauth xdotool imagemagick fonts-wqy-microhei
  # The Wine suite builds the zh_CN.UTF-8 locale itself (code page 936) and uses pgrep.
  locales procps
  # The event tests: a real rsyslogd receives the service's syslog(3) messages, jq reads
  # the day's JSON log.
  rsyslog jq
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
# Installing needs root: another user's run goes on through sudo.
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then exec sudo bash "$0" "$@"; fi
  echo "install-deps.sh: installing ${missing[*]} needs root, and there is no sudo: run it as root" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# The 32-bit programs run under Wine's i386 half.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
