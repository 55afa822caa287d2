#!/usr/bin/env bash
# Transfer throughput and peak memory of two real peers on loopback, next to the same
# transfer done by curl uploading to a local nginx over HTTPS.
#   bash bench/transfer_bench.sh            (installs nginx if missing, then runs sandboxed)
# Sets: one 1 GiB file, 4 x 256 MiB, 1,000 x 10 KiB (and one 8 GiB file, read from a sparse
# file, with ZARVELO_BENCH_8G=1). ZARVELO_BENCH_SETS picks sets by name (one four many eight),
# e.g. ZARVELO_BENCH_SETS=many for the small files alone. Prints MB/s, files/s, each side's peak RSS and CPU seconds
# per GiB (the reference's too), how late a 10 ms timer on the receiver's event loop fired
# during the transfer, and the ratio to the reference.
# The one-file set (and the 8 GiB one) is also received by the program itself, offscreen with
# its window shown and a spinner turning in it: the same figures, the timer on its UI thread.
# Our sender is timed twice: as a running peer told to send (what a user meets), and as a whole
# process from its start to its exit, as curl is. ZARVELO_BENCH_RUNS=3 repeats every set three
# times and prints the medians of the ratios too. The cores the bench may use, and the load,
# are printed first (pin it with taskset to compare on fewer cores).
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
  program=${ZARVELO_PROGRAM:-build/release/src/app/zarvelo}
  [ -x "$peer" ] && [ -x "$program" ] || bash scripts/build.sh release
  exec bash scripts/sandbox.sh bash "$0" "$@"
fi

peer=${ZARVELO_PEER:-build/release/tools/zarvelo-peer}
program=${ZARVELO_PROGRAM:-build/release/src/app/zarvelo}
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

# Every run starts with nothing of an earlier run still waiting to be written back, so no
# run pays for the one before it.
settle_disk() { sync; }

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

# Samples a running process's CPU ticks every 50 ms until it ends, keeping the last in a
# file: pid file. Run in the background, so that the span measured ends when the process
# does, not when the next sample notices it.
watch_cpu() {
  local cpu=0 p
  while kill -0 "$1" 2>/dev/null; do
    p=$(cpu_ticks "$1"); [ "${p:-0}" -gt "$cpu" ] && cpu=$p
    echo "$cpu" > "$2.tmp" && mv "$2.tmp" "$2"
    sleep 0.05
  done
}

report() { # name seconds bytes files extra
  awk -v n="$1" -v s="$2" -v b="$3" -v f="$4" -v x="$5" 'BEGIN {
    printf "%-28s %8.1f MB/s %9.1f files/s  %s\n", n, b / s / 1e6, f / s, x }'
}

# Starts the sending peer and waits until it is up and waiting for SIGUSR1 to send, so that
# the span measured is the send of a running peer, as a user meets it, and not the start of
# the process: data-dir host:port log files... Sets $sender to its pid.
start_sender() {
  local data=$1 target=$2 log=$3; shift 3
  "$peer" --data-dir "$data" --alias Sender --port 53318 --send "$target" --send-on-signal "$@" \
    > "$log" 2>&1 &
  sender=$!; pids+=("$sender")
  for _ in $(seq 1 100); do grep -q 'send-waiting' "$log" && break; sleep 0.1; done
  if ! grep -q 'send-waiting' "$log"; then
    echo "the sender did not get ready: $(tail -1 "$log")"; kill "$sender"; return 1
  fi
  # What the start set going (announcements, the first discovery) ends before the send.
  sleep 0.5
}

