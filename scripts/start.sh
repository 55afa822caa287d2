#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it.
# By default it runs inside a private network namespace with a temporary HOME, so a
# trial run cannot announce itself or scan the networks of the machine it runs on;
# pass --real-network to use the machine's own network and settings.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
if [ "${1:-}" = "--real-network" ]; then
  shift
  exec build/release/src/app/zarvelo "$@"
fi
exec bash scripts/sandbox.sh build/release/src/app/zarvelo "$@"
