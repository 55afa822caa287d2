#!/usr/bin/env bash
# Runs a command in its own network and mount namespace: only a loopback interface
# (up, multicast on), a private /run, D-Bus addresses that lead nowhere, and a fresh
# temporary HOME with its XDG folders. Nothing run here can reach the machine's
# network, its daemons or the real user's files.
#   scripts/sandbox.sh COMMAND [ARGS...]
set -euo pipefail

if [ "${ZARVELO_IN_SANDBOX:-}" != "1" ]; then
  export ZARVELO_IN_SANDBOX=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net --mount --propagation private -- "$0" "$@"
  else
    exec unshare -r --net --mount --propagation private -- "$0" "$@"
  fi
fi

ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo 2>/dev/null || true
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/zarvelo
# Buses that do not exist: any D-Bus feature sees "no bus" and switches itself off.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=/run/zarvelo/no-system-bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=/run/zarvelo/no-session-bus"

home=$(mktemp -d /tmp/zarvelo-home-XXXXXX)
cleanup() { rm -rf "$home"; }
trap cleanup EXIT
export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_DIRS XDG_DATA_DIRS

"$@"
