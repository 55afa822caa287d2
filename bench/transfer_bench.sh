#!/usr/bin/env bash
# Transfer throughput and peak memory of two real peers on loopback, next to the same
# transfer done by curl uploading to a local nginx over HTTPS.
#   bash bench/transfer_bench.sh            (installs nginx if missing, then runs sandboxed)
# Sets: one 1 GiB file, 4 x 256 MiB, 1,000 x 10 KiB (and one 8 GiB file, read from a sparse
# file, with ZARVELO_BENCH_8G=1). ZARVELO_BENCH_SETS picks sets by name (one four many eight),
# e.g. ZARVELO_BENCH_SETS=many for the small files alone. Prints MB/s, files/s, each side's peak RSS and CPU seconds
# per GiB (the reference's too), how late a 10 ms timer on the receiver's event loop fired
# during the transfer, and the ratio to the reference.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${ZARVELO_IN_SANDBOX:-}" != "1" ]; then
  if ! command -v nginx >/dev/null || ! command -v curl >/dev/null; then
    # The package must not start a system nginx on the real interfaces.
    policy=/usr/sbin/policy-rc.d
    had_policy=0; [ -e "$policy" ] && had_policy=1
    if [ "$had_policy" = 0 ]; then
      printf '#!/bin/sh\nexit 101\n' > "$policy"; chmod +x "$policy"
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends nginx curl
    [ "$had_policy" = 0 ] && rm -f "$policy"
  fi
  peer=${ZARVELO_PEER:-build/release/tools/zarvelo-peer}
  [ -x "$peer" ] || bash scripts/build.sh release
  exec bash scripts/sandbox.sh bash "$0" "$@"
fi

peer=${ZARVELO_PEER:-build/release/tools/zarvelo-peer}
work=$(mktemp -d /tmp/zarvelo-bench-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

make_sets() { # set names
  local set
  for set in "$@"; do
    mkdir -p "$work/$set"
    case "$set" in
      one) head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/one/big.bin" ;;
      four) for i in 1 2 3 4; do
          head -c $((256 * 1024 * 1024)) /dev/urandom > "$work/four/part$i.bin"; done ;;
      many) for i in $(seq 1 1000); do head -c 10240 /dev/urandom > "$work/many/small$i.bin"; done ;;
      eight) truncate -s 8G "$work/eight/huge.bin" ;;
      *) echo "unknown set: $set" >&2; exit 2 ;;
    esac
  done
}

# Peak resident set of a running process, in KiB.
peak_rss() { awk '/VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

now() { date +%s.%N; }

# User plus system CPU time of running processes, in clock ticks.
cpu_ticks() {
  local total=0 pid t
  for pid in "$@"; do
    t=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)
    total=$((total + ${t:-0}))
  done
  echo "$total"
}
ticks=$(getconf CLK_TCK)
# CPU seconds per GiB moved: ticks bytes
per_gib() { awk -v t="$1" -v b="$2" -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz / (b / 1073741824) }'; }

report() { # name seconds bytes files extra
  awk -v n="$1" -v s="$2" -v b="$3" -v f="$4" -v x="$5" 'BEGIN {
    printf "%-28s %8.1f MB/s %9.1f files/s  %s\n", n, b / s / 1e6, f / s, x }'
}

