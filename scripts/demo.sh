#!/usr/bin/env bash
# The main job: install, build, and run the sample scenario (a refused write and its record).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host --target kyttool
build/host/tools/kyttool/kyttool scenario tests/scenarios/refused-write.txt
