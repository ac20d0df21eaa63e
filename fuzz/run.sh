#!/usr/bin/env bash
# Runs the fuzz targets of build/fuzz/bin, each for FUZZ_SECONDS (default 60), FUZZ_JOBS at a time
# (default: one per processor). Names given as arguments pick targets; none runs all of them.
#
# Each target starts from its committed seeds (fuzz/corpus/<target>/) and from what earlier runs
# found (build/fuzz/corpus/<target>/, where new inputs go; the committed seeds stay as they are).
# A finding ends that target's run, leaves the reproducer as build/fuzz/findings/<target>/crash-*
# (or timeout-*, oom-*, leak-*) and fails the whole run. Logs: build/fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$build"/bin/*; do targets+=("$(basename "$binary")"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/bin: build the fuzz preset first" >&2; exit 2; }

run_one() {
  local target=$1
  local work="$build/corpus/$target" findings="$build/findings/$target" log="$build/logs/$target.log"
  rm -rf "$findings"
  mkdir -p "$work" "$findings" "$build/logs"
  local options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1
                 -artifact_prefix="$findings/")
  [ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
  # Per-target options, one a line (such as -max_len=).
  [ -f "fuzz/options/$target" ] && mapfile -t -O ${#options[@]} options < "fuzz/options/$target"
  if "$build/bin/$target" "${options[@]}" "$work" "fuzz/corpus/$target" > "$log" 2>&1; then
    echo "fuzz $target: ${seconds}s, no finding ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$log" | cut -d' ' -f2) runs)"
  else
    echo "fuzz $target: FINDING"
    grep -A3 '==== FINDING' "$log" || grep -m3 -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error' "$log" || true
    ls "$findings"/* 2>/dev/null | sed 's/^/  reproducer: /'
    return 1
  fi
}

failed=0
pids=()
names=()
for target in "${targets[@]}"; do
  [ -x "$build/bin/$target" ] || { echo "no fuzz target $target" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed=1
done
exit $failed
