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

for preset in host host-asan host-tsan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  drop_tree "$preset"
done

echo "== windows"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
# The Wine suite: the Windows programs and drivers under Wine (required when CI=true).
ctest --preset windows
drop_tree windows

echo "== fuzz (60 s per target)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash scripts/fuzz.sh 60
