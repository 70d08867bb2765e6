#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# examples/slurm's scripts without a cluster: submit's usage, and a task of
# analyse.sh run by hand as Slurm runs it (SLURM_ARRAY_TASK_ID and
# SLURM_CPUS_PER_TASK in its environment), the program behind a wrapper
# that notes the SONOTRACE_THREADS it was given: the task's CPUs, 1 where
# Slurm says none, at most 64, whatever the submitting shell had set.
#   jobscripts_test.sh SCRIPTS SONOTRACE SONOGEN
# SCRIPTS is the folder of submit and analyse.sh (the sources' or the
# installed one).
set -euo pipefail
scripts=$(cd "$1" && pwd)
bin=$(realpath "$2")
gen=$(realpath "$3")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sonotrace-jobs-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fails=0
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  fails=$((fails + 1))
}

# The usage on standard output, status 0, nothing on standard error.
for opt in --help -h; do
  st=0
  "$scripts/submit" "$opt" >"$tmp/out" 2>"$tmp/err" || st=$?
  [ "$st" -eq 0 ] || fail "submit $opt ended with $st"
  grep -q '^usage: submit \[HISTORY\.\.\.\]$' "$tmp/out" || fail "submit $opt printed no usage: $(cat "$tmp/out")"
  [ ! -s "$tmp/err" ] || fail "submit $opt wrote to standard error: $(cat "$tmp/err")"
done

mkdir -p "$tmp/bin" "$tmp/work/runs"
cat >"$tmp/bin/sonotrace" <<EOF
#!/bin/sh
printf '%s\n' "\${SONOTRACE_THREADS-unset}" >threads
exec '$bin' "\$@"
EOF
chmod +x "$tmp/bin/sonotrace"
name="it's \"a\" é.txt"
"$gen" -n 2048 -dt 0.001 -kind sine -f 62.5 >"$tmp/work/$name"
printf '%s\0' "$tmp/work/$name" >"$tmp/work/runs/list"

# SLURM_CPUS_PER_TASK (unset where --cpus-per-task was not asked for), and
# the threads the program must be given.
rows=("unset 1" "1 1" "2 2" "3 3" "64 64" "65 64" "1000 64" "0 1" "abc 1" "-2 1")
for row in "${rows[@]}"; do
  read -r cpus want <<<"$row"
  run=$tmp/work/runs/$name
  rm -rf "$run"
  env=(PATH="$tmp/bin:$PATH" SLURM_ARRAY_TASK_ID=0 SONOTRACE_THREADS=8 SONOTRACE_WINDOW=256)
  [ "$cpus" = unset ] || env+=(SLURM_CPUS_PER_TASK="$cpus")
  st=0
  (cd "$tmp/work" && env -u SLURM_CPUS_PER_TASK "${env[@]}" "$scripts/analyse.sh" runs/list) \
    >"$tmp/log" 2>&1 || st=$?
  [ "$st" -eq 0 ] || fail "SLURM_CPUS_PER_TASK $cpus: the task ended with $st: $(cat "$tmp/log")"
  got=$(cat "$run/threads" 2>/dev/null || echo none)
  [ "$got" = "$want" ] || fail "SLURM_CPUS_PER_TASK $cpus: the program ran with SONOTRACE_THREADS $got, not $want"
  grep -q '^ n= 2048 $' "$run/console.txt" || fail "SLURM_CPUS_PER_TASK $cpus: the history was not read whole"
  grep -q 'SONOTRACE_THREADS' "$tmp/log" && fail "SLURM_CPUS_PER_TASK $cpus: the program refused the count: $(cat "$tmp/log")"
done

[ "$fails" -eq 0 ]