# The sender's own account of its send: its CPU time from the signal to its end and its
# peak RSS, both read by the process itself just before it ends (nobody outside can read
# them once it has). Sets txcpu (ticks) and txpeak (KiB): log
sender_usage() {
  local line cpu_ms rss
  line=$(grep -o 'send-usage: .*' "$1" | tail -1) || return 0
  cpu_ms=$(awk '{print $3}' <<< "$line"); rss=$(awk '{print $5}' <<< "$line")
  [ -n "$cpu_ms" ] && txcpu=$((cpu_ms * ticks / 1000))
  [ -n "$rss" ] && txpeak=$rss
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
  start_sender "$work/tx" 127.0.0.1:53317 "$work/tx.log" "$dir"/* || { kill "$rx"; return 1; }
  tx=$sender
  settle_disk
  rxcpu0=$(cpu_ticks "$rx")
  start=$(now)
  kill -USR1 "$tx"
  local failed=0
  wait "$tx" || failed=1
  end=$(now)
  sender_usage "$work/tx.log"
  [ "$failed" = 0 ] || echo "$name: sender ended with an error: $(grep -E 'error|STATS' "$work/tx.log" | tail -2)"
  local secs; secs=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
  local rxpeak rxcpu; rxpeak=$(peak_rss "$rx"); rxcpu=$(( $(cpu_ticks "$rx") - rxcpu0 ))

  # The same send by a sender process of its own, timed from its start to its exit.
  rm -rf "$work/rx/Inbox"
  settle_disk
  start=$(now)
  local procfailed=0
  "$peer" --data-dir "$work/tx" --alias Sender --port 53318 --send 127.0.0.1:53317 "$dir"/* \
    > "$work/tx-process.log" 2>&1 || procfailed=1
  end=$(now)
  local procsecs; procsecs=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
  kill "$rx"; wait "$rx" 2>/dev/null || true
  report "zarvelo $name" "$secs" "$bytes" "$files" \
    "peak RSS sender $((txpeak / 1024)) MiB, receiver $((rxpeak / 1024)) MiB; CPU s/GiB sender $(per_gib "$txcpu" "$bytes"), receiver $(per_gib "$rxcpu" "$bytes")"
  echo "    receiver event loop, 10 ms timer $(grep -o 'loop-lateness:.*' "$work/rx.log" | tail -1)"
  echo "$secs" >> "$work/zarvelo-$name.secs"
  if [ "$procfailed" = 0 ]; then
    report "zarvelo $name (sender process)" "$procsecs" "$bytes" "$files" "from the sender's start to its exit"
    echo "$procsecs" >> "$work/process-$name.secs"
  else
    echo "$name: the sender process ended with an error: $(grep -E 'error|STATS' "$work/tx-process.log" | tail -2)"
  fi
}

# The stored text of a paired favourite: id fingerprint port alias pair-id
favorite_json() {
  python3 -c 'import json, sys
id, fingerprint, port, alias, pair = sys.argv[1:]
print(json.dumps({"id": id, "fingerprint": fingerprint, "ip": "127.0.0.1", "port": int(port),
                  "alias": alias, "deviceType": "linux", "pairId": pair}, separators=(",", ":")))' "$@"
}

# Reads a settings file, sets one key to a JSON value, writes it back: file key json
set_setting() {
  python3 -c 'import json, os, sys
path, key, value = sys.argv[1:]
settings = json.load(open(path)) if os.path.exists(path) else {}
settings[key] = json.loads(value)
os.makedirs(os.path.dirname(path), exist_ok=True)
json.dump(settings, open(path, "w"))' "$@"
}

setting() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$@"; }

# The program as the receiver: offscreen, its window shown (a spinner turning in it), the
# sender known to it as a paired device through both settings files, as a pairing leaves them.
run_program() { # set-name dir
  local name=$1 dir=$2
  local home=$work/program-home tx=$work/program-tx
  rm -rf "$home" "$tx"; mkdir -p "$home" "$tx"
  local data=$home/data/Zarvelo
  local sender_id=00000000000000000000000000000001 receiver_id=00000000000000000000000000000003

  # The sender's identity, made by a first start of its own.
  "$peer" --data-dir "$tx" --alias Sender --port 53318 > "$work/program-tx.log" 2>&1 &
  local first=$!
  for _ in $(seq 1 100); do grep -q 'receiving:' "$work/program-tx.log" && break; sleep 0.1; done
  kill "$first"; wait "$first" 2>/dev/null || true
  local sender_fp; sender_fp=$(setting "$tx/settings.json" fingerprint)

  set_setting "$data/settings.json" alias '"Receiver"'
  set_setting "$data/settings.json" welcome_completed true
  set_setting "$data/settings.json" devices \
    "[$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' \
        "$(favorite_json "$sender_id" "$sender_fp" 53318 Sender "$receiver_id")")]"
  # Offscreen, a window asks for its next frame 5 ms after the last; 16 ms draws at the
  # pace of a 60 Hz screen, as the window would on a desktop.
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
    QT_QPA_PLATFORM=offscreen QT_QPA_UPDATE_IDLE_TIME=16 ZARVELO_REPORT_LOOP_LATENESS=1 \
    "$program" > "$work/program.log" 2>&1 &
  local rx=$!; pids+=("$rx")
  for _ in $(seq 1 300); do grep -q 'Server started' "$work/program.log" && break; sleep 0.1; done
  if ! grep -q 'Server started' "$work/program.log"; then
    echo "$name: the program did not start: $(tail -2 "$work/program.log")"; kill "$rx"; return 1
  fi
  local receiver_fp; receiver_fp=$(setting "$data/settings.json" fingerprint)
  set_setting "$tx/settings.json" devices \
    "[$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' \
        "$(favorite_json "$receiver_id" "$receiver_fp" 49284 Receiver "$sender_id")")]"
  # Let the start-up settle (first frames, discovery) before the measured span begins; what
  # the window costs meanwhile, drawing its spinner with nothing else to do, is printed too.
  sleep 1
  local idle0; idle0=$(cpu_ticks "$rx")
  sleep 2
  local idle; idle=$(awk -v t="$(( $(cpu_ticks "$rx") - idle0 ))" -v hz="$ticks" \
    'BEGIN { printf "%.2f", t / hz / 2 }')

  local bytes start end tx_pid txpeak=0 txcpu=0 rxcpu0
  bytes=$(du -sb --apparent-size "$dir" | cut -f1)
  start_sender "$tx" 127.0.0.1:49284 "$work/program-send.log" "$dir"/* || { kill "$rx"; return 1; }
  tx_pid=$sender
  settle_disk
  rxcpu0=$(cpu_ticks "$rx")
  kill -USR1 "$rx"
  start=$(now)
  kill -USR1 "$tx_pid"
  local failed=0
  wait "$tx_pid" || failed=1
  end=$(now)
  sender_usage "$work/program-send.log"
  kill -USR2 "$rx"
  local rxpeak rxcpu; rxpeak=$(peak_rss "$rx"); rxcpu=$(( $(cpu_ticks "$rx") - rxcpu0 ))
  for _ in $(seq 1 50); do grep -q 'loop-lateness:' "$work/program.log" && break; sleep 0.1; done
  local received; received=$(du -sb --apparent-size "$data/Inbox" 2>/dev/null | cut -f1)
  kill "$rx"; wait "$rx" 2>/dev/null || true
  if [ "$failed" = 1 ] || [ "${received:-0}" != "$bytes" ]; then
    echo "$name: the send to the program failed ($((${received:-0} / 1048576)) of $((bytes / 1048576)) MiB arrived): $(grep -E 'error|fail|STATS' "$work/program-send.log" | tail -2)"
    rm -rf "$home"; return 1
  fi
  rm -rf "$home"
  local secs; secs=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
  report "zarvelo $name (program rx)" "$secs" "$bytes" 1 \
    "peak RSS sender $((txpeak / 1024)) MiB, program $((rxpeak / 1024)) MiB; CPU s/GiB sender $(per_gib "$txcpu" "$bytes"), program $(per_gib "$rxcpu" "$bytes")"
  echo "    program UI thread (window shown, spinner turning), 10 ms timer $(grep -o 'loop-lateness:.*' "$work/program.log" | tail -1)"
  echo "    program before the send, spinner turning: $idle CPU s per s"
  echo "$secs" >> "$work/program-$name.secs"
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
  settle_disk
  ngcpu0=$(cpu_ticks "$ng" $workers)
  start=$(now)
  curl -sk --no-progress-meter --fail --parallel --parallel-max 4 -K "$work/ng/curl.cfg" -o /dev/null &
  cu=$!
  watch_cpu "$cu" "$work/curl.watch" &
  local watcher=$!
  local failed=0
  wait "$cu" || failed=1
  end=$(now)
  wait "$watcher" || true
  read -r cucpu < "$work/curl.watch" || true
  if [ "$failed" = 1 ]; then
    echo "curl+nginx $name: an upload failed: $(tail -1 "$work/ng/logs/error.log" 2>/dev/null)"
    kill "$ng"; wait "$ng" 2>/dev/null || true
    return 1
  fi
  ngcpu=$(( $(cpu_ticks "$ng" $workers) - ngcpu0 ))
  kill "$ng"; wait "$ng" 2>/dev/null || true
  local secs; secs=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
  report "curl+nginx $name" "$secs" "$bytes" "$files" \
    "CPU s/GiB curl $(per_gib "$cucpu" "$bytes"), nginx $(per_gib "$ngcpu" "$bytes")"
  echo "$secs" >> "$work/reference-$name.secs"
  local kind
  for kind in zarvelo process program; do
    awk -v z="$(tail -1 "$work/$kind-$name.secs" 2>/dev/null || echo 0)" -v r="$secs" -v n="$name" \
      -v k="$(what_is "$kind")" \
      'BEGIN { if (z > 0) printf "ratio %-22s %s / reference throughput = %.2f\n", n, k, r / z }'
  done
}

what_is() {
  case $1 in
    zarvelo) echo "running sender" ;; process) echo "sender process" ;; program) echo "program rx" ;;
  esac
}

# The median over the runs of the ratio of each run (reference time / our time): set-name
median_ratios() {
  local name=$1 kind
  for kind in zarvelo process program; do
    [ -s "$work/$kind-$name.secs" ] || continue
    paste "$work/reference-$name.secs" "$work/$kind-$name.secs" | awk -v n="$name" \
      -v k="$(what_is "$kind")" '$1 > 0 && $2 > 0 { r[++c] = $1 / $2 }
      END { if (!c) exit; for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
            list = ""; for (i = 1; i <= c; i++) list = list sprintf(i > 1 ? ", %.2f" : "%.2f", r[i])
            printf "median %-21s %s / reference throughput = %.2f (of %d runs: %s)\n", n, k, (c % 2 ? r[(c + 1) / 2] : (r[c / 2] + r[c / 2 + 1]) / 2), c, list }'
  done
}

sets="one four many"
[ "${ZARVELO_BENCH_8G:-}" = 1 ] && sets="$sets eight"
sets=${ZARVELO_BENCH_SETS:-$sets}
runs=${ZARVELO_BENCH_RUNS:-1}
echo "cores usable: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
make_sets $sets
for set in $sets; do
  for run in $(seq 1 "$runs"); do
    if [ "$runs" -gt 1 ]; then echo "-- $set, run $run of $runs"; fi
    run_peers "$set" "$work/$set" || true
    case $set in one|eight) run_program "$set" "$work/$set" || true ;; esac
    run_nginx "$set" "$work/$set" || true
  done
  if [ "$runs" -gt 1 ]; then median_ratios "$set"; fi
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
