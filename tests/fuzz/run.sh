#!/usr/bin/env bash
# Fuzzes each target for a while, after building them (scripts/build.sh fuzz):
#   tests/fuzz/run.sh [MINUTES] [TARGET...]
# MINUTES per target (default 5); targets default to all of them, run ZARVELO_FUZZ_JOBS at a
# time (default 2). New inputs go to build/fuzz/work/<target>, faults to
# build/fuzz/findings/<target>; an input that found a fault belongs in
# tests/fuzz/corpus/<target> once the fault is mended, so the regression tests keep it.
set -euo pipefail
cd "$(dirname "$0")/../.."
minutes=${1:-5}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(http_request json_bodies announcement dnssd_txt settings ip_range client_response)
fi
ZARVELO_JOBS=${ZARVELO_JOBS:-3} bash scripts/build.sh fuzz >/dev/null
root=$PWD
status=0
run_one() {
  local target=$1
  local work=$root/build/fuzz/work/$target findings=$root/build/fuzz/findings/$target
  mkdir -p "$work" "$findings"
  echo "== $target: $minutes min" >&2
  bash scripts/sandbox.sh "$root/build/fuzz/${target}_fuzz" -max_total_time=$((minutes * 60)) \
    -timeout=25 -rss_limit_mb=4096 -detect_leaks=0 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$root/tests/fuzz/corpus/$target" \
    >"$root/build/fuzz/$target.log" 2>&1 || { echo "!! $target found a fault: build/fuzz/$target.log" >&2; return 1; }
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$root/build/fuzz/$target.log" \
    | sed "s/^/$target /" >&2
}
jobs_max=${ZARVELO_FUZZ_JOBS:-2}
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || status=1; done
  run_one "$target" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
echo "load: $(uptime)" >&2
exit $status
