#!/usr/bin/env bash
# scripts/kickoff_and_wait.sh across a restart whose hand-overs each happen while it looks at
# /proc, as on a loaded machine, where a look over every process takes long: freshen, run by hand
# beside the client, ends it (立即更新), then starts kickoff and ends, and kickoff starts LMR and
# ends (立即重启). The program start must stay through that, and return once the new client ends.
#
# The folder's programs are copies of bash (so their executables lie in the folder) running the
# small scripts written below. The script's `find` is a stand-in on PATH that looks as a slow
# look does: it lists /proc first, lets the next hand-over due happen, then reads what it listed.
set -u
SCRIPT="$(cd "$(dirname "$0")/.." && pwd)/kickoff_and_wait.sh"
T=$(mktemp -d)
DIR=$T/folder WORK=$T/work CTRL=$T/ctrl
mkdir -p "$DIR" "$WORK" "$CTRL" "$T/bin"
export DIR WORK CTRL

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The process runs the folder's program (not ended, not a zombie).
runs() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$(cd "$DIR" && pwd -P)/$2" ]; }
# The folder's programs end on their own once told to stop; one that still runs the folder's
# program is ended (a pid alone may be another process's by now).
cleanup() {
  local f pid
  touch "$CTRL"/stop
  [ -n "${session:-}" ] && kill "$session" 2>/dev/null
  for f in "$CTRL"/pid-*; do
    [ -e "$f" ] || continue
    pid=$(cat "$f")
    if runs "$pid" "${f##*/pid-}"; then kill "$pid" 2>/dev/null; fi
  done
  wait 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

# Polls a condition (a command) up to 20 s.
within_20s() {
  local i
  for i in $(seq 1000); do
    if eval "$1"; then return 0; fi
    sleep 0.02
  done
  return 1
}

for name in LMR kickoff freshen; do cp /bin/bash "$DIR/$name"; done

# Each program waits for its signal (a file go-<name>) where the test or a look lets it go on; a
# started program's pid is written by its starter, before the starter can end.
cat > "$WORK/await.sh" <<'EOF'
await() {
  local i
  for i in $(seq 1000); do
    if [ -e "$CTRL/$1" ] || [ -e "$CTRL/stop" ]; then return 0; fi
    sleep 0.02
  done
}
EOF
# kickoff: the program start runs it as `kickoff boot_type=0` (bash runs the file of that name in
# the working folder); started by freshen it hands over when let go.
cat > "$WORK/boot_type=0" <<'EOF'
. "$WORK/await.sh"
if [ -n "${HANDOVER:-}" ]; then await go-kickoff; fi
"$DIR/LMR" "$WORK/lmr.sh" &
echo $! > "$CTRL/pid-LMR"
EOF
cat > "$WORK/lmr.sh" <<'EOF'
. "$WORK/await.sh"
await "quit-$$"
EOF
cat > "$WORK/freshen.sh" <<'EOF'
. "$WORK/await.sh"
await go-freshen
HANDOVER=1 "$DIR/kickoff" boot_type=0 &
echo $! > "$CTRL/pid-kickoff"
EOF

# The stand-in `find`: a look at /proc lists first and reads after; the hand-over next in
# $CTRL/handovers happens in between, and the look reads what it listed.
cat > "$T/bin/find" <<'EOF'
#!/usr/bin/env bash
if [ "${1:-}" = /proc ] && [ "${2:-}" = -mindepth ] && [ "${3:-}" = 2 ] && [ "${4:-}" = -maxdepth ] && [ "${5:-}" = 2 ]; then
  shift 5
  listed=(/proc/[0-9]*)
  echo look >> "$CTRL/looks"
  if [ -s "$CTRL/handovers" ]; then
    mapfile -t due < "$CTRL/handovers"
    printf '%s\n' "${due[@]:1}" > "$CTRL/handovers"
    name=${due[0]}
    pid=$(cat "$CTRL/pid-$name")
    touch "$CTRL/go-$name"
    for i in $(seq 1000); do
      [ -z "$(readlink "/proc/$pid/exe" 2>/dev/null)" ] && break
      sleep 0.02
    done
    echo "$name" >> "$CTRL/handed"
  fi
  exec /usr/bin/find "${listed[@]}" -mindepth 1 -maxdepth 1 "$@"
fi
exec /usr/bin/find "$@"
EOF
chmod +x "$T/bin/find"
# Lines in a file of $CTRL (0 before it is written).
count() { if [ -e "$CTRL/$1" ]; then wc -l < "$CTRL/$1"; else echo 0; fi; }
looks() { count looks; }

# The program start, as ./run.sh runs it; a file says when it returned and how.
(cd "$WORK" && PATH="$T/bin:$PATH" bash "$SCRIPT" "$DIR"; echo $? > "$CTRL/ended") &
session=$!
within_20s '[ -s "$CTRL/pid-LMR" ] && runs "$(cat "$CTRL/pid-LMR")" LMR' || fail "the program start started no client"
first=$(cat "$CTRL/pid-LMR")
# Seen by the program start: a look that listed it has read it too once the next look begins.
seen=$(looks)
within_20s '[ "$(looks)" -ge $((seen + 2)) ]' || fail "the program start does not look"

# freshen, run by hand beside the client, ends it at 立即更新 and stays.
(cd "$WORK" && exec "$DIR/freshen" "$WORK/freshen.sh") &
echo $! > "$CTRL/pid-freshen"
within_20s 'runs "$(cat "$CTRL/pid-freshen")" freshen' || fail "freshen did not start"
touch "$CTRL/quit-$first"
within_20s '! runs "$first" LMR' || fail "the first client did not end"
before=$(looks)
within_20s '[ "$(looks)" -gt "$before" ]' || fail "the program start stopped looking"
[ -e "$CTRL/ended" ] && fail "the program start returned while freshen ran"

# 立即重启: freshen hands over to kickoff and kickoff to LMR, each while a look goes on.
printf 'freshen\nkickoff\n' > "$CTRL/handovers"
within_20s '[ "$(count handed)" -eq 2 ] || [ -e "$CTRL/ended" ]' ||
  fail "the hand-overs were not made in the program start's looks"
after=$(looks)
# Its answer to those looks: one more look, or its end.
within_20s '[ "$(looks)" -gt "$after" ] || [ -e "$CTRL/ended" ]' || fail "the program start stopped looking"
[ -e "$CTRL/ended" ] && fail "the program start returned at the restart, with a client running"
second=$(cat "$CTRL/pid-LMR")
runs "$second" LMR || fail "no client runs after the restart"

# The session ends with the new client.
touch "$CTRL/quit-$second"
within_20s '[ -e "$CTRL/ended" ]' || fail "the program start outlived the client"
[ "$(cat "$CTRL/ended")" = 0 ] || fail "the program start returned $(cat "$CTRL/ended")"
echo PASS
