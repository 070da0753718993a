#!/usr/bin/env bash
# Builds the optimised tree, starts the local services on 127.0.0.1 with their demo data, points
# the program folder's syscfg.xml at them and runs the client:
#   - with DISPLAY set, on that display (sign in with a demo account, e.g. zhangwei / demo1234);
#   - without DISPLAY, under a virtual X server: first freshen upgrades a copy of the program
#     folder from the services' demo upgrade, saving its windows into SHOTS_DIR (the program
#     folder itself is not changed); then the client signs in as LMR_ACCOUNT (default zhangwei),
#     writes a screenshot of the main window (and of the mail manager, opened as its button
#     does, and of the address book, opened as the composer's recipient picker) into SHOTS_DIR
#     and ends. lmr_shot_input types and clicks for it through the display as a user does: text
#     typed into the micro-blog compose page, the screenshot tool's picture pasted into a chat
#     and the open dialog of the chat's picture button.
# The client starts through kickoff, as an installation starts it (kickoff replays an upgrade
# that was cut short, then starts LMR). Arguments, if any, go to LMR started directly instead,
# as kickoff passes on only its own. The watchdog LMRMgr runs beside the client in both cases
# (unattended, it writes a screenshot of its overlay into SHOTS_DIR too) and ends once no
# client runs. Started through kickoff, the run lasts while any client of the program folder
# runs, so an upgrade by hand (freshen silence=0, 立即更新 then 立即重启) ends the client and
# starts it again through kickoff with the services still there, and the watchdog is started
# again beside it. Ctrl-C ends everything it started.
#
# BUILD_DIR   build tree (build/release)
# STATE_DIR   the services' state and log (build/run-state; demo data is made when new)
# SHOTS_DIR   screenshots of the unattended run (build/run-screenshots)
# MGRMSGBOX   the watchdog's setting mgrmsgbox (0): 1 makes LMRMgr ask about a client that stopped
#             sending heartbeats and end it once the box is answered; 0 only logs it
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh

BUILD_DIR=${BUILD_DIR:-build/release}
STATE_DIR=${STATE_DIR:-build/run-state}
MGRMSGBOX=${MGRMSGBOX:-0}
case "$MGRMSGBOX" in 0 | 1) ;; *) echo "run.sh: MGRMSGBOX is 0 or 1" >&2; exit 2 ;; esac
SHOTS_DIR=${SHOTS_DIR:-build/run-screenshots}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF
cmake --build "$BUILD_DIR" --target services LMR LMRMgr kickoff freshen suite_data skin_pictures lmr_shot_input
cmake --build "$BUILD_DIR" || echo "run.sh: parts of the tree did not build; running what did"

PROGRAM_DIR="$(cd "$BUILD_DIR/bin" && pwd)"
if [ ! -x "$PROGRAM_DIR/LMR" ] || [ ! -x "$PROGRAM_DIR/services" ]; then
  echo "run.sh: LMR or services is missing from $PROGRAM_DIR" >&2
  exit 1
fi
mkdir -p "$STATE_DIR"
STATE_DIR="$(cd "$STATE_DIR" && pwd)"

