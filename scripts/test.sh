#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs the tests.
#   scripts/test.sh            the whole suite, GUI tests included, under
#                              AddressSanitizer and UBSan (tree build-asan)
#   scripts/test.sh --tsan     the non-GUI tests under ThreadSanitizer (build-tsan)
#   scripts/test.sh --plain    the whole suite without a sanitizer (build, the
#                              tree the client's run command uses)
#   scripts/test.sh --clang    the libraries, the programs and the fuzz
#                              targets (what the fuzz tree builds, and more)
#                              compiled with clang as C++17 has it, nothing
#                              run (build-clang)
#   scripts/test.sh --asan     the same as no mode
# Extra arguments after the mode go to ctest (e.g. -R base_).  BUILD_DIR
# names another tree, JOBS the parallel jobs (default: every core);
# DEBUG_INFO=0 builds the plain tree without debug information (g++ makes
# the same code either way; CI saves a third of the plain tree's compile).
# Each stage's time (wall and CPU of its processes) goes to stderr.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stage.sh

mode=asan
case "${1:-}" in
  --tsan|--asan|--plain|--clang) mode=${1#--}; shift ;;
esac

extra=()
[ "$mode" = clang ] && extra=(clang)
stage "$mode: set-up" bash scripts/install-deps.sh "${extra[@]}"

jobs=${JOBS:-$(nproc)}
compiler=() flags=()
case "$mode" in
  plain) dir=${BUILD_DIR:-build}; sanitize=""; gui=ON; pch=ON; select=()
         # Given each time: the tree keeps what it was configured with.
         optimise="-O2 -g -DNDEBUG"
         [ "${DEBUG_INFO:-1}" = 0 ] && optimise="-O2 -DNDEBUG"
         flags=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=$optimise" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$optimise") ;;
  tsan)  dir=${BUILD_DIR:-build-tsan}; sanitize=thread; gui=OFF; pch=ON; select=(-LE gui) ;;
  asan)  dir=${BUILD_DIR:-build-asan}; sanitize=address; gui=ON; pch=ON; select=() ;;
  # g++ takes some extensions quietly (a lambda capturing a structured
  # binding); clang refuses them, and the fuzz tree is clang's.  A check of
  # the language: no optimisation, no debug information, nothing run.
  clang) dir=${BUILD_DIR:-build-clang}; sanitize=""; gui=ON; pch=ON; select=()
         compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
         flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O0 -g0" "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0"
                -DCMAKE_CXX_FLAGS=-pedantic-errors -DQUORVANE_TESTS_IN_ALL=OFF) ;;
esac

. scripts/ccache.sh
build() {
  cmake -S . -B "$dir" -G Ninja "${compiler[@]}" -DQUORVANE_SANITIZE="$sanitize" -DQUORVANE_GUI="$gui" \
    -DQUORVANE_PCH="$pch" "${flags[@]}" -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$dir" -j "$jobs"
}
stage "$mode: build" build
[ "$mode" = clang ] && exit 0
cd "$dir"
stage "$mode: tests" ctest --output-on-failure -j "$jobs" "${select[@]}" "$@"
