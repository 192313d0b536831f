#!/usr/bin/env bash
# A one-machine Slurm cluster for the tests, without systemd: munged as the
# munge user, a minimal slurm.conf for this host, slurmctld and slurmd
# started by hand.
#   slurm-cluster.sh start STATE_DIR    (prints nothing on success)
#   slurm-cluster.sh stop STATE_DIR
set -euo pipefail
action=$1 state=$2
host=$(hostname -s)
case "$action" in
start)
  mkdir -p "$state"/{ctld,slurmd,log} /run/munge /etc/slurm
  chown munge:munge /run/munge
  chmod 0755 /run/munge
  [ -s /etc/munge/munge.key ] || { dd if=/dev/urandom of=/etc/munge/munge.key bs=1 count=1024 2>/dev/null;
    chown munge:munge /etc/munge/munge.key; chmod 0400 /etc/munge/munge.key; }
  if ! pgrep -x munged >/dev/null; then
    runuser -u munge -- /usr/sbin/munged
    touch "$state/munged-started-here"
  fi
  cat > /etc/slurm/slurm.conf <<CONF
ClusterName=reelport
SlurmctldHost=$host
SlurmUser=root
AuthType=auth/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/slurmd
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/log/slurmctld.log
SlurmdLogFile=$state/log/slurmd.log
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=batch Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
  /usr/sbin/slurmctld -i
  /usr/sbin/slurmd
  # The node is up when sinfo says so.
  for _ in $(seq 60); do
    sinfo -h -o %t 2>/dev/null | grep -E '^(idle|mix|alloc)' >/dev/null && exit 0
    sleep 0.5
  done
  echo "slurm-cluster.sh: the node did not come up; slurmctld said:" >&2
  tail -n 20 "$state/log/slurmctld.log" "$state/log/slurmd.log" >&2 || true
  exit 1
  ;;
stop)
  for daemon in slurmd slurmctld; do
    pidfile=$state/$daemon.pid
    [ -s "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
  done
  for _ in $(seq 40); do pgrep -x slurmd >/dev/null || pgrep -x slurmctld >/dev/null || break; sleep 0.25; done
  [ -f "$state/munged-started-here" ] && pkill -x munged || true
  rm -f "$state/munged-started-here"
  for _ in $(seq 40); do pgrep -x munged >/dev/null || break; sleep 0.25; done
  ;;
esac
