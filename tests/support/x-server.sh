#!/usr/bin/env bash
# A virtual X server for a test, and with --tray a notification area on it
# (trayer), held until this script is ended (TERM, INT) or its standard
# input closes.  Prints "display :N" once the display answers, is this
# server's own (its listening sockets are our Xvfb's) and, with --tray, the tray's
# window shows.  A server that does not answer, or a display another server
# holds, is ended and another display tried (three servers at most).  A helper
# that exits ends the wait at once: its standard error goes to ours and the
# script exits 1.  Needs Xvfb and xdotool (and trayer with --tray).
#   x-server.sh [--tray] [--limit SECONDS]     (limit of the whole start: 90)
set -uo pipefail

tray=0 limit=90
while (($#)); do
  case "$1" in
    --tray)  tray=1; shift ;;
    --limit) limit=$2; shift 2 ;;
    *)       echo "x-server: unknown argument $1" >&2; exit 2 ;;
  esac
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-x.XXXXXX") || exit 1
xvfb="" trayer=""
stop() {
  trap - EXIT INT TERM
  [ -z "$trayer" ] || kill "$trayer" 2>/dev/null
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT
trap 'stop; exit 0' INT TERM

deadline=$((SECONDS + limit))
# The last lines of a helper's standard error, for the failure.
tell() {
  echo "x-server: $1" >&2
  [ -s "$2" ] && { echo "-- standard error of $3 (last 20 lines) --" >&2; tail -n 20 "$2" >&2; }
}
gone() { ! kill -0 "$1" 2>/dev/null; }
answers() { DISPLAY=":$1" xdotool getdisplaygeometry >/dev/null 2>&1; }
# Display N is served by our Xvfb: every socket listening under its name
# (the file and the abstract one) is one of our server's, and there is one.
own() {
  local inode inodes found=0
  inodes=$(awk -v p="/tmp/.X11-unix/X$1" '($8 == p || $8 == "@" p) && $4 == "00010000" {print $7}' /proc/net/unix)
  for inode in $inodes; do
    ls -l "/proc/$xvfb/fd" 2>/dev/null | grep -q "socket:\[$inode\]" || return 1
    found=1
  done
  ((found))
}

display=""
# -noreset: a server that resets when its last client leaves drops the
# connections that come meanwhile ("cannot open display"); a client started
# as another ends (the wizard that starts the client, a probe before the
# tray) met it.
for try in 1 2 3; do
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" </dev/null >/dev/null 2>"$dir/xvfb.err" &
  xvfb=$!
  number=""
  while [ -z "$number" ]; do
    number=$(head -n 1 "$dir/display" | tr -dc 0-9)
    [ -n "$number" ] && break
    gone "$xvfb" && break
    [ "$SECONDS" -lt "$deadline" ] || { tell "Xvfb reported no display within $limit s" "$dir/xvfb.err" Xvfb; exit 1; }
    sleep 0.05
  done
  if [ -z "$number" ]; then
    tell "Xvfb ended before it reported a display; try $try" "$dir/xvfb.err" Xvfb
  else
    # Reported is not yet served: the display must answer, and from our server.
    while ! answers "$number"; do
      gone "$xvfb" && break
      [ "$SECONDS" -lt "$deadline" ] || break
      sleep 0.05
    done
    if ! gone "$xvfb" && own "$number" && answers "$number"; then
      display=$number
      break
    fi
    tell "display :$number reported by Xvfb $xvfb did not answer as its own; try $try" "$dir/xvfb.err" Xvfb
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=""
  [ "$SECONDS" -lt "$deadline" ] || break
done
[ -n "$display" ] || { echo "x-server: no display of our own" >&2; exit 1; }

if ((tray)); then
  DISPLAY=":$display" trayer --edge bottom --align right --widthtype pixel --width 100 \
    </dev/null >/dev/null 2>"$dir/trayer.err" &
  trayer=$!
  until DISPLAY=":$display" xdotool search --name '^trayer$' >/dev/null 2>&1; do
    gone "$trayer" && { tell "trayer ended on display :$display" "$dir/trayer.err" trayer; exit 1; }
    gone "$xvfb" && { tell "Xvfb of display :$display ended" "$dir/xvfb.err" Xvfb; exit 1; }
    [ "$SECONDS" -lt "$deadline" ] || { tell "no tray window within $limit s" "$dir/trayer.err" trayer; exit 1; }
    sleep 0.05
  done
fi

echo "display :$display"
# Held until ended, the standard input closed, or a helper ended (told).
while :; do
  gone "$xvfb" && { tell "Xvfb of display :$display ended" "$dir/xvfb.err" Xvfb; exit 1; }
  [ -n "$trayer" ] && gone "$trayer" && { tell "trayer ended on display :$display" "$dir/trayer.err" trayer; exit 1; }
  read -r -t 1 _ || (($? > 128)) || break
done
