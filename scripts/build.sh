#!/usr/bin/env bash
# Builds one of two configurations, or the benchmarks:
#   scripts/build.sh test     -> build/test    (debug, AddressSanitizer + UBSan, tests)
#   scripts/build.sh release  -> build/release (optimised program and test peer)
#   scripts/build.sh bench [TARGET...] -> optimised benchmarks in build/release/bench (by
#       default the window's: send_page_bench inbox_model_bench window_start_bench)
#   scripts/build.sh fuzz     -> build/fuzz    (the libFuzzer targets of tests/fuzz, with clang)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}
dir=build/$mode
source_dir=.
targets=()
case "$mode" in
  test)    args=(-DCMAKE_BUILD_TYPE=Debug -DZARVELO_SANITIZE=ON -DZARVELO_BUILD_TESTS=ON) ;;
  release) args=(-DCMAKE_BUILD_TYPE=Release -DZARVELO_SANITIZE=OFF -DZARVELO_BUILD_TESTS=OFF) ;;
  # The benchmarks use the test suites' support code, so the release tree is configured with
  # the tests (which changes no flag of the program's own code) and only the benchmarks asked
  # for are built, beside the release program and peer that they measure.
  bench)
    dir=build/release
    args=(-DCMAKE_BUILD_TYPE=Release -DZARVELO_SANITIZE=OFF -DZARVELO_BUILD_TESTS=ON)
    shift
    targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=(send_page_bench inbox_model_bench window_start_bench)
    ;;
  # A project of its own: only the decoders are built, with clang, so the gcc trees and
  # their flags stay as they are.
  fuzz)
    source_dir=tests/fuzz
    args=(-DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER=clang++)
    ;;
  *) echo "usage: $0 test|release|bench [TARGET...]|fuzz" >&2; exit 2 ;;
esac
# Qt's automoc does not always notice headers that a merge or a new file added to a
# globbed folder; when the set of files changed, let it scan every target afresh.
stamp="$dir/.source-list"
list=$(find src tests tools bench -type f \( -name '*.h' -o -name '*.cpp' \) | sort | sha1sum)
if [ -d "$dir" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$list" ]; then
  find "$dir" -path '*_autogen*' -prune -name '*_autogen' -exec rm -rf {} + 2>/dev/null || true
fi
# A developer's compiler cache, when there is one, is shared by every checkout of the tree.
if command -v ccache >/dev/null 2>&1 && [ "${CI:-}" != "true" ]; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$source_dir" -B "$dir" -G Ninja "${args[@]}"
echo "$list" > "$stamp"
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" --parallel "${ZARVELO_JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build "$dir" --parallel "${ZARVELO_JOBS:-$(nproc)}"
fi
