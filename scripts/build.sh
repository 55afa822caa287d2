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
# Qt's automoc does not always notice headers that a merge or a new file added to a
# globbed folder; when the set of files changed, let it scan every target afresh.
stamp="build/$mode/.source-list"
list=$(find src tests tools bench -type f \( -name '*.h' -o -name '*.cpp' \) | sort | sha1sum)
if [ -d "build/$mode" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$list" ]; then
  find "build/$mode" -path '*_autogen*' -prune -name '*_autogen' -exec rm -rf {} + 2>/dev/null || true
fi
# A developer's compiler cache, when there is one, is shared by every checkout of the tree.
if command -v ccache >/dev/null 2>&1 && [ "${CI:-}" != "true" ]; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "build/$mode" -G Ninja "${args[@]}"
echo "$list" > "$stamp"
cmake --build "build/$mode" --parallel "${ZARVELO_JOBS:-$(nproc)}"
