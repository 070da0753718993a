#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark in bench/, each under a heading that
# names its goal; every driver prints its figures with the goal beside them too.
#   bench/run_all.sh [-c cores] [-j jobs] [build folder]        (default: build/release)
#   -c cores  pins every driver to these processors (a taskset list: "2,3", "0-2"); without it
#             only the drivers whose goal names a number of cores are pinned, to the first ones
#   -j jobs   build jobs (default: half the processors, at least one)
# The machine's load is printed before and after: figures taken on a busy machine say so.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cores=""
jobs=$(( $(nproc) / 2 ))
(( jobs > 0 )) || jobs=1
while getopts "c:j:h" option; do
  case "$option" in
    c) cores="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    *) sed -n '2,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then echo "run_all.sh: -j wants a positive number, not '$jobs'" >&2; exit 2; fi
if [[ -n "$cores" ]] && ! taskset -c "$cores" true 2>/dev/null; then
  echo "run_all.sh: -c wants processors this machine has (a taskset list), not '$cores'" >&2
  exit 2
fi
build="${1:-$root/build/release}"

# name|goal|arguments (a leading "pin:" runs it on the first three cores, as its goal is stated
# for, unless -c names the cores for every driver)
goals=(
  "observer_bench|>= 1.5 M notifications/s to one observer, >= 1.0 M/s to ten, on three cores|pin:"
  "markup_bench|CMarkup SetDoc + walk <= 1.3x pugixml's copying walk at 2,500, 10,000 and 40,000 records|"
  "controls_edit_bench|typing cost per character flat (within 1.5x) from 1,000 to 30,000 characters, <= 0.3 ms at 30,000; caret moves as flat|"
  "veneer_panel_bench|adding <= 0.05 ms per item; a scroll step <= 1 ms, within 1.2x from 1,000 to 10,000 items|"
  "gfx_text_extent_bench|GetTextExtentExPointA linear: within 1.2x of twice the time per doubling (10k/20k/40k characters)|"
  "richedit_bench|appending a chat line <= 0.3 ms of processor time at 4,000 lines|4000"
  "window_compose_bench|960x640 skinned dialog with 50 skinned controls: full repaint < 4 ms|"
  "veneer_dispatch_bench|< 50 us per mouse move over 200 controls; full 800x600 repaint < 5 ms|"
  "gdi_bench|an 800x600 frame of 100 alpha-blended pictures and 50 text runs < 4 ms|"
  "html_render_bench|a 200 KB page loaded, laid out and painted < 50 ms|"
  "wirelink_im_bench|>= 20,000 messages/s end to end, median latency < 1 ms, sign-in with 5,000 friends < 200 ms; one at a time and 32 in flight >= 0.9x a plain TCP relay|"
  "palaver_chat_window_bench|resizing a 1280x1024 chat window with 500 lines in the view, by its bottom edge and by its corner: layout and repaint <= 4 ms of processor time a step|"
  "relay_transfer_bench|a 10 MB file through the relay on loopback >= 50 MB/s|"
  "brand_result_bench|a micro-blog or news result page filled and painted < 50 ms after its list event|"
  "palaver_send_to_shown_bench|100 texts between two clients on loopback: median send to shown in the friend's view < 5 ms|"
  "web_check_bench|a whole website diagnosis (immediate answers, repeat delay 0) from the display's creation to its grade < 1.5 s; an item event handled and repainted < 5 ms|"
  "download_bench|into a file and into memory >= 0.9x curl's throughput (first round and median alike, the order alternated); 32 parallel within 2x of one|"
  "html_parser_bench|the page analyser < 30 ms a 1 MB page, <= 1.1x gumbo called as it calls gumbo (an arena, no errors recorded)|"
  "publish_rounds_bench|a publication <= 1.5x its ideal rounds at 1,000 sites and <= 1.3x at 16,000; over 160,000 stored results within 1.1x of an empty file; the sign-in <= 256 bytes a stored result|"
  "mail_table_bench|a mail in the client's tables <= its texts + 256 bytes (21,616 mails listed)|"
  "workspace_list_bench|a row not yet shown < 4 KB; filling < 0.5 ms a row; a wheel step < 4 ms, in the first pass and in each step's faster pass|"
)

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
known=()
for entry in "${goals[@]}"; do known+=("${entry%%|*}"); done
# Drivers added beside these run too, with no arguments, their goals in their own output.
for source in "$here"/*.cpp; do
  name="$(basename "$source" .cpp)"
  if [[ ! " ${known[*]} " =~ " $name " ]]; then goals+=("$name|(see its output)|"); known+=("$name"); fi
done
# The build's own lines only when it fails: a driver that cannot be built is named there.
if ! built="$(nice cmake --build "$build" --target "${known[@]}" -j "$jobs" 2>&1)"; then
  printf '%s\n' "$built" | grep -v '^\[' >&2
  echo "run_all.sh: the benchmarks could not be built" >&2
  exit 1
fi

echo "benchmarks of $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?') on $(nproc) cores$([[ -n "$cores" ]] && echo ", pinned to $cores"); load: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for entry in "${goals[@]}"; do
  IFS='|' read -r name goal args <<<"$entry"
  echo
  echo "== $name — goal: $goal"
  command=("$build/bench/$name")
  if [[ -n "$cores" ]]; then
    command=(taskset -c "$cores" "${command[@]}")
  elif [[ "$args" == pin:* ]]; then
    command=(taskset -c 0-2 "${command[@]}")
  fi
  args="${args#pin:}"
  # shellcheck disable=SC2206
  [[ -n "$args" ]] && command+=($args)
  if ! "${command[@]}"; then
    echo "!! $name exited with an error"
    status=1
  fi
done
echo
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
