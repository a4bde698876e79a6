#!/usr/bin/env bash
# Runs one fuzz target with libFuzzer (clang, ASan+UBSan) for a while.
#   scripts/fuzz.sh NAME [seconds]     e.g. scripts/fuzz.sh check_result 600
#   scripts/fuzz.sh --list             the targets (fuzz/corpus/<name>)
# New inputs go to build-fuzz/corpus/NAME; the committed seeds in
# fuzz/corpus/NAME are only read.  A crash leaves its input in build-fuzz/
# (crash-*); add it to fuzz/corpus/NAME once fixed, so the replay test keeps it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--list" ]; then
  ls fuzz/corpus
  exit 0
fi
name=${1:?usage: scripts/fuzz.sh NAME [seconds]}
seconds=${2:-60}
if [ ! -d "fuzz/corpus/$name" ]; then
  echo "no fuzz target $name (see scripts/fuzz.sh --list)" >&2
  exit 2
fi

# clang and its libFuzzer runtime (Debian 12: clang 14).
bash scripts/install-deps.sh clang libclang-rt-14-dev

dir=${BUILD_DIR:-build-fuzz}
. scripts/ccache.sh
# The widget libraries are configured too, for the targets of the pages and
# dialogs; a target builds only the libraries it links.
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DQUORVANE_SANITIZE=fuzzer -DQUORVANE_GUI=ON -DQUORVANE_PCH=ON \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target "fuzz_$name"

# The targets write files (settings, registry stand-in): keep them out of
# the user's folders.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
root=$PWD
mkdir -p "$dir/corpus/$name"
cd "$dir"
# The suppressions of the test runs: Qt's own JSON parser leaks on some
# broken documents, which is not ours to fix.  A unit of the widget targets
# may wait many seconds for the CPU under nice on a shared machine (one that
# takes 3 s alone took 27 there): the unit timeout leaves room for that and
# still stops a real hang.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp} \
  "bin/fuzz_$name" -max_total_time="$seconds" -timeout=120 -rss_limit_mb=4096 -print_final_stats=1 \
  "corpus/$name" "$root/fuzz/corpus/$name"
