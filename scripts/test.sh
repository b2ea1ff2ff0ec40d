#!/usr/bin/env bash
# Installs, builds every preset and passes every test suite; CI runs exactly this.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# CI machines share their disk: a passed preset's tree (gigabytes of objects with debug
# information) is removed before the next one is built, so a run never holds more than one.
drop_tree() {
  if [ "${CI:-}" = true ]; then rm -rf "build/$1"; fi
}

# The driver files the host suites ran (built by the host tree itself, see
# tools/kernelrun/drivers.cmake) must be byte for byte those the windows preset ships.
driver_sums() { (cd "$1" && sha256sum KytGuard.sys KytGuard64.sys); }

for preset in host host-asan host-tsan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  if [ "$preset" = host ]; then
    driver_sums build/host/windows-drivers/driver/kernel/sys >build/engine-drivers.sha256
  fi
  drop_tree "$preset"
done

echo "== windows"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
# The Wine suite: the Windows programs and drivers under Wine (required when CI=true).
ctest --preset windows
if ! driver_sums build/windows/driver/kernel/sys | cmp -s - build/engine-drivers.sha256; then
  echo "the emulated kernel ran other driver files than the windows preset ships" >&2
  exit 1
fi
drop_tree windows

echo "== fuzz (60 s per target)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash scripts/fuzz.sh 60
