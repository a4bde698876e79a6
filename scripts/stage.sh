# Sourced by the scripts: `stage NAME command...` runs the command and prints
# to stderr how long it took, in wall time and in CPU time (user + system of
# every process it waited for), so a slow step shows wherever it runs.

# CPU seconds of this shell's finished children so far, into STAGE_CPU.
# `times` runs in this shell (a subshell would count only its own children).
stage_children_cpu() {
  local file
  file=$(mktemp)
  times >"$file"
  STAGE_CPU=$(awk 'NR == 2 {
    split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%.1f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$file")
  rm -f "$file"
}

stage() {
  local name=$1; shift
  local wall0=$SECONDS cpu0 rc=0
  stage_children_cpu; cpu0=$STAGE_CPU
  "$@" || rc=$?
  stage_children_cpu
  awk -v n="$name" -v w=$((SECONDS - wall0)) -v c0="$cpu0" -v c1="$STAGE_CPU" -v rc="$rc" 'BEGIN {
    printf "== stage %s: %d s wall, %.0f s CPU (%.1f CPU-min)%s\n", n, w, c1 - c0, (c1 - c0) / 60, rc ? " (failed)" : "" }' >&2
  return "$rc"
}
