#!/usr/bin/env bash
# The client installed end to end, as a user does it, against the local
# service under a virtual X server: the package's Zeptaris installs it, the
# installed client runs, Gossamine updates it, the installed Remvale removes
# it.  Usage: e2e.sh <build dir> (the package built there).
# Each step prints when it starts and ends and has a limit of its own (in
# seconds, set from runs on two loaded cores under AddressSanitizer with
# headroom); a step that passes its limit fails and names itself.
set -euo pipefail
build=$(cd "$1" && pwd)
support=$(cd "$(dirname "$0")/../../tests/support" && pwd)
tarball=$(ls "$build"/quorvane-*-linux.tar.gz | head -n 1)
update_zip=${tarball%.tar.gz}.zip

work=$(mktemp -d /tmp/quorvane-e2e.XXXXXX)
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config \
  XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QUORVANE_API_HOST QUORVANE_TEST_API_HOST QUORVANE_STATIC_HOST QUORVANE_QUERY_HOST QUORVANE_HOME_HOST \
  QUORVANE_TIME_SCALE LD_LIBRARY_PATH
export QT_QPA_PLATFORM=xcb

pids=()
watchdog=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null || true
  for pid in $(client_pids) "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now() { date -u +%H:%M:%S; }
step_name=""
step_started=0
step_deadline=0
# step <limit> <name>: ends the step before (if any) and starts the next.  A
# step still running at its limit is ended from outside: a command of the
# script may be what hangs.
step() {
  step_end
  step_name=$2
  step_started=$SECONDS
  step_deadline=$((SECONDS + $1))
  echo "== step $step_name: start $(now) (limit $1 s)" >&2
  (
    # Only the watch holds the test's output: CTest waits for every holder,
    # and a sleep outlives the watch ended at the step's end.
    exec 3>&- 4>&-
    sleep "$1" </dev/null >/dev/null 2>&1
    echo "FAIL: step $step_name passed its limit of $1 s at $(now)" >&2
    kill -TERM $$ 2>/dev/null
  ) &
  watchdog=$!
}
step_end() {
  [ -n "$step_name" ] || return 0
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  watchdog=""
  echo "== step $step_name: end $(now) ($((SECONDS - step_started)) s)" >&2
  step_name=""
}
trap 'fail "step $step_name stopped at its limit"' TERM

