#!/usr/bin/env bash
# Runs every libFuzzer target of build/fuzz for SECONDS (default 60), in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
pids=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=fuzz/seeds/${name#fuzz_}
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 "${args[@]}" >"build/fuzz/$name.log" 2>&1 &
  pids+=("$!:$name")
done
status=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}; name=${entry#*:}
  if wait "$pid"; then echo "$name: clean"; else echo "$name: FAILED"; tail -40 "build/fuzz/$name.log"; status=1; fi
done
exit $status
