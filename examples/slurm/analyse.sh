#!/bin/bash
# SPDX-License-Identifier: MIT
# One task of a Slurm job array of sonotrace runs. LIST, written by
# examples/slurm/submit, holds the histories' absolute paths, each ended by
# a NUL byte; task i analyses history i into DIR/NAME/, DIR being LIST's
# folder (runs/) and NAME the history's file name: the console text in
# console.txt, the three output files and the picture. The task ends with
# status 0 when the history was analysed (the run reached its end-of-run
# report), else with 1 and the reason in its log. Edit the #SBATCH lines
# for the cluster; the window is SONOTRACE_WINDOW, 1024 unless set at submit.
# The program runs on as many threads as Slurm gave the task CPUs
# (--cpus-per-task below; at most 64, the program's limit), whatever
# SONOTRACE_THREADS was where the array was submitted.
#
# Usage: sbatch --array=0-N analyse.sh LIST   (what submit does)
#SBATCH --job-name=sonotrace
#SBATCH --time=00:10:00
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --output=runs/%x-%A_%a.log
set -uo pipefail
window=${SONOTRACE_WINDOW:-1024}
# The task's CPUs, not the node's processors: one thread a CPU given.
cpus=${SLURM_CPUS_PER_TASK:-1}
[[ $cpus =~ ^[1-9][0-9]*$ ]] || cpus=1
[ "${#cpus}" -le 2 ] && [ "$cpus" -le 64 ] || cpus=64
export SONOTRACE_THREADS=$cpus

fail() {
  printf 'analyse: %s\n' "$1" >&2
  exit 1
}

[ $# -eq 1 ] || fail "usage: sbatch --array=0-N analyse.sh LIST (examples/slurm/submit writes LIST and submits)"
list=$1
[ -n "${SLURM_ARRAY_TASK_ID:-}" ] || fail "no SLURM_ARRAY_TASK_ID: submit the script as a job array"
i=$SLURM_ARRAY_TASK_ID
[ -r "$list" ] || fail "cannot read the list $list on $(hostname) (it must be on a file system the nodes share)"
mapfile -d '' -t histories <"$list" || fail "cannot read the list $list"
n=${#histories[@]}
[ "$i" -lt "$n" ] ||
  fail "task $i is past the end of the list $list, which holds $n histories (tasks 0 to $((n - 1)))"
h=${histories[i]}
name=${h##*/}
dir=${list%/*}/$name
printf 'analyse: task %s: %s into %s/\n' "$i" "$h" "$dir" >&2

command -v sonotrace >/dev/null || fail "sonotrace is not installed on $(hostname) (or not on PATH)"
if [ ! -f "$h" ] || [ ! -r "$h" ]; then
  fail "$h is not a readable file on $(hostname) (the histories must be on a file system the nodes share)"
fi
mkdir -p -- "$dir" || fail "cannot make $dir"
cd -- "$dir" || fail "cannot enter $dir"
rm -f sonotrace.png

# The name reply is read as a shell word: in single quotes, each ' written
# as '\''. A name the reply cannot carry (a line break, more than 259
# bytes) is given as a link of a short name in a scratch folder.
given=$h
if [[ $h == *[$'\n\r']* ]] || [ "$(LC_ALL=C && echo ${#h})" -gt 259 ]; then
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/sonotrace-XXXXXX") || fail "cannot make a scratch folder"
  trap 'rm -rf "$tmp"' EXIT
  ln -s -- "$h" "$tmp/history" || fail "cannot link $h"
  given=$tmp/history
fi
q="'"
# The program's status is always 1; whether it analysed the history shows
# in its console. setsid: no terminal, so its key wait returns at once.
printf '%s\n%s\n' "$q${given//$q/$q\\$q$q}$q" "$window" | setsid -w sonotrace >console.txt

end=$'\n Please call the output files into your own plotting program.\n Press any key to exit.'
if ! tail -c ${#end} console.txt | cmp -s - <(printf '%s' "$end") ||
  [ ! -f sonotrace.out ] || [ ! -f sonotracea.out ] || [ ! -f ffta.out ]; then
  printf 'analyse: %s was not analysed; the end of %s/console.txt:\n' "$h" "$dir" >&2
  grep -v '^ *$' console.txt | tail -n 4 >&2
  exit 1
fi

# The picture: where it cannot be drawn (no segment, no gnuplot), the log
# says why; the history was analysed all the same.
if command -v sonotrace-plot >/dev/null; then
  sonotrace-plot "$dir" || printf 'analyse: no picture of %s\n' "$h" >&2
else
  printf 'analyse: no picture: sonotrace-plot is not installed on %s\n' "$(hostname)" >&2
fi
exit 0