fail() {
  [ -n "$step_name" ] && echo "FAIL in step $step_name after $((SECONDS - step_started)) s" >&2
  echo "FAIL: $*" >&2
  for log in "$XDG_DATA_HOME"/Hollorin/Quorvane/log/*.log; do
    [ -f "$log" ] && { echo "== $log" >&2; iconv -f UTF-16LE -t UTF-8 "$log" 2>/dev/null | tail -n 15 >&2 || true; }
  done
  # A program that cannot reach the display may have lost its X server.
  [ -z "${xvfb:-}" ] || kill -0 "$xvfb" 2>/dev/null || echo "== the X server (display ${DISPLAY:-?}) has ended" >&2
  [ -s "$work/xvfb.log" ] && { echo "== $work/xvfb.log" >&2; tail -n 20 "$work/xvfb.log" >&2; }
  # What the programs printed (a sanitizer's report among it).
  for out in "$work"/*.out; do
    [ -s "$out" ] && { echo "== $out" >&2; tail -n 100 "$out" >&2; }
  done
  exit 1
}
# wait_for <command...>: polls until the command holds, false once the
# step's limit is reached.
wait_for() {
  while [ "$SECONDS" -lt "$step_deadline" ]; do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  "$@"
}
in_time() { [ "$SECONDS" -lt "$step_deadline" ]; }
inst=$HOME/apps/Quorvane
# Processes running the installed client.
client_pids() {
  local exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    [ "$exe" = "$inst/quorvane" ] && echo "${p#/proc/}"
  done
  return 0
}
client_runs() { [ -n "$(client_pids)" ]; }
client_gone() { [ -z "$(client_pids)" ]; }

# The local service, its address in hosts.ini for every program started.
step 60 "service and X server"
mkfifo "$work/stdin"
"$build/bin/quorvane-localservice" 0 --exit-with-stdin <"$work/stdin" >"$work/service.out" &
service=$!
pids+=($service)
exec 3>"$work/stdin"
until grep -q '^port ' "$work/service.out"; do
  kill -0 "$service" 2>/dev/null || fail "the local service ended before it served (its standard error above)"
  in_time || fail "the local service did not start"
  sleep 0.1
done
port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/service.out" | head -n 1)
base=http://127.0.0.1:$port
mkdir -p "$XDG_CONFIG_HOME/Hollorin/Quorvane"
printf '[hosts]\napi=%s\ntest_api=%s\nstatic=%s\nquery=%s\nhome=%s\n' "$base" "$base" "$base" "$base" "$base" \
  >"$XDG_CONFIG_HOME/Hollorin/Quorvane/hosts.ini"
requests() { curl -s "$base/__control/requests?path=$1"; }
count() { requests "$1" | grep -o '"seq"' | wc -l; }

# A virtual X server of our own on a free display, started as every test
# starts one: it answers, and as our server, before anything uses it.  It
# ends with the service's standard input.
"$support/x-server.sh" --limit 50 <"$work/stdin" >"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
pids+=($xvfb)
until grep -q '^display :' "$work/display"; do
  kill -0 "$xvfb" 2>/dev/null || fail "no X server of our own"
  in_time || fail "no X server within the step's limit"
  sleep 0.1
done
export DISPLAY=$(sed -n 's/^display //p' "$work/display")
# Under a real X server the programs load X, GL and ICU libraries built
# without frame pointers; the sanitizer's fast unwinder stops inside them,
# and a leak they keep would show a stack no library suppression matches.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
# A session bus that is not there: libdbus would otherwise start one from the programs' D-Bus thread,
# and a child forked there under the sanitizer can spin for ever.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quorvane-no-session-bus

# The wizard window of a setup program (678 x 518).
window_of() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 678x518' && { echo "$w"; return 0; }
  done
  return 1
}
# A window may go between the look-up and the click (its program ending).
# Raised first: without a window manager a window mapped later (the
# restarted client's) lies on top and would take the click.
click() {
  xdotool windowraise "$1" 2>/dev/null || true
  xdotool mousemove --window "$1" "$2" "$3" click 1 2>/dev/null || true
}
# logged <program log> <text>: whether the program's log holds the text.
logged() {
  iconv -f UTF-16LE -t UTF-8 "$XDG_DATA_HOME/Hollorin/Quorvane/log/$1" 2>/dev/null | grep -qF "$2"
}
gone() { ! kill -0 "$1" 2>/dev/null; }
# wizard_of <pid>: waits for the setup program's wizard and prints it; false
# at the step's limit, or at once when the program has ended (no window can
# come then).
wizard_of() {
  while in_time; do
    window_of "$1" && return 0
    gone "$1" && { echo "the setup program ended before its wizard showed" >&2; return 1; }
    sleep 0.1
  done
  window_of "$1"
}

# 1. Install from the unpacked package.
step 90 "1 install"
mkdir -p "$work/package"
tar -xzf "$tarball" -C "$work/package"
package=$(dirname "$(ls "$work"/package/*/Zeptaris)")
"$package/Zeptaris" -inst >"$work/install.out" 2>&1 &
setup=$!
pids+=($setup)
w=$(wizard_of "$setup") || fail "no install wizard"
click "$w" 280 311
xdotool key ctrl+a
xdotool type --delay 5 "$HOME/apps"
click "$w" 339 395  # 开始安装
wait_for test -f "$inst/.quorvane-install" -a -x "$inst/quorvane" || fail "nothing installed"
# 开始体验 once the complete page shows (both boxes ticked as they start).
while in_time; do
  gone "$setup" && break
  click "$w" 339 302
  sleep 0.2
done
gone "$setup" || fail "the install wizard did not close"

# 2. What the installation left, and the client running from it.
step 90 "2 installed files and the client"
while read -r file; do
  [ -z "$file" ] || [ -f "$inst/$file" ] || fail "not installed: $file"
