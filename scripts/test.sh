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
  plain) dir=${BUILD_DIR:-build}; sanitize=""; gui=ON; select=() ;;
  tsan)  dir=${BUILD_DIR:-build-tsan}; sanitize=thread; gui=OFF; select=(-LE gui) ;;
  asan)  dir=${BUILD_DIR:-build-asan}; sanitize=address; gui=OFF; select=(-LE gui) ;;
esac

# ccache keys on paths relative to the checkout (and not on the build folder),
# so clones and work trees share hits.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
cmake -S . -B "$dir" -G Ninja -DQUORVANE_SANITIZE="$sanitize" -DQUORVANE_GUI="$gui" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$dir" -j "$jobs"
cd "$dir"
ctest --output-on-failure -j "$jobs" "${select[@]}" "$@"
