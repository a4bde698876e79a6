#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs the tests.
#   scripts/test.sh            the whole suite, GUI tests included, under
#                              AddressSanitizer and UBSan (tree build-asan)
#   scripts/test.sh --tsan     the non-GUI tests under ThreadSanitizer (build-tsan)
#   scripts/test.sh --plain    the whole suite without a sanitizer (build, the
#                              tree the client's run command uses)
#   scripts/test.sh --asan     the same as no mode
# The ASan tree is clang's, compiled as C++17 has it (-pedantic-errors: g++
# takes some extensions quietly); the plain tree is g++'s, as the run command
# builds it, and so is the TSan tree.  So every library, program, test and
# fuzz target is compiled by both compilers.
# Extra arguments after the mode go to ctest (e.g. -R base_).  BUILD_DIR
# names another tree, JOBS the parallel build jobs (default: two more than
# the cores) and half the tests run at a time (default: twice the cores);
# DEBUG_INFO=0 builds the plain tree without debug information (g++ makes
# the same code either way; CI saves a third of the plain tree's compile).
# Each stage's time (wall and CPU of its processes) goes to stderr.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stage.sh

mode=asan
case "${1:-}" in
  --tsan|--asan|--plain) mode=${1#--}; shift ;;
esac

extra=()
[ "$mode" = asan ] && extra=(clang libclang-rt-14-dev)
stage "$mode: set-up" bash scripts/install-deps.sh "${extra[@]}"

jobs=${JOBS:-$(nproc)}
compiler=() flags=()
case "$mode" in
  plain) dir=${BUILD_DIR:-build}; sanitize=""; gui=ON; select=()
         # Given each time: the tree keeps what it was configured with.
         optimise="-O2 -g -DNDEBUG"
         [ "${DEBUG_INFO:-1}" = 0 ] && optimise="-O2 -DNDEBUG"
         flags=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=$optimise" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$optimise") ;;
  tsan)  dir=${BUILD_DIR:-build-tsan}; sanitize=thread; gui=OFF; select=(-LE gui) ;;
  asan)  dir=${BUILD_DIR:-build-asan}; sanitize=address; gui=ON; select=() ;;
esac
if [ "$mode" = asan ]; then
  compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  flags=(-DCMAKE_CXX_FLAGS=-pedantic-errors)
fi

. scripts/ccache.sh
build() {
  cmake -S . -B "$dir" -G Ninja "${compiler[@]}" -DQUORVANE_SANITIZE="$sanitize" -DQUORVANE_GUI="$gui" \
    -DQUORVANE_PCH=ON "${flags[@]}" -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  # Two more than the cores, as Ninja would take by itself: on a machine
  # shared with other work the compiles keep their share of the cores.
  cmake --build "$dir" -j "${JOBS:-$((jobs + 2))}"
}
stage "$mode: build" build
cd "$dir"
# Twice as many tests as build jobs: most of a test's time is waiting for
# its own processes (the X server, the decoder, the local service), and
# every test holds at twice the cores' jobs on a busy machine
# (scripts/stress.sh --jobs).
stage "$mode: tests" ctest --output-on-failure -j "$((jobs * 2))" "${select[@]}" "$@"
