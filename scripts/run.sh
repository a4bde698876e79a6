#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the client and the local stand-in
# service, starts the service on a free loopback port and then the client
# against it.  The service ends with the client (also if this script is
# killed: it reads its stdin from this script); a client that restarts
# itself for an account switch is followed, so the service outlives it until
# the new copy ends.  The client uses the X display (QT_QPA_PLATFORM=xcb)
# unless QT_QPA_PLATFORM says otherwise; it opens its start-up dialog, where
# the service's seeded account signs in.
# BUILD_DIR names the tree (default build), JOBS the parallel build jobs
# (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

. scripts/ccache.sh
dir=${BUILD_DIR:-build}
# The tree of test.sh --plain, configured alike (precompiled headers too).
cmake -S . -B "$dir" -G Ninja -DQUORVANE_PCH=ON -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
# The client and every program it starts beside itself: the update checker
# and the crash-report uploader.
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target quorvane Gossamine Pyrrowin quorvane-localservice

work=$(mktemp -d)
service=""
copy=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  # A restarted client is not in this terminal's process group: Ctrl+C or a
  # kill of this script reaches it from here.
  [ -z "$copy" ] || kill -TERM "$copy" 2>/dev/null || true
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
# Switching account (切换账号) ends the client after it started a fresh copy
# of itself, detached from this script.  The copy keeps this environment, so
# the mark below finds it, and the service stays up as long as a copy runs.
client=$(readlink -f "$dir/bin/quorvane")
export QUORVANE_RUN_MARK="$work"
restarted_copy() {
  local p
  for p in /proc/[0-9]*; do
    [ "$p/exe" -ef "$client" ] 2>/dev/null || continue
    grep -qzxF "QUORVANE_RUN_MARK=$work" "$p/environ" 2>/dev/null && { basename "$p"; return 0; }
  done
  return 1
}
status=0
"$client" || status=$?
while copy=$(restarted_copy); do
  echo "the client restarted (process $copy); the local service stays up until it ends"
  tail -f /dev/null --pid="$copy" || true
  copy=""
done
exit "$status"
