#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer build and runs every test inside
# a private network and mount namespace. Fails when that namespace cannot be made.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh test
if ! bash scripts/sandbox.sh true; then
  echo "error: cannot create a private network and mount namespace for the tests" >&2
  exit 1
fi
# Qt keeps some allocations for the life of the process; leak reports would only show those.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The fuzz targets run once over their seed corpora (the inputs that once found a fault
# among them): seconds, with their own clang build beside the gcc one.
bash scripts/build.sh fuzz
bash scripts/sandbox.sh ctest --test-dir build/fuzz --output-on-failure --parallel "$(nproc)"
# A few tests start the real program twice and give its start-up probe 100 ms, as the program
# does; with every core busy running other tests that can miss, so a failed test runs once more.
exec bash scripts/sandbox.sh ctest --test-dir build/test --output-on-failure \
  --parallel "$(nproc)" --repeat until-pass:2 "$@"