run_peers() { # set-name dir
  local name=$1 dir=$2
  rm -rf "$work/rx" "$work/tx"; mkdir -p "$work/rx" "$work/tx"
  local lateness=()
  "$peer" --help 2>/dev/null | grep -q report-loop-lateness && lateness=(--report-loop-lateness)
  "$peer" --data-dir "$work/rx" --alias Receiver --port 53317 --approve-pairing yes \
    "${lateness[@]}" > "$work/rx.log" 2>&1 &
  local rx=$!; pids+=("$rx")
  for _ in $(seq 1 100); do grep -q 'server-' "$work/rx.log" && break; sleep 0.1; done
  if ! grep -q server-started "$work/rx.log"; then
    echo "$name: receiver did not start: $(tail -1 "$work/rx.log")"; kill "$rx"; return 1
  fi
  "$peer" --data-dir "$work/tx" --alias Sender --port 53318 --pair 127.0.0.1:53317 > "$work/pair.log" 2>&1 &
  local pairing=$!
  for _ in $(seq 1 100); do grep -q 'favorite-added' "$work/pair.log" && break; sleep 0.1; done
  kill "$pairing"; wait "$pairing" 2>/dev/null || true

  local bytes files start end tx txpeak=0 txcpu=0 rxcpu0
  bytes=$(du -sb --apparent-size "$dir" | cut -f1); files=$(ls "$dir" | wc -l)
  rxcpu0=$(cpu_ticks "$rx")
  start=$(now)
  "$peer" --data-dir "$work/tx" --alias Sender --port 53318 --send 127.0.0.1:53317 "$dir"/* \
    > "$work/tx.log" 2>&1 &
  tx=$!
  while kill -0 "$tx" 2>/dev/null; do
    local p; p=$(peak_rss "$tx"); [ "${p:-0}" -gt "$txpeak" ] && txpeak=$p
    p=$(cpu_ticks "$tx"); [ "${p:-0}" -gt "$txcpu" ] && txcpu=$p
    sleep 0.05
  done
  wait "$tx" || echo "$name: sender ended with an error: $(grep -E 'error|STATS' "$work/tx.log" | tail -2)"
  end=$(now)
  local rxpeak rxcpu; rxpeak=$(peak_rss "$rx"); rxcpu=$(( $(cpu_ticks "$rx") - rxcpu0 ))
  kill "$rx"; wait "$rx" 2>/dev/null || true
  local secs; secs=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
  report "zarvelo $name" "$secs" "$bytes" "$files" \
    "peak RSS sender $((txpeak / 1024)) MiB, receiver $((rxpeak / 1024)) MiB; CPU s/GiB sender $(per_gib "$txcpu" "$bytes"), receiver $(per_gib "$rxcpu" "$bytes")"
  echo "    receiver event loop, 10 ms timer $(grep -o 'loop-lateness:.*' "$work/rx.log" | tail -1)"
  echo "$secs" > "$work/zarvelo-$name.secs"
}

run_nginx() { # set-name dir
  local name=$1 dir=$2
  rm -rf "$work/ng"; mkdir -p "$work/ng/root/upload" "$work/ng/tmp" "$work/ng/logs"
  # nginx's worker drops to an unprivileged user: bodies larger than its buffer go through
  # the temporary folder, so that user must reach and write it.
  chmod 755 "$work" "$work/ng"; chmod 777 "$work/ng/root/upload" "$work/ng/tmp"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=bench \
    -keyout "$work/ng/key.pem" -out "$work/ng/cert.pem" 2>/dev/null
  cat > "$work/ng/nginx.conf" <<CONF
worker_processes 1;
pid $work/ng/nginx.pid;
error_log $work/ng/logs/error.log;
daemon off;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $work/ng/tmp;
  proxy_temp_path $work/ng/tmp; fastcgi_temp_path $work/ng/tmp;
  uwsgi_temp_path $work/ng/tmp; scgi_temp_path $work/ng/tmp;
  server {
    listen 127.0.0.1:8443 ssl;
    ssl_certificate $work/ng/cert.pem;
    ssl_certificate_key $work/ng/key.pem;
    client_max_body_size 0;
    root $work/ng/root;
    location /upload/ { dav_methods PUT; create_full_put_path on; }
  }
}
CONF
  nginx -c "$work/ng/nginx.conf" -p "$work/ng" &
  local ng=$!; pids+=("$ng")
  for _ in $(seq 1 50); do curl -sk https://127.0.0.1:8443/ >/dev/null 2>&1 && break; sleep 0.1; done
  : > "$work/ng/curl.cfg"
  for f in "$dir"/*; do
    printf 'upload-file = "%s"\nurl = "https://127.0.0.1:8443/upload/%s"\n' "$f" "$(basename "$f")" \
      >> "$work/ng/curl.cfg"
  done
  local bytes files start end cu cucpu=0 ngcpu0 ngcpu workers
  bytes=$(du -sb --apparent-size "$dir" | cut -f1); files=$(ls "$dir" | wc -l)
  workers=$(pgrep -P "$ng" | tr '\n' ' ')
  ngcpu0=$(cpu_ticks "$ng" $workers)
  start=$(now)
  curl -sk --no-progress-meter --fail --parallel --parallel-max 4 -K "$work/ng/curl.cfg" -o /dev/null &
  cu=$!
  while kill -0 "$cu" 2>/dev/null; do
    local p; p=$(cpu_ticks "$cu"); [ "${p:-0}" -gt "$cucpu" ] && cucpu=$p; sleep 0.05
  done
  if ! wait "$cu"; then
    echo "curl+nginx $name: an upload failed: $(tail -1 "$work/ng/logs/error.log" 2>/dev/null)"
    kill "$ng"; wait "$ng" 2>/dev/null || true
    return 1
  fi
  end=$(now)
  ngcpu=$(( $(cpu_ticks "$ng" $workers) - ngcpu0 ))
  kill "$ng"; wait "$ng" 2>/dev/null || true
  local secs; secs=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
  report "curl+nginx $name" "$secs" "$bytes" "$files" \
    "CPU s/GiB curl $(per_gib "$cucpu" "$bytes"), nginx $(per_gib "$ngcpu" "$bytes")"
  awk -v z="$(cat "$work/zarvelo-$name.secs" 2>/dev/null || echo 0)" -v r="$secs" -v n="$name" \
    'BEGIN { if (z > 0) printf "ratio %-22s zarvelo / reference throughput = %.2f\n", n, r / z }'
}

sets="one four many"
[ "${ZARVELO_BENCH_8G:-}" = 1 ] && sets="$sets eight"
sets=${ZARVELO_BENCH_SETS:-$sets}
make_sets $sets
for set in $sets; do
  run_peers "$set" "$work/$set" || true
  run_nginx "$set" "$work/$set" || true
done
