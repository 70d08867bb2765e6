#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# examples/slurm on a real one-node Slurm: munged, slurmctld and slurmd on
# 127.0.0.1 with a configuration of their own in a temporary folder (no
# accounting database, no cgroups), the array submitted from a folder of
# its own on three histories (a name with a double quote, an apostrophe, a
# blank and an accent, a CSV export, a WAV recording), each task's console
# and files compared with a run of the program by hand, and each task's
# program on the one thread of its one CPU; then a history that does not
# analyse and a task past the list's end, which must fail with their
# reasons in the log.
#   slurm_test.sh SRC SONOTRACE SONOGEN
# Every daemon it starts is stopped on the way out, whatever happens. Where
# they cannot start (not root, Slurm not installed: tools/deps cluster), it
# says why and exits 77, which ctest counts as skipped; with
# SONOTRACE_NEED_CLUSTER=1 (CI, which installs them) that is a failure.
set -euo pipefail
src=$(cd "$1" && pwd)
bin=$2
gen=$3
export PATH=$PATH:/usr/sbin:/sbin
wait_s=180

skip() {
  printf 'SKIPPED: %s\n' "$1" >&2
  [ "${SONOTRACE_NEED_CLUSTER:-}" = 1 ] && exit 1
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "not root: munged and slurmd run as root here"
for c in munged mungekey slurmctld slurmd sbatch squeue scontrol scancel ss gnuplot; do
  command -v "$c" >/dev/null || skip "$c is not installed (tools/deps cluster installs Slurm and munge)"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/sonotrace-slurm-XXXXXX")
# munged wants every folder on its socket's path searchable by all.
chmod 755 "$tmp"
pids=()
stop() {
  local rc=$? p
  if [ ${#pids[@]} -gt 1 ]; then
    # No job outlives the test: cancel what is left, then let the job
    # steps end (each keeps a socket in the spool folder while it runs)
    # before their daemon goes.
    scancel --quiet --user=root 2>/dev/null || true
    for _ in $(seq 40); do
      [ -z "$(squeue -h 2>/dev/null)" ] && [ -z "$(find "$tmp/spool" -type s)" ] && break
      sleep 0.5
    done
  fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 77 ]; then
    for f in "$tmp"/log/*; do
      [ -f "$f" ] && { printf '== %s (last lines)\n' "$f" >&2; tail -n 15 "$f" >&2; }
    done
  fi
  rm -rf "$tmp"
  exit "$rc"
}
trap stop EXIT
trap 'exit 1' INT TERM
fails=0
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  fails=$((fails + 1))
}

# Two ports no one listens on, below the range the system hands out.
free=()
while [ ${#free[@]} -lt 2 ]; do
  p=$((20000 + RANDOM % 12000))
  [ -z "$(ss -Htan "( sport = :$p )")" ] && [[ " ${free[*]} " != *" $p "* ]] && free+=("$p")
done

mkdir -m 700 "$tmp/munge"
mkdir -m 755 "$tmp/sock"
mkdir "$tmp/log" "$tmp/state" "$tmp/spool"
mungekey -c -k "$tmp/munge/munge.key" >"$tmp/log/mungekey.log" 2>&1 || skip "mungekey could not make a key"
sock=$tmp/sock/munge.socket
munged -F --key-file="$tmp/munge/munge.key" --socket="$sock" --pid-file="$tmp/munge/munged.pid" \
  --seed-file="$tmp/munge/seed" --log-file="$tmp/log/munged.log" >"$tmp/log/munged.out" 2>&1 &
pids+=($!)

host=$(hostname -s)
export SLURM_CONF=$tmp/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=sonotest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=${free[0]}
SlurmdPort=${free[1]}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$sock
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
PlugStackConfig=$tmp/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
NodeName=sononode NodeAddr=127.0.0.1 NodeHostname=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=sonotest Nodes=sononode Default=YES MaxTime=INFINITE State=UP
EOF
: >"$tmp/plugstack.conf"

for _ in $(seq 50); do
  [ -S "$sock" ] && break
  sleep 0.1
done
[ -S "$sock" ] || skip "munged did not start: $(tail -n 3 "$tmp/log/munged.out")"
slurmctld -D -f "$SLURM_CONF" >"$tmp/log/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N sononode >"$tmp/log/slurmd.out" 2>&1 &
pids+=($!)
state=
for _ in $(seq 120); do
  state=$(sinfo -h -n sononode -o %T 2>/dev/null || true)
  [ "$state" = idle ] && break
  for p in "${pids[@]}"; do
    kill -0 "$p" 2>/dev/null || skip "a daemon ended at start: $(tail -n 3 "$tmp"/log/*.out)"
  done
  sleep 0.25
done
[ "$state" = idle ] || skip "the node is not idle after 30 s (state '$state')"

# The histories, in a folder the array is submitted from: not the
# scripts' own, so that nothing rests on where they lie.
work=$tmp/work
mkdir -p "$work/histories" "$work/bin"
# The program behind a wrapper that notes its SONOTRACE_THREADS in the run's
# folder.
printf '#!/bin/sh\nprintf "%%s\\n" "${SONOTRACE_THREADS-unset}" >threads\nexec "%s" "$@"\n' "$bin" >"$work/bin/sonotrace"
chmod +x "$work/bin/sonotrace"
ln -s "$src/tools/plot" "$work/bin/sonotrace-plot"
accented="it's \"run\" é 4.txt"
"$gen" -n 3072 -dt 0.001 -kind sine -f 62.5 >"$work/histories/$accented"
cp "$src/tests/data/export.csv" "$src/tests/data/recording.wav" "$work/histories/"
# Task i takes the i-th name in the glob's order.
sorted=("$work"/histories/*)
sorted=("${sorted[@]##*/}")

export PATH=$work/bin:$PATH SONOTRACE_WINDOW=256
start=$SECONDS
out=$(cd "$work" && "$src/examples/slurm/submit" 2>&1) || { echo "$out" >&2; exit 1; }
job=$(sed -n 's/^Submitted batch job \([0-9]*\).*/\1/p' <<<"$out")
[ -n "$job" ] || { echo "$out" >&2; exit 1; }
# A history added while the array runs takes no task's place.
"$gen" -n 3072 -dt 0.001 >"$work/histories/0 late.txt"
# A history the program refuses, submitted from another folder by name,
# and a task past the list's end.
mkdir "$tmp/other"
printf '0 1\n1 2\n3 4\n' >"$tmp/other/uneven.txt"
bad=$(cd "$tmp/other" && "$src/examples/slurm/submit" uneven.txt 2>&1 | sed -n 's/^Submitted batch job //p')
list=$(ls "$tmp"/other/runs/.histories-*)
past=$(cd "$tmp/other" && sbatch --parsable --array=1 "$src/examples/slurm/analyse.sh" "$list")
if [ -z "$bad" ] || [ -z "$past" ]; then
  echo "submitting the failing tasks failed" >&2
  exit 1
fi

while [ -n "$(squeue -h -j "$job,$bad,${past%%;*}" 2>/dev/null)" ]; do
  [ $((SECONDS - start)) -lt $wait_s ] || { echo "the jobs did not end within $wait_s s" >&2; exit 1; }
  sleep 1
done
echo "the arrays ran in $((SECONDS - start)) s" >&2

# Each task's record: state and exit code.
taskend() {
  scontrol -o show job "$1" | sed -n "s/.* ArrayTaskId=$2 .*JobState=\([A-Z]*\) .* ExitCode=\([0-9:]*\) .*/\1 \2/p"
}

for i in 0 1 2; do
  name=${sorted[i]}
  run=$work/runs/$name
  log=$work/runs/sonotrace-${job}_$i.log
  [ -f "$log" ] || fail "no log $log"
  grep -qF "analyse: task $i: $work/histories/$name into $run/" "$log" || fail "task $i did not take $name"
  [ "$(taskend "$job" "$i")" = "COMPLETED 0:0" ] || fail "task $i ($name) ended $(taskend "$job" "$i")"
  grep -qxF "$run/sonotrace.png" "$log" || fail "the log of $name does not name its picture"
  [ "$(head -c 4 "$run/sonotrace.png" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e47 ] ||
    fail "no picture of $name"
  # By hand: the program in a folder of its own, the name typed in
  # apostrophes (each of its own written '\'').
  hand=$tmp/hand/$i
  mkdir -p "$hand"
  q="'" p=$work/histories/$name
  (cd "$hand" && printf '%s\n256\n' "$q${p//$q/$q\\$q$q}$q" | setsid -w "$bin" >console.txt) || true
  grep -q "^ n= [1-9]" "$hand/console.txt" || fail "the run by hand read no record of $name"
  [ -s "$hand/sonotrace.out" ] || fail "the run by hand of $name gave no segment"
  [ "$(cat "$run/threads" 2>/dev/null)" = 1 ] ||
    fail "task $i ($name) ran the program with SONOTRACE_THREADS $(cat "$run/threads" 2>/dev/null), not 1"
  for f in console.txt sonotrace.out sonotracea.out ffta.out; do
    cmp -s "$run/$f" "$hand/$f" || fail "the task's $f of $name differs from the run by hand"
  done
done
[ ! -e "$work/runs/0 late.txt" ] || fail "a history added after the submission was analysed"
[ "$(find "$work/runs" -mindepth 1 -maxdepth 1 -type d | wc -l)" -eq 3 ] || fail "other folders in runs/: $(ls "$work/runs")"

# The refused history and the task past the end: status 1, reason in the log.
[ "$(taskend "$bad" 0)" = "FAILED 1:0" ] || fail "the uneven history's task ended $(taskend "$bad" 0)"
badlog=$tmp/other/runs/sonotrace-${bad}_0.log
if ! grep -q 'uneven.txt was not analysed' "$badlog" || ! grep -q 'Time Step Error' "$badlog"; then
  fail "the uneven history's log does not say why: $(cat "$badlog")"
fi
[ "$(taskend "${past%%;*}" 1)" = "FAILED 1:0" ] || fail "the task past the end ended $(taskend "${past%%;*}" 1)"
grep -q 'task 1 is past the end of the list .*, which holds 1 histories' \
  "$tmp/other/runs/sonotrace-${past%%;*}_1.log" || fail "the task past the end does not say so"

[ "$fails" -eq 0 ]
