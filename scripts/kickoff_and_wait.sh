#!/usr/bin/env bash
# Starts the client the way an installation does, through kickoff, and stays until the client
# that kickoff started has ended (kickoff itself ends at once): kickoff_and_wait.sh <program folder>.
# The client is the LMR of that folder whose command line names kickoff's pid.
set -uo pipefail
PROGRAM_DIR=$1
"$PROGRAM_DIR/kickoff" "boot_type=0" &
KICKOFF_PID=$!
wait "$KICKOFF_PID"
CLIENT_PID=""
for _ in $(seq 1 100); do
  for pid in $(pgrep -f "startupprocess=$KICKOFF_PID" || true); do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$PROGRAM_DIR/LMR" ]; then CLIENT_PID=$pid; fi
  done
  [ -n "$CLIENT_PID" ] && break
  sleep 0.1
done
if [ -z "$CLIENT_PID" ]; then
  echo "kickoff_and_wait.sh: kickoff started no client" >&2
  exit 1
fi
while kill -0 "$CLIENT_PID" 2>/dev/null; do sleep 0.5; done
