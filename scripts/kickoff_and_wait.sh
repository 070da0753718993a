#!/usr/bin/env bash
# Starts the client the way an installation does, through kickoff, and stays for as long as the
# installation's client runs: kickoff_and_wait.sh [--watchdog] <program folder>.
#
# "The client runs" follows it across a restart. An upgrade run by hand (freshen) ends the client
# at 立即更新, replaces files, and at 立即重启 starts it again through kickoff, which starts a new
# LMR: so the script stays while any LMR, kickoff or freshen whose executable lies in the program
# folder runs (this user's; looked at twice a second), rather than for the first LMR's pid. At any
# moment of that hand-over one of them runs (a started program is its starter's copy until it
# runs its own file). A client started in the folder by other means (scripts/second_client.sh)
# keeps it too. It returns once none runs: after the client ended, or after the upgrade ended
# with 稍后重启. Whoever started it (./run.sh) ends the services then.
#
# A look at /proc is not one instant: it lists the processes, then reads each one's executable.
# A program that starts its successor and ends while a look goes on (freshen starting kickoff,
# kickoff starting LMR) can be missed with the successor, which the list was made without. So
# all three names are looked for in the same look (looking for LMR, then for kickoff and freshen,
# missed a kickoff that started LMR and ended in between: on a loaded machine the session ended
# at 立即重启 and took the services from the new client), and "none runs" is believed only after
# three looks in a row found none: a look misses them only across a hand-over, and a restart
# hands over twice in a row at most.
#
# --watchdog: LMRMgr of the folder is started beside each client that starts while no LMRMgr of the
# folder runs, as beside the first: freshen ends the watchdog with the client, and the restarted
# client is watched again. (LMRMgr ends itself when no client runs.)
#
# Ended with TERM or INT (./run.sh's Ctrl-C), it ends the folder's clients and watchdog.
set -uo pipefail
WATCHDOG=0
if [ "${1:-}" = "--watchdog" ]; then WATCHDOG=1; shift; fi
PROGRAM_DIR=$(cd "$1" && pwd -P) || exit 2
ME=$(id -u)

# "<pid> <name>" for each of this user's processes whose executable is <program folder>/<name>,
# for each name, in one look.
programs_named() {
  local dir exe name
  while read -r dir exe; do
    exe=${exe% (deleted)}  # replaced on disk while it runs: still that program
    for name in "$@"; do
      if [ "$exe" = "$PROGRAM_DIR/$name" ]; then echo "${dir#/proc/} $name"; fi
    done
  done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -user "$ME" -printf '%h %l\n' 2>/dev/null)
}

# The pids alone.
programs_of() {
  local pid name
  programs_named "$@" | while read -r pid name; do echo "$pid"; done
}

end_session() {
  trap - INT TERM
  for pid in $(programs_of LMR LMRMgr); do kill "$pid" 2>/dev/null; done
  exit 143
}
trap end_session INT TERM

# Each client seen so far (pids), so that the watchdog is started beside a new one only.
seen=" "
watch_new_clients() {
  local pid
  for pid in $1; do
    case "$seen" in *" $pid "*) continue ;; esac
    seen="$seen$pid "
    # Not a job of this shell: freshen ends it (by a signal), which the shell would report.
    if [ -z "$(programs_of LMRMgr)" ]; then ("$PROGRAM_DIR/LMRMgr" &); fi
  done
}

# kickoff ends once it has started LMR (which is kickoff's copy until it runs its own file).
"$PROGRAM_DIR/kickoff" "boot_type=0" &
wait $!
started=0
looks_without=0
while :; do
  running=$(programs_named LMR kickoff freshen)
  clients=$(echo "$running" | while read -r pid name; do if [ "$name" = LMR ]; then echo "$pid"; fi; done)
  if [ -n "$clients" ]; then started=1; fi
  if [ "$WATCHDOG" = 1 ]; then watch_new_clients "$clients"; fi
  if [ -n "$running" ]; then
    looks_without=0
  else
    looks_without=$((looks_without + 1))
    if [ "$looks_without" -ge 3 ]; then break; fi
    continue  # the looks that confirm it follow at once
  fi
  sleep 0.5 &
  wait $!
done
if [ "$started" = 0 ]; then
  echo "kickoff_and_wait.sh: kickoff started no client" >&2
  exit 1
fi