done <"$package/install.list"
[ -x "$inst/Remvale" ] || fail "no Remvale"
# The client's library starts the picture decoder from its own folder.
[ -x "$inst/quorvane-decoder" ] || fail "no picture decoder beside the libraries"
# It runs from there (started by hand, without the client's socket, it says so).
status=0
"$inst/quorvane-decoder" 3>&- </dev/null >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "the installed picture decoder does not run (status $status)"
[ -f "$HOME/Desktop/Quorvane.desktop" ] || fail "no desktop entry"
ls "$XDG_DATA_HOME"/applications/Quorvane/*.desktop >/dev/null 2>&1 || fail "no menu entries"
for entry in "$HOME/Desktop/Quorvane.desktop" "$XDG_DATA_HOME"/applications/Quorvane/*.desktop; do
  grep -qx "Icon=quorvane" "$entry" || fail "no product icon named in $entry"
done
[ -f "$XDG_DATA_HOME/icons/hicolor/48x48/apps/quorvane.png" ] || fail "no product icon in the icon theme"
grep -q "\"$inst/quorvane\"" "$XDG_CONFIG_HOME"/autostart/*.desktop || fail "no autostart entry"
grep -qi 'Uninstall\\\\Quorvane\|Uninstall\\Quorvane' "$XDG_CONFIG_HOME/Hollorin/Quorvane/registry.ini" ||
  fail "no uninstall key"
wait_for client_runs || fail "the client did not start"
wait_for test "$(count /)" -ge 1 || fail "no warm-up request"
echo mine >"$inst/mine.txt"

# 3. The update: a wrong digest changes nothing, the right one restores.
step 210 "3 update with a wrong digest"
# The client starts a checker of its own; a second copy only says that one
# runs, so each run here waits for it and is made again when it met one.
checker_runs() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$inst/Gossamine" ] && return 0
  done
  return 1
}
no_checker() { ! checker_runs; }
met_another() {
  iconv -f UTF-16LE -t UTF-8 "$XDG_DATA_HOME/Hollorin/Quorvane/log/Gossamine.log" 2>/dev/null |
    grep -c "Gossamine.exe already have a instance!!!" || true
}
checker() {
  local status before
  for _ in 1 2 3 4 5; do
    wait_for no_checker || fail "a checker keeps running"
    before=$(met_another)
    status=0
    "$inst/Gossamine" -mandatoryupdate >"$work/checker.out" 2>&1 || status=$?
    [ "$(met_another)" = "$before" ] && { echo "$status"; return 0; }
  done
  fail "the checker kept meeting another copy"
}
first=$(client_pids)
rm "$inst/libPontivar.so"
# The checker fetches only a package newer than the installed build: the
# same files go out under the next build's name.
version=$(basename "$update_zip" | sed -n 's/^quorvane-\(.*\)-linux\.zip$/\1/p')
[ -n "$version" ] || fail "no version in $(basename "$update_zip")"
name="quorvane-${version%.*}.$((${version##*.} + 1))-linux.zip"
curl -s -o /dev/null --data-binary @"$update_zip" "$base/__control/version?name=$name&digest=wrong"
status=$(checker)
[ "$status" -eq 251 ] || fail "a wrong digest ended the checker with $status"
[ ! -e "$inst/libPontivar.so" ] || fail "the library came back with a wrong digest"
[ "$(client_pids)" = "$first" ] || fail "the client changed with a wrong digest"
step 150 "3 update with the right digest"
curl -s -o /dev/null --data-binary @"$update_zip" "$base/__control/version?name=$name&digest=right"
status=$(checker)
[ "$status" -eq 0 ] || fail "the checker failed: $status"
wait_for test -f "$inst/libPontivar.so" || fail "the update did not restore the library"
restarted() { local now; now=$(client_pids); [ -n "$now" ] && [ "$now" != "$first" ]; }
wait_for restarted || fail "the client was not restarted"

# 4. Uninstall with the installed Remvale.
step 90 "4 uninstall"
"$inst/Remvale" -ul >"$work/uninstall.out" 2>&1 &
setup=$!
pids+=($setup)
w=$(wizard_of "$setup") || fail "no uninstall wizard"
# A click that lands before the wizard takes input is lost: it is made
# again until the wizard's log says the uninstall started.
until logged zeptaris.log "UninstallStartPage::on_pushbutton_start_uninstall_clicked"; do
  gone "$setup" && fail "the uninstaller ended before the uninstall started"
  in_time || fail "the uninstall did not start"
  click "$w" 450 378  # 开始卸载
  sleep 0.2
done
while in_time; do
  gone "$setup" && break
  click "$w" 339 430  # 完成, once the last page shows
  sleep 0.2
done
gone "$setup" || fail "the uninstall wizard did not close"
wait_for client_gone || fail "the client still runs"
while read -r file; do
  [ -z "$file" ] || [ ! -e "$inst/$file" ] || fail "left behind: $file"
done <"$package/install.list"
[ ! -e "$inst/Remvale" ] && [ ! -e "$inst/.quorvane-install" ] || fail "uninstaller or marker left"
[ -f "$inst/mine.txt" ] || fail "the user's file went"
[ -d "$XDG_DATA_HOME/Hollorin/Quorvane" ] || fail "the data folder went"
[ ! -e "$HOME/Desktop/Quorvane.desktop" ] || fail "desktop entry left"
! ls "$XDG_DATA_HOME"/applications/Quorvane/*.desktop >/dev/null 2>&1 || fail "menu entries left"
[ ! -e "$XDG_DATA_HOME/icons/hicolor/48x48/apps/quorvane.png" ] || fail "product icon left"
! grep -qs "$inst/quorvane" "$XDG_CONFIG_HOME"/autostart/*.desktop || fail "autostart entry left"
! grep -qi 'Uninstall\\\\Quorvane\]\|Uninstall\\Quorvane\]' "$XDG_CONFIG_HOME/Hollorin/Quorvane/registry.ini" ||
  fail "uninstall key left"
step 60 "4 what the uninstall left"
events=$(requests /pc/statistics | grep -o '"ep": *"[a-z.]*"' | sed 's/.*"\([a-z.]*\)"$/\1/' | sort | tr '\n' ' ')
for event in install.start install.complete uninstall.start uninstall.complete; do
  case " $events " in *" $event "*) ;; *) fail "statistics event missing: $event (got: $events)" ;; esac
done
step_end
echo "PASS"
