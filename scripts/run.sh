#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the client and the local stand-in
# service, starts the service on a free loopback port and then the client
# against it.  The service ends with the client (also if this script is
# killed: it reads its stdin from this script).  The client uses the X
# display (QT_QPA_PLATFORM=xcb) unless QT_QPA_PLATFORM says otherwise; it
# opens its start-up dialog, where the service's seeded account signs in.
# BUILD_DIR names the tree (default build), JOBS the parallel build jobs
# (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
dir=${BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
# The client and every program it starts beside itself: the update checker
# and the crash-report uploader.
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target quorvane Gossamine Pyrrowin quorvane-localservice

work=$(mktemp -d)
service=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$service" ]; then
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/stdin"
"$dir/bin/quorvane-localservice" 0 --exit-with-stdin <"$work/stdin" >"$work/service.out" &
service=$!
exec 3>"$work/stdin"
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$work/service.out" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the local service did not start" >&2
  exit 1
fi
echo "local service on http://127.0.0.1:$port"
echo "sign in with user100001@example.org, password 123456 (every SMS code is 246810)"

for name in QUORVANE_API_HOST QUORVANE_TEST_API_HOST QUORVANE_STATIC_HOST QUORVANE_QUERY_HOST QUORVANE_HOME_HOST; do
  export "$name=http://127.0.0.1:$port"
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
status=0
"$dir/bin/quorvane" || status=$?
exit "$status"
