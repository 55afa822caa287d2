#!/usr/bin/env bash
# Private test networks for tests that need several hosts, and a private D-Bus
# system bus plus avahi-daemon for any of their hosts. Run it only inside
# scripts/sandbox.sh (as root there): it creates network namespaces below the
# sandbox's private /run and never touches the machine's own interfaces.
#
#   netns-avahi.sh net-up STATE_DIR HOST...
#       Makes one network namespace per HOST. Two hosts are joined by one veth pair;
#       three or more are each joined by a veth pair to one bridge in the caller's
#       namespace. Host i (from 1) gets 10.<n>.0.<i>/24 on its interface "zv0" (n is
#       picked per state dir). lo and zv0 are up with multicast on. Writes
#       STATE_DIR/<HOST>/{netns,ip,ifname}.
#       When NETNS_AVAHI_OWNER holds a PID, a watcher runs "down" once that process
#       has ended, so a crashed test leaves no daemons or namespaces behind.
#   netns-avahi.sh bus-up STATE_DIR HOST
#       Starts a dbus-daemon for HOST: a private system bus whose socket lives under
#       STATE_DIR/<HOST>. Writes STATE_DIR/<HOST>/bus, the address to put in
#       DBUS_SYSTEM_BUS_ADDRESS of every Avahi client of that host (a socket path works
#       from every namespace, so a client may run outside the host's namespace).
#   netns-avahi.sh avahi-up STATE_DIR HOST
#       Starts HOST's bus when it has none, then an avahi-daemon on zv0 of HOST's
#       namespace: IPv4 only, its own /run/avahi-daemon, no static services. Returns
#       once the daemon has finished its start-up. PIDs go to
#       STATE_DIR/<HOST>/{dbus,avahi}.pid, logs to *.log beside them.
#   netns-avahi.sh avahi-down STATE_DIR HOST
#       Stops HOST's avahi-daemon by its PID; the bus stays.
#   netns-avahi.sh exec STATE_DIR HOST COMMAND [ARGS...]
#       Runs COMMAND in HOST's namespace, with DBUS_SYSTEM_BUS_ADDRESS set to the
#       host's private bus when it has one.
#   netns-avahi.sh down STATE_DIR
#       Stops every daemon started for STATE_DIR and deletes its namespaces and
#       bridge. Safe to run twice, and after a partial net-up.
#
# tests/support/netns_avahi.h wraps this script for C++ tests.
set -euo pipefail

die() { echo "netns-avahi: $*" >&2; exit 1; }

[ $# -ge 2 ] || die "usage: $0 net-up|bus-up|avahi-up|avahi-down|exec|down STATE_DIR ..."
cmd=$1
state=$(realpath -m "$2")
shift 2

# Interface and namespace names must be unique among the parallel tests of one
# sandbox and short (an interface name holds at most 15 characters).
tag() { printf 'zv%s' "$(printf '%s' "$state" | cksum | cut -c1-6)"; }

host_dir() { printf '%s/%s' "$state" "$1"; }
netns_of() { cat "$(host_dir "$1")/netns" 2>/dev/null || die "unknown host $1"; }

# Running and not a zombie: an ended daemon whose parent has gone may wait a while
# for its new parent to reap it.
alive() {
  local st
  st=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  case "$st" in Z*|"") return 1 ;; esac
}

stop_pid_file() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  [ -n "$pid" ] || return 0
  alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    alive "$pid" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

