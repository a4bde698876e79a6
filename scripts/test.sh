#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs the tests.
#   scripts/test.sh            the whole test suite
#   scripts/test.sh --tsan     the non-GUI tests under ThreadSanitizer
#   scripts/test.sh --asan     the non-GUI tests under AddressSanitizer (+UBSan)
# Extra arguments after the mode go to ctest (e.g. -R base_).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=plain
if [ "${1:-}" = "--tsan" ] || [ "${1:-}" = "--asan" ]; then
  mode=${1#--}; shift
fi

bash scripts/install-deps.sh

jobs=$(nproc)
case "$mode" in
  plain) dir=${BUILD_DIR:-build}; sanitize=""; select=() ;;
  tsan)  dir=${BUILD_DIR:-build-tsan}; sanitize=thread; select=(-LE gui) ;;
  asan)  dir=${BUILD_DIR:-build-asan}; sanitize=address; select=(-LE gui) ;;
esac

cmake -S . -B "$dir" -G Ninja -DQUORVANE_SANITIZE="$sanitize" >/dev/null
cmake --build "$dir" -j "$jobs"
cd "$dir"
ctest --output-on-failure -j "$jobs" "${select[@]}" "$@"