# Each child runs in a process group of its own, so that ending it ends what it started
# (xvfb-run's X server included).
CHILD_GROUPS=()
cleanup() {
  trap - EXIT INT TERM
  for group in "${CHILD_GROUPS[@]}"; do
    kill -TERM -- "-$group" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

# The services take the ports of the last run on this state where they are free (clients keep
# addresses with them), else free ones, and print "http=%d upload=%d im=%d relay=%d".
SERVICES_OUT="$STATE_DIR/services.out"
: >"$SERVICES_OUT"
setsid "$PROGRAM_DIR/services" --state "$STATE_DIR/services.db" >"$SERVICES_OUT" 2>&1 &
CHILD_GROUPS+=("$!")
SERVICES_PID=$!
ports=""
for _ in $(seq 1 150); do
  ports=$(grep -m1 '^http=' "$SERVICES_OUT" || true)
  [ -n "$ports" ] && break
  if ! kill -0 "$SERVICES_PID" 2>/dev/null; then break; fi
  sleep 0.2
done
if [ -z "$ports" ]; then
  echo "run.sh: the services did not start:" >&2
  cat "$SERVICES_OUT" >&2
  exit 1
fi
HTTP_PORT=$(sed -E 's/.*http=([0-9]+).*/\1/' <<<"$ports")
IM_PORT=$(sed -E 's/.*im=([0-9]+).*/\1/' <<<"$ports")
echo "Services on 127.0.0.1: $ports (state in $STATE_DIR)"

cat >"$PROGRAM_DIR/syscfg.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<lmr>
<param>
<debug>0</debug>
<log>0</log>
<autorun>1</autorun>
<autoupgrade>1</autoupgrade>
<mgrmsgbox>$MGRMSGBOX</mgrmsgbox>
<poster_url>http://127.0.0.1:$HTTP_PORT/poster/</poster_url>
</param>
<cfgsrv>
<host>127.0.0.1:$HTTP_PORT</host>
<debughost>127.0.0.1:$HTTP_PORT</debughost>
</cfgsrv>
<upgradesrv>
<host>127.0.0.1:$HTTP_PORT</host>
</upgradesrv>
<imsrv>
<host>127.0.0.1:$IM_PORT</host>
</imsrv>
</lmr>
EOF

# dockyard's demo lists, as a real account's: a home tab showing the services' home page in
# webpane, the host's own tabs (2 marketing, 3 friends, 5 mail; its tab 4, the business
# applications, is what the marketing panel's icon 4 opens), a tab that opens the online
# service in the browser, two tools that open pages of the services, and quick-start items
# 30000 to 30002 (search, trade and micro-blog marketing; 30000 carries the pending-count
# badge). Every address is one the services serve. The tab bar draws no captions of its own,
# so a tab's logo carries its name; every row's tips (describe) show when the pointer rests on it.
write_bar() {  # bar, then rows "id|type|priority|title|tips|parameter|module|name|logo"
  local bar=$1; shift
  local folder="$PROGRAM_DIR/plugin/$bar"
  rm -rf "$folder"
  mkdir -p "$folder"
  {
    echo '<?xml version="1.0" encoding="GBK"?>'
    echo '<lmr>'
    local row id type priority title tips parameter module name logo
    for row in "$@"; do
      IFS='|' read -r id type priority title tips parameter module name logo <<<"$row"
      mkdir -p "$folder/${id}_1_1"
      cp -f "$PROGRAM_DIR/skins/blue/bars/$logo" "$folder/${id}_1_1/logo.png"
      echo "<row><id>$id</id><title>$title</title><describe>$tips</describe><priority>$priority</priority>"
      echo "<plgcls>0</plgcls><name>$name</name><type>$type</type><parameter>$parameter</parameter>"
      echo "<logo_url>http://127.0.0.1/logo/logo.png</logo_url><module_name>$module</module_name>"
      echo "<version>1</version><last_modify_time>1</last_modify_time></row>"
    done
    echo '</lmr>'
  } | iconv -f UTF-8 -t GBK >"$folder/$bar.xml"  # the suite reads list texts in code page 936
}
SITE="http://127.0.0.1:$HTTP_PORT"
# The tab rows come from scripts/demo_tabbar.txt, where the host's tests read them too.
mapfile -t TAB_ROWS < <(sed "s|\$SITE|$SITE|g" scripts/demo_tabbar.txt)
write_bar tabbar "${TAB_ROWS[@]}"
write_bar toolbar "1|0|0|官网|企业官网|$SITE/lumora_website.php|||icon_website.png" \
  "2|0|1|客服|在线客服|$SITE/online_service.php|||icon_service.png"
write_bar quickstartupbar "30000|0|0|搜索营销|搜索营销||||icon_search.png" \
  "30001|0|1|商贸营销|商贸营销||||icon_trade.png" "30002|0|2|社交营销|社交营销||||icon_microblog.png"

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting LMR on $DISPLAY; demo accounts: zhangwei, lina, wangfang, liuyang, chenjing, zhaolei (password: see README)"
  # Through kickoff, the session (and with it the services) lasts while the installation's client
  # runs, also across an upgrade by hand that restarts it; the watchdog is started beside each
  # client that starts without one (scripts/kickoff_and_wait.sh).
  if [ "$#" -eq 0 ]; then
    setsid scripts/kickoff_and_wait.sh --watchdog "$PROGRAM_DIR" &
  else
    setsid "$PROGRAM_DIR/LMRMgr" &
    CHILD_GROUPS+=("$!")
    setsid "$PROGRAM_DIR/LMR" "boot_type=0;startupprocess=$$" "$@" &
  fi
  CHILD_GROUPS+=("$!")
  status=0
  wait "$!" || status=$?
  exit "$status"
fi

mkdir -p "$SHOTS_DIR"
rm -f "$SHOTS_DIR"/*.png "$SHOTS_DIR"/missing_pictures_*.txt  # what the checks below read must come from this run
SHOTS_DIR="$(cd "$SHOTS_DIR" && pwd)"
export LMR_ACCOUNT=${LMR_ACCOUNT:-zhangwei}
export LMR_PASSWORD=${LMR_PASSWORD:-demo1234}
echo "No DISPLAY: LMR signs in as $LMR_ACCOUNT under a virtual X server; screenshots go to $SHOTS_DIR"
export LMR_SCREENSHOTS="$SHOTS_DIR"
# The client's hands on the virtual display: typed_texts.png, chat_pasted_screenshot.png and
# file_dialog.png need them.
[ -x "$PROGRAM_DIR/lmr_shot_input" ] && export LMR_SHOT_INPUT="$PROGRAM_DIR/lmr_shot_input"

# freshen, unattended, against the demo upgrade the services offer: in a copy of the program
# folder with the shipped upgrade state, so that the run tree keeps its files and its state. Its
# windows go to SHOTS_DIR as freshen_*.png; it ends without starting the client.
UPGRADE_COPY="$STATE_DIR/upgrade-demo"
rm -rf "$UPGRADE_COPY"
cp -a "$PROGRAM_DIR" "$UPGRADE_COPY"
rm -rf "$UPGRADE_COPY/upgrade" "$UPGRADE_COPY/users"
mkdir -p "$UPGRADE_COPY/upgrade"
cp data/upgrade/upzipinfo.xml "$UPGRADE_COPY/upgrade/"
echo "freshen upgrades a copy of the program folder ($UPGRADE_COPY) from the demo upgrade"
if command -v xvfb-run >/dev/null; then
  LMR_BACKEND=x11 setsid xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$UPGRADE_COPY/freshen" silence=0 &
else
  LMR_BACKEND=headless setsid "$UPGRADE_COPY/freshen" silence=0 &
fi
CHILD_GROUPS+=("$!")
freshen_status=0
wait "$!" || freshen_status=$?
if [ "$freshen_status" -eq 0 ] && [ -f "$UPGRADE_COPY/whatsnew.txt" ]; then
  echo "freshen installed whatsnew.txt in the copy and recorded version $(sed -n 's:.*<ver>\(.*\)</ver>.*:\1:p' "$UPGRADE_COPY/upgrade/upzipinfo.xml")"
else
  echo "run.sh: freshen ended with status $freshen_status (see $SHOTS_DIR)" >&2
  [ "$freshen_status" -eq 0 ] && freshen_status=1
fi

START=(scripts/kickoff_and_wait.sh "$PROGRAM_DIR")
[ "$#" -gt 0 ] && START=("$PROGRAM_DIR/LMR" "boot_type=0;startupprocess=$$" "$@")
# LMRMgr and the client on one display; the status is the client's, once LMRMgr has ended
# after it.
RUN_BESIDE='mgr=$1; shift
"$mgr" & mgr_pid=$!
status=0; "$@" || status=$?
wait "$mgr_pid" || echo "run.sh: LMRMgr ended with status $?" >&2
exit "$status"'
if command -v xvfb-run >/dev/null; then
  LMR_BACKEND=x11 setsid xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    bash -c "$RUN_BESIDE" run-beside "$PROGRAM_DIR/LMRMgr" "${START[@]}" &
else
  echo "run.sh: xvfb-run is missing; using the headless display instead" >&2
  LMR_BACKEND=headless setsid bash -c "$RUN_BESIDE" run-beside "$PROGRAM_DIR/LMRMgr" "${START[@]}" &
fi
CHILD_GROUPS+=("$!")
status=0
wait "$!" || status=$?
# Through kickoff the client is not our child: its screenshots tell whether it ran.
if [ "$status" -eq 0 ] && [ ! -e "$SHOTS_DIR/main_window.png" ] && [ ! -e "$SHOTS_DIR/signin.png" ]; then status=1; fi
# A window that asked for a picture the skin does not have fails the run, naming the picture
# (LMR, LMRMgr and accessories_demo list them in missing_pictures_<program>.txt).
missing_pictures() {
  local missing
  missing=$(cat "$SHOTS_DIR"/missing_pictures_*.txt 2>/dev/null | sort -u || true)
  [ -z "$missing" ] && return 0
  echo "run.sh: windows asked for pictures the skin does not have (under skins/):" >&2
  sed 's/^/  /' <<<"$missing" >&2
  return 1
}
if ! missing_pictures && [ "$status" -eq 0 ]; then status=1; fi
if [ "$status" -ne 0 ]; then
  echo "run.sh: LMR ended with status $status (see the screenshots in $SHOTS_DIR)" >&2
  exit "$status"
fi
[ "$freshen_status" -eq 0 ] || exit "$freshen_status"
# The transfer list and the emoticon picker, which the chat window does not show yet, in a
# stand-in chat window built from the same modules: transfer_list.png and emoticon_picker.png.
ACCESSORIES_DEMO="$BUILD_DIR/accessories/demo/accessories_demo"
if [ -x "$ACCESSORIES_DEMO" ]; then
  if command -v xvfb-run >/dev/null; then
    LMR_BACKEND=x11 setsid xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
      "$ACCESSORIES_DEMO" "$PROGRAM_DIR" "$SHOTS_DIR" &
  else
    LMR_BACKEND=headless setsid "$ACCESSORIES_DEMO" "$PROGRAM_DIR" "$SHOTS_DIR" &
  fi
  CHILD_GROUPS+=("$!")
  wait "$!" || echo "run.sh: accessories_demo ended with status $? (no pictures of the transfer list and the emoticon picker)" >&2
  if [ -e "$SHOTS_DIR/missing_pictures_accessories_demo.txt" ]; then
    missing_pictures || exit 1
  fi
fi
echo "Screenshots of freshen's windows, the signed-in main window, the mail manager, the address book, the marketing pages (typed_texts.png typed through the display), a chat with a pasted screenshot (chat_pasted_screenshot.png), the open dialog (file_dialog.png), the screenshot overlay and the accessory plug-ins:"
ls -1 "$SHOTS_DIR"