net_up() {
  [ $# -ge 2 ] || die "net-up needs at least two hosts"
  [ $# -le 250 ] || die "too many hosts"
  mkdir -p "$state"
  local t subnet i=0 host ns
  t=$(tag)
  subnet=$(( 100 + $(printf '%s' "$state" | cksum | cut -d' ' -f1) % 100 ))
  if [ -n "${NETNS_AVAHI_OWNER:-}" ]; then
    # Detached from the caller's output, so that whoever reads this script's output
    # does not wait for the watcher.
    nohup bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; exec bash "$2" down "$3"' \
      watcher "$NETNS_AVAHI_OWNER" "$(realpath "$0")" "$state" >/dev/null 2>&1 </dev/null &
    echo $! >"$state/watcher.pid"
  fi
  if [ $# -gt 2 ]; then
    ip link add "${t}br" type bridge
    printf '%s\n' "${t}br" >"$state/bridge"
    ip link set "${t}br" up
  fi
  for host in "$@"; do
    i=$((i + 1))
    ns="${t}-${host}"
    mkdir -p "$(host_dir "$host")"
    ip netns add "$ns"
    printf '%s\n' "$ns" >>"$state/namespaces"
    printf '%s\n' "$ns" >"$(host_dir "$host")/netns"
    printf '10.%s.0.%s\n' "$subnet" "$i" >"$(host_dir "$host")/ip"
    printf 'zv0\n' >"$(host_dir "$host")/ifname"
    ip -n "$ns" link set lo up
  done
  if [ $# -eq 2 ]; then
    ip link add "${t}a" netns "$(netns_of "$1")" type veth peer name "${t}b" netns "$(netns_of "$2")"
    ip -n "$(netns_of "$1")" link set "${t}a" name zv0
    ip -n "$(netns_of "$2")" link set "${t}b" name zv0
  else
    i=0
    for host in "$@"; do
      i=$((i + 1))
      ip link add "${t}p$i" type veth peer name "${t}q$i" netns "$(netns_of "$host")"
      ip link set "${t}p$i" master "${t}br" up
      ip -n "$(netns_of "$host")" link set "${t}q$i" name zv0
    done
  fi
  for host in "$@"; do
    ns=$(netns_of "$host")
    ip -n "$ns" addr add "$(cat "$(host_dir "$host")/ip")/24" dev zv0
    ip -n "$ns" link set zv0 multicast on up
    ip -n "$ns" route add 224.0.0.0/4 dev zv0 2>/dev/null || true
  done
}

bus_up() {
  [ $# -eq 1 ] || die "bus-up needs one host"
  local host=$1 dir ns
  dir=$(host_dir "$host")
  ns=$(netns_of "$host")
  cat >"$dir/dbus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
EOF
  # The bus needs no network; it runs in the namespace only so that all of a host's
  # daemons live and die together there.
  rm -f "$dir/system_bus_socket" "$dir/bus.out" "$dir/bus"
  ip netns exec "$ns" dbus-daemon --config-file="$dir/dbus.conf" --nofork --nopidfile \
    --print-address=1 >"$dir/bus.out" 2>"$dir/dbus.log" </dev/null &
  echo $! >"$dir/dbus.pid"
  for _ in $(seq 1 100); do
    [ -s "$dir/bus.out" ] && break
    sleep 0.05
  done
  [ -s "$dir/bus.out" ] || die "dbus-daemon of $host did not start: $(cat "$dir/dbus.log")"
  head -n1 "$dir/bus.out" >"$dir/bus"
}

avahi_up() {
  [ $# -eq 1 ] || die "avahi-up needs one host"
  local host=$1 dir ns t
  dir=$(host_dir "$host")
  ns=$(netns_of "$host")
  t=$(tag)
  if [ ! -s "$dir/bus" ] || ! alive "$(cat "$dir/dbus.pid" 2>/dev/null)"; then
    bus_up "$host"
  fi
  mkdir -p /run/avahi-daemon "$dir/no-services"
  cat >"$dir/avahi-daemon.conf" <<EOF
[server]
host-name=${t}-${host}
use-ipv4=yes
use-ipv6=no
allow-interfaces=zv0
enable-dbus=yes
disallow-other-stacks=no
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
[rlimits]
EOF
  : >"$dir/avahi.log"
  # ip netns exec gives the daemon a mount namespace of its own, so the tmpfs on
  # /run/avahi-daemon (pid file, legacy socket) and the empty services folder are
  # private to this host.
  ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="$(cat "$dir/bus")" sh -c '
      mount -t tmpfs -o mode=0755 tmpfs /run/avahi-daemon &&
      { [ ! -d /etc/avahi/services ] || mount --bind "$1" /etc/avahi/services; } &&
      exec avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$2"
    ' avahi-up "$dir/no-services" "$dir/avahi-daemon.conf" >>"$dir/avahi.log" 2>&1 </dev/null &
  echo $! >"$dir/avahi.pid"
  for _ in $(seq 1 200); do
    grep -q 'Server startup complete' "$dir/avahi.log" 2>/dev/null && return 0
    alive "$(cat "$dir/avahi.pid")" || break
    sleep 0.05
  done
  die "avahi-daemon of $host did not start: $(cat "$dir/avahi.log")"
}

avahi_down() {
  [ $# -eq 1 ] || die "avahi-down needs one host"
  stop_pid_file "$(host_dir "$1")/avahi.pid"
}

run_in() {
  [ $# -ge 2 ] || die "exec needs a host and a command"
  local host=$1 dir ns
  shift
  dir=$(host_dir "$host")
  ns=$(netns_of "$host")
  if [ -s "$dir/bus" ]; then
    exec ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="$(cat "$dir/bus")" "$@"
  fi
  exec ip netns exec "$ns" "$@"
}

down() {
  local d ns watcher
  [ -d "$state" ] || return 0
  if [ -f "$state/watcher.pid" ]; then
    watcher=$(cat "$state/watcher.pid")
    rm -f "$state/watcher.pid"
    # Unless the watcher itself is tearing down.
    [ "$watcher" = "$$" ] || kill "$watcher" 2>/dev/null || true
  fi
  for d in "$state"/*/; do
    [ -d "$d" ] || continue
    stop_pid_file "$d/avahi.pid"
    stop_pid_file "$d/dbus.pid"
  done
  if [ -f "$state/namespaces" ]; then
    while read -r ns; do
      ip netns delete "$ns" 2>/dev/null || true
    done <"$state/namespaces"
    rm -f "$state/namespaces"
  fi
  if [ -f "$state/bridge" ]; then
    ip link delete "$(cat "$state/bridge")" 2>/dev/null || true
    rm -f "$state/bridge"
  fi
}

case "$cmd" in
  net-up) net_up "$@" ;;
  bus-up) bus_up "$@" ;;
  avahi-up) avahi_up "$@" ;;
  avahi-down) avahi_down "$@" ;;
  exec) run_in "$@" ;;
  down) down ;;
  *) die "unknown command $cmd" ;;
esac
