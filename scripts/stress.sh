#!/usr/bin/env bash
# Runs a built tree's tests on a few cores beside busy loops, several times,
# and says which tests failed how often.
#   bash scripts/stress.sh [--tree build-asan] [--runs 3] [--cores 0,1]
#                          [--jobs N] [--busy 6] [--shared TREE,TREE...]
#                          [--logs DIR] [ctest selection...]
# The selection goes to ctest as given (default -L gui); `-R .` or a lone
# `--` runs the whole suite.  ctest runs with one job per core (--jobs N for
# more or fewer), it and the busy loops pinned to the cores.  With --shared,
# each named tree (built, each its own) runs its whole suite beside every run,
# on the same cores and jobs, started again whenever it ends, until the run
# ends: the load a shared CI machine gives.  Each run's log, and the table, go to the log
# folder (default <tree>/stress-logs/<time>-cores<cores>).  Exits 1 when any
# test failed in any run (a failure of a shared suite is told, not counted).
set -euo pipefail
cd "$(dirname "$0")/.."

tree=build-asan runs=3 cores=0,1 busy=6 logs="" jobs_given=""
select=() given=0 shared=()
while (($#)); do
  case "$1" in
    --tree)  tree=$2; shift 2 ;;
    --runs)  runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --busy)  busy=$2; shift 2 ;;
    --jobs)  jobs_given=$2; shift 2 ;;
    --logs)  logs=$2; shift 2 ;;
    --shared) IFS=, read -ra shared <<<"$2"; shift 2 ;;
    --)      shift; select+=("$@"); given=1; break ;;
    *)       select+=("$1"); given=1; shift ;;
  esac
done
((given)) || select=(-L gui)
[[ -f $tree/CTestTestfile.cmake ]] || { echo "stress: $tree is not a built tree" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]*$ && $busy =~ ^[0-9]+$ && $jobs_given =~ ^([1-9][0-9]*)?$ ]] ||
  { echo "stress: --runs, --jobs and --busy take numbers" >&2; exit 2; }
# Each shared suite in a tree of its own: two ctest runs in one tree collide
# (its Testing/ files, the package the end-to-end run makes).
declare -A seen=([$(cd "$tree" && pwd)]=1)
for t in "${shared[@]}"; do
  [[ -f $t/CTestTestfile.cmake ]] || { echo "stress: shared tree $t is not a built tree" >&2; exit 2; }
  real=$(cd "$t" && pwd)
  [[ -z ${seen[$real]:-} ]] || { echo "stress: $t is named twice (or is --tree); each suite needs its own tree" >&2; exit 2; }
  seen[$real]=1
done

# One ctest job per core of the list ("0,1", "4-7", "0,2-3").
jobs=0
IFS=, read -ra parts <<<"$cores"
for part in "${parts[@]}"; do
  if [[ $part =~ ^([0-9]+)-([0-9]+)$ ]]; then
    jobs=$((jobs + BASH_REMATCH[2] - BASH_REMATCH[1] + 1))
  elif [[ $part =~ ^[0-9]+$ ]]; then
    jobs=$((jobs + 1))
  else
    echo "stress: bad --cores $cores" >&2; exit 2
  fi
done
taskset -c "$cores" true || { echo "stress: cannot pin to cores $cores" >&2; exit 2; }
[[ -z $jobs_given ]] || jobs=$jobs_given

logs=${logs:-$tree/stress-logs/$(date -u +%Y%m%d-%H%M%S)-cores$cores}
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)

loops=() ctest_pid="" loads=()
# The shared suites of a run end with it: each runs in a session of its own,
# so its ctest and their tests go with it.
stop_loads() {
  local pid
  for pid in "${loads[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in "${loads[@]}"; do wait "$pid" 2>/dev/null || true; done
  loads=()
}
stop() {
  trap - EXIT INT TERM
  # ctest runs in a session of its own, so its tests go with it.
  [[ -n $ctest_pid ]] && kill -TERM -- "-$ctest_pid" 2>/dev/null || true
  stop_loads
  ((${#loops[@]})) && kill "${loops[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT
trap 'stop; exit 130' INT TERM

for ((i = 0; i < busy; i++)); do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  loops+=($!)
done

{
  echo "tree $tree, commit $(git rev-parse --short HEAD 2>/dev/null || echo '?'), $(date -u '+%F %T') UTC"
  echo "cores $cores ($jobs jobs), $busy busy loops, $runs runs, selection: ${select[*]:-(all)}"
  ((${#shared[@]} == 0)) || echo "beside each run, the whole suite of each of: ${shared[*]}"
} | tee "$logs/summary.txt"

declare -A failed=() kinds=()
for ((run = 1; run <= runs; run++)); do
  log=$logs/run-$run.log
  start=$SECONDS load0=$(cut -d' ' -f1 /proc/loadavg)
  rc=0
  for ((i = 0; i < ${#shared[@]}; i++)); do
    # Each ended suite leaves a line "exit <code>, <seconds> s" in its status.
    setsid bash -c 'cd "$1" && while :; do
        t=$SECONDS; rc=0
        taskset -c "$2" ctest --output-on-failure -j "$3" >>"$4.log" 2>&1 || rc=$?
        echo "exit $rc, $((SECONDS - t)) s" >>"$4.status"
      done' shared "${shared[i]}" "$cores" "$jobs" "$logs/run-$run-shared-$((i + 1))" </dev/null &
    loads+=($!)
  done
  (cd "$tree" && exec setsid taskset -c "$cores" ctest --output-on-failure --no-tests=error -j "$jobs" "${select[@]}") \
    >"$log" 2>&1 &
  ctest_pid=$!
  wait "$ctest_pid" || rc=$?
  ctest_pid=""
  stop_loads
  beside=""
  for ((i = 1; i <= ${#shared[@]}; i++)); do
    status=$logs/run-$run-shared-$i.status
    ended=0 bad=0
    if [[ -f $status ]]; then
      ended=$(wc -l <"$status")
      bad=$(grep -vc '^exit 0,' "$status" || true)
    fi
    beside+=", shared $i: $ended ended, $bad failed"
  done
  # ctest lists the failures at the end: "  12 - name (Failed)".
  n=0
  while read -r name kind; do
    failed[$name]=$((${failed[$name]:-0} + 1))
    kinds[$name]="${kinds[$name]:+${kinds[$name]} }$run:$kind"
    n=$((n + 1))
  done < <(sed -n '/^The following tests FAILED:/,$p' "$log" |
           sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) \((.*)\)$/\1 \2/p')
  if ((rc && !n)); then
    failed["(ctest itself, exit $rc)"]=$((${failed["(ctest itself, exit $rc)"]:-0} + 1))
  fi
  printf 'run %d: %d failed, %d s, load %s -> %s%s, %s\n' "$run" "$n" $((SECONDS - start)) \
    "$load0" "$(cut -d' ' -f1 /proc/loadavg)" "$beside" "$log" | tee -a "$logs/summary.txt"
done

{
  if ((${#failed[@]} == 0)); then
    echo "no test failed in $runs runs"
  else
    echo "failures/runs  test  (run:how)"
    for name in "${!failed[@]}"; do
      printf "%d/%d  %s  %s\n" "${failed[$name]}" "$runs" "$name" "${kinds[$name]:+(${kinds[$name]})}"
    done | sort -t/ -k1,1nr -k2
  fi
} | tee -a "$logs/summary.txt"
((${#failed[@]} == 0))
