#!/usr/bin/env bash
# Builds one of the two configurations:
#   scripts/build.sh test     -> build/test    (debug, AddressSanitizer + UBSan, tests)
#   scripts/build.sh release  -> build/release (optimised program and test peer)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}
case "$mode" in
  test)    args=(-DCMAKE_BUILD_TYPE=Debug -DZARVELO_SANITIZE=ON -DZARVELO_BUILD_TESTS=ON) ;;
  release) args=(-DCMAKE_BUILD_TYPE=Release -DZARVELO_SANITIZE=OFF -DZARVELO_BUILD_TESTS=OFF) ;;
  *) echo "usage: $0 test|release" >&2; exit 2 ;;
esac
cmake -S . -B "build/$mode" -G Ninja "${args[@]}"
cmake --build "build/$mode" --parallel "$(nproc)"
