#!/usr/bin/env bash
# A second client on this machine, to chat with the first: while `./run.sh` runs with DISPLAY
# set, starts another LMR on the same display, against the same services, in a program folder
# of its own (FOLDER, default build/second-client). Sign in there with another demo account.
#   scripts/second_client.sh [FOLDER] [LMR arguments...]
# The folder links in the program folder's programs, plug-ins and skins, and keeps its own
# syscfg.xml (a copy of the one ./run.sh wrote: the services' current ports), configuration
# cache, dockyard lists and users/ (sign-in data, history, pictures), so the two clients share no
# state but the services'.
# BUILD_DIR as for ./run.sh (build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/release}
FOLDER=${1:-build/second-client}
[ "$#" -gt 0 ] && shift

if [ -z "${DISPLAY:-}" ]; then
  echo "second_client.sh: DISPLAY is not set; the second client needs the display the first runs on" >&2
  exit 1
fi
PROGRAM_DIR="$(cd "$BUILD_DIR/bin" 2>/dev/null && pwd)" || {
  echo "second_client.sh: no program folder $BUILD_DIR/bin; build it with ./run.sh first" >&2
  exit 1
}
if [ ! -x "$PROGRAM_DIR/LMR" ] || [ ! -f "$PROGRAM_DIR/syscfg.xml" ]; then
  echo "second_client.sh: $PROGRAM_DIR has no LMR or no syscfg.xml; start ./run.sh first" >&2
  exit 1
fi
http=$(sed -n '/<cfgsrv>/,/<\/cfgsrv>/s:.*<host>\(.*\)</host>.*:\1:p' "$PROGRAM_DIR/syscfg.xml" | head -n1)
port=${http##*:}
if [ -z "$port" ] || ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "second_client.sh: the services named in $PROGRAM_DIR/syscfg.xml do not answer; start ./run.sh first" >&2
  exit 1
fi

mkdir -p "$FOLDER"
FOLDER="$(cd "$FOLDER" && pwd)"
if [ "$FOLDER" = "$PROGRAM_DIR" ]; then
  echo "second_client.sh: the folder must not be the program folder itself" >&2
  exit 1
fi
# What the client writes or reads as its own (syscfg.db, the configuration cache, it makes
# itself); everything else is linked in.
own=(syscfg.xml syscfg.db users upgrade plugin lmr_log.txt)
for entry in "$PROGRAM_DIR"/*; do
  name=$(basename "$entry")
  [[ " ${own[*]} " == *" $name "* ]] && continue
  ln -sfn "$entry" "$FOLDER/$name"
done
cp -f "$PROGRAM_DIR/syscfg.xml" "$FOLDER/syscfg.xml"
rm -rf "$FOLDER/plugin"
[ -d "$PROGRAM_DIR/plugin" ] && cp -a "$PROGRAM_DIR/plugin" "$FOLDER/plugin"
mkdir -p "$FOLDER/upgrade"

echo "Second LMR on $DISPLAY in $FOLDER; sign in with another demo account (e.g. lina / demo1234)"
LMR_PROGRAM_DIR="$FOLDER" exec "$PROGRAM_DIR/LMR" "$@"
