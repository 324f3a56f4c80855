#!/usr/bin/env bash
# A long evening of play: the sample game played round and round under Xvfb
# for the given time, as a player would, with the mouse and the keys: pages
# turned, choices made, saves into the slots and loads from them, quick
# saves and quick loads, the skip to the next unread page and the skip held
# on Ctrl, and the history opened every minute. Prints the program's
# resident memory each minute, what it wrote to stderr, and, after a quit,
# whether the global save and every save it made load (each loaded by the
# program's own loader in check_saves).
#
#   scripts/soak.sh SECONDS [BUILD_DIR]
#
# The given time starts after a warm-up that makes every action once.
# Passes when the memory after the first minute grows by no more than
# 10 MB, the program wrote no error and quit cleanly, saves were made, and
# every save loads. SOAK_KEEP=FOLDER keeps the game
# folder with its saves; SOAK_SHOTS=FOLDER a picture of the screen at each
# action that did not take.
set -uo pipefail
cd "$(dirname "$0")/.."
DURATION=${1:?usage: scripts/soak.sh SECONDS [BUILD_DIR]}
BUILD=$(realpath "${2:-build/test}")
PROG=$BUILD/src/ostrevane
CHECK=$BUILD/tests/soak/check_saves
GAME_SRC=$BUILD/demo-game
for f in "$PROG" "$CHECK" "$GAME_SRC/Arc00.dat"; do
  [ -e "$f" ] || { echo "soak: $f is missing (build the test tree first)"; exit 1; }
done
for tool in Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "soak: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done
GROWTH_LIMIT_KB=$((10 * 1024))

WORK=$(mktemp -d /tmp/ostrevane-soak.XXXXXX)
mkdir -m 700 "$WORK/runtime"
cp -r "$GAME_SRC" "$WORK/game"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# Xvfb on a free display.
: >"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=:$(tr -d '\n' <"$WORK/display")

# The test build carries the AddressSanitizer: its quarantine is kept small
# so that the resident memory shows what the program holds, and leaks are
# reported at the quit.
ASAN_OPTIONS=quarantine_size_mb=1:thread_local_quarantine_size_kb=64:detect_leaks=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$WORK/runtime" XDG_DATA_HOME="$WORK/data" \
  "$PROG" --game "$WORK/game" >"$WORK/stdout.log" 2>"$WORK/stderr.log" &
PROGRAM=$!
PIDS+=($PROGRAM)

# The game area: the child window of the main window, placed below its menu.
ORIGIN=
for _ in $(seq 100); do
  ORIGIN=$(xwininfo -root -tree 2>/dev/null | awk '/"ostrevane": \("ostrevane" "ostrevane"\)  1024x768/ {print $NF; exit}')
  [ -n "$ORIGIN" ] && break
  sleep 0.2
done
[ -n "$ORIGIN" ] || { echo "soak: the game window did not appear"; cat "$WORK/stderr.log"; exit 1; }
OX=$(echo "$ORIGIN" | cut -d+ -f2)
OY=$(echo "$ORIGIN" | cut -d+ -f3)

alive() { kill -0 "$PROGRAM" 2>/dev/null; }
move() { xdotool mousemove $((OX + $1)) $((OY + $2)); }
click() { move "$1" "$2"; sleep 0.1; xdotool click "${3:-1}"; }
# A button takes a press only once the pointer rests on it for a frame.
press() { move "$1" "$2"; sleep 0.6; xdotool click 1; }
# One xdotool for both clicks, so that a busy machine cannot part them.
double_click() { move "$1" "$2"; sleep 0.3; xdotool click --repeat 2 --delay 60 1; }
key() { xdotool key "$1"; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$PROGRAM/status" 2>/dev/null || echo 0; }
# The colour of a point of the game area, as #RRGGBB.
pixel() {
  import -window root -crop "1x1+$((OX + $1))+$((OY + $2))" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1
}
# The slot screen is open when the top of its scroll bar shows orange.
slot_screen_open() {
  local c
  c=$(pixel 1016 30)
  [ -n "$c" ] && [ $((16#${c:1:2})) -ge 176 ] && [ $((16#${c:5:2})) -lt 144 ]
}
# Whether a message box of the program is open: a top-level window of the
# program beside its main window.
box_open() {
  [ "$(xwininfo -root -children 2>/dev/null | grep -c '("ostrevane" "ostrevane")')" -gt 1 ]
}
# Waits up to $1 seconds for the test in the rest of the arguments to hold.
wait_for() {
  local until=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -ge $until ] && return 1
    alive || return 1
    sleep 0.25
  done
}
not() { ! "$@"; }
# Presses a button of the message window until the test in the rest of the
# arguments holds, up to three times, waiting $1 seconds after each: a press
# while the page's text is still coming out only completes the text, and one
# on a page that waits for its time acts only when the page ends, so the
# page is clicked on between the presses.
press_until() {
  local seconds=$1 x=$2 y=$3 try
  shift 3
  for try in 1 2 3; do
    [ "$try" -gt 1 ] && { click 500 300; sleep 0.5; }
    press "$x" "$y"
    wait_for "$seconds" "$@" && return 0
  done
  return 1
}
# Answers the message box, when one comes within $1 seconds, with its
# default button (Return).
answer_box() {
  wait_for "$1" box_open || return 1
  key Return
  wait_for 5 not box_open
}
# Back to the game: a message box answered, a slot screen left open closed
# with a right click.
back_to_game() {
  while box_open; do key Return; sleep 0.5; alive || return; done
  if slot_screen_open; then click 500 300 3; wait_for 5 not slot_screen_open; fi
}
# Whether a save file was written since the mark was set.
mark() { touch "$WORK/mark"; }
written_since_mark() { [ -n "$(find "$WORK/game" -maxdepth 1 -name "$1" -newer "$WORK/mark" 2>/dev/null)" ]; }

# The message window's buttons (centres) and the slot screen's entries.
SAVE_BUTTON=458 LOAD_BUTTON=542 QSAVE_BUTTON=626 QLOAD_BUTTON=710 SKIP_BUTTON=794 LOG_BUTTON=878 BUTTON_Y=745
# Entries 0 to 3 of the first column and 25 to 28 of the second are whole
# on the screen: entry k of a column is at y = 60 + 156 k.
slot_point() {
  local k=$1 column=$(($1 / 4)) row=$(($1 % 4))
  echo $((10 + column * 410 + 200)) $((60 + row * 156 + 75))
}

# The sanitized build is slow, and a press while a page's text is still
# coming out only completes the text: each step waits for what it brings
# about, a button is pressed again when nothing came of it, and an action
# that did not take is told and counted.
SAVED=()         # the slots saved into so far (each written, seen on the disk)
STATS=(0 0 0 0 0 0 0 0)  # saves, quick saves, loads, quick loads, skips, history, pages, not taken
missed() {
  STATS[7]=$((STATS[7] + 1))
  echo "  t=$((SECONDS - START)): $1"
  # SOAK_SHOTS=FOLDER keeps a picture of the screen at each.
  [ -n "${SOAK_SHOTS:-}" ] && import -window root "$SOAK_SHOTS/not-taken-${STATS[7]}.png"
}
save_slot() {
  local k=$1 x y name
  # The second column's entries are 25 and on.
  name=$(printf 'save%02d.dat' $((k < 4 ? k : 21 + k)))
  press_until 5 $SAVE_BUTTON $BUTTON_Y slot_screen_open || { missed "the save screen did not open"; return; }
  sleep 1
  mark
  read -r x y <<<"$(slot_point "$k")"
  # A double click the screen took too early is made again.
  double_click "$x" "$y"
  if ! answer_box 6 && slot_screen_open; then  # "セーブしました"
    double_click "$x" "$y"
    answer_box 10
  fi
  if written_since_mark "$name"; then
    [[ " ${SAVED[*]} " == *" $k "* ]] || SAVED+=("$k")
    STATS[0]=$((STATS[0] + 1))
  else
    missed "$name was not written"
  fi
  back_to_game
}
load_slot() {
  local k=$1 x y
  press_until 5 $LOAD_BUTTON $BUTTON_Y slot_screen_open || { missed "the load screen did not open"; return; }
  sleep 1
  read -r x y <<<"$(slot_point "$k")"
  double_click "$x" "$y"
  wait_for 6 not slot_screen_open || double_click "$x" "$y"
  if wait_for 10 not slot_screen_open; then STATS[2]=$((STATS[2] + 1)); else missed "slot $k did not load"; fi
  back_to_game
}
quick_save() {
  mark
  if press_until 5 $QSAVE_BUTTON $BUTTON_Y written_since_mark 'Qsave[0-9][0-9].dat'; then
    STATS[1]=$((STATS[1] + 1))
  else
    missed "no quick save was written"
  fi
  sleep 0.5
  if box_open; then missed "the quick save said it failed"; fi
  back_to_game
}
quick_load() {
  # "ロードしますか？"
  if press_until 5 $QLOAD_BUTTON $BUTTON_Y box_open && answer_box 1; then
    STATS[3]=$((STATS[3] + 1))
  else
    missed "the quick load asked nothing"
  fi
  sleep 1
  back_to_game
}
skip_to_unread() {
  if press_until 5 $SKIP_BUTTON $BUTTON_Y box_open && answer_box 1; then
    STATS[4]=$((STATS[4] + 1))
  else
    missed "the skip to unread asked nothing"
  fi
  sleep 3
  back_to_game
}
hold_skip() { xdotool keydown ctrl; sleep 2; xdotool keyup ctrl; sleep 0.5; STATS[4]=$((STATS[4] + 1)); }
open_history() {
  press $LOG_BUTTON $BUTTON_Y; sleep 2
  move 500 300; xdotool click 4; sleep 0.3; xdotool click 4; sleep 0.3; xdotool click 5; sleep 0.5
  click 500 300 3; sleep 1
  STATS[5]=$((STATS[5] + 1))
}
turn_pages() {
  local until=$((SECONDS + $1))
  echo pages >"$WORK/phase"
  while [ $SECONDS -lt "$until" ] && alive; do
    click 500 300; sleep 0.7
    key 1; sleep 0.2   # a choice, when one is open
    STATS[6]=$((STATS[6] + 1))
  done
  echo action >"$WORK/phase"
}

# The game has started when its first picture shows (the window is black
# until then).
for _ in $(seq 120); do
  [ "$(pixel 1000 400)" != "#000000" ] && break
  alive || break
  sleep 0.5
done
sleep 1
echo "soak: display $DISPLAY, game at $OX,$OY"
START=$SECONDS
# A warm-up before the clock starts: every action once, so that what the
# program keeps from each first use (the slot screens, the history panel,
# a load's rebuilt scene) is in place before the memory's first figure.
echo "soak: a warm-up, every action once"
for action in "save_slot 0" quick_save "load_slot 0" quick_load skip_to_unread hold_skip open_history; do
  alive || break
  back_to_game
  turn_pages 2
  $action
done
back_to_game
echo "soak: playing the sample game for ${DURATION}s"
START=$SECONDS
# The resident memory, read every two seconds, with what the player was
# doing: reading ("pages") or in a save screen, a load, a skip or the
# history ("action"). A screen or a skip holds its pictures for some seconds
# (up to 150 MB in the sanitized build) and lets them go when it ends, so a
# minute's figure is the median of the readings of its last 40 seconds
# taken while pages were read; all of them when there were none. Beside it,
# the minute's highest reading.
echo action >"$WORK/phase"
(
  while alive; do
    echo "$((SECONDS - START)) $(rss_kb) $(cat "$WORK/phase" 2>/dev/null)"
    sleep 2
  done
) >"$WORK/rss.log" &
PIDS+=($!)
minute_kb() {
  awk -v from=$(($1 * 60 - 40)) -v to=$(($1 * 60)) '
    $1 >= from && $1 < to && $2 > 0 { all[++n] = $2; if ($3 == "pages") reading[++r] = $2 }
    END { if (r) for (i = 1; i <= r; i++) print reading[i]; else for (i = 1; i <= n; i++) print all[i] }' \
    "$WORK/rss.log" | sort -n | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : 0}'
}
minute_peak_kb() {
  awk -v from=$(($1 * 60 - 60)) -v to=$(($1 * 60)) '$1 >= from && $1 < to && $2 > m {m = $2} END {print m + 0}' \
    "$WORK/rss.log"
}
MEMORY=()
next_minute=$((START + 60))
next_history=$((START + 20))
round=0
while alive && [ $((SECONDS - START)) -lt "$DURATION" ]; do
  back_to_game
  turn_pages 6
  alive || break
  case $((round % 6)) in
    0) save_slot $(((round / 6) % 8)) ;;
    1) quick_save ;;
    2) [ ${#SAVED[@]} -gt 0 ] && load_slot "${SAVED[$(((round / 6) % ${#SAVED[@]}))]}" ;;
    3) quick_load ;;
    4) skip_to_unread ;;
    5) hold_skip ;;
  esac
  round=$((round + 1))
  if [ $SECONDS -ge $next_history ]; then
    open_history
    next_history=$((next_history + 60))
  fi
  if [ $SECONDS -ge $next_minute ]; then
    MEMORY+=("$(minute_kb $((${#MEMORY[@]} + 1)))")
    echo "minute ${#MEMORY[@]}: resident memory $((MEMORY[-1] / 1024)) MB" \
         "(highest $(($(minute_peak_kb ${#MEMORY[@]}) / 1024)) MB)"
    next_minute=$((next_minute + 60))
  fi
done

status=0
if ! alive; then
  echo "soak: FAILED: the program ended during the play"
  status=1
else
  # The quit: Esc asks, Return answers yes.
  back_to_game
  key Escape; sleep 1; key Return
  for _ in $(seq 300); do alive || break; sleep 0.1; done
  if alive; then
    echo "soak: FAILED: the program did not quit"
    status=1
  else
    wait "$PROGRAM"
    code=$?
    [ "$code" = 0 ] || { echo "soak: FAILED: the program quit with status $code"; status=1; }
  fi
fi

echo "soak: ${STATS[6]} clicks on pages, ${STATS[0]} saves, ${STATS[1]} quick saves, ${STATS[2]} loads," \
     "${STATS[3]} quick loads, ${STATS[4]} skips, ${STATS[5]} times the history;" \
     "${STATS[7]} actions that did not take"
if [ ${#MEMORY[@]} -ge 2 ]; then
  growth=$((MEMORY[-1] - MEMORY[0]))
  echo "soak: resident memory after the first minute $((MEMORY[0] / 1024)) MB, at the end $((MEMORY[-1] / 1024)) MB" \
       "(growth $((growth / 1024)) MB, limit $((GROWTH_LIMIT_KB / 1024)) MB)"
  [ "$growth" -le "$GROWTH_LIMIT_KB" ] || { echo "soak: FAILED: the memory grew too much"; status=1; }
fi

# What the program said on stderr, but for the lines that say a save or a
# file was taken care of.
grep -v -e '^ostrevane: removed an unfinished save file' "$WORK/stderr.log" >"$WORK/errors.log" || true
errors=$(wc -l <"$WORK/errors.log")
echo "soak: $errors lines on stderr"
if [ "$errors" -gt 0 ]; then
  head -40 "$WORK/errors.log"
  status=1
fi

mapfile -t saves < <(find "$WORK/game" -maxdepth 1 -name '*save[0-9][0-9].dat' ! -name 'gsave*' | sort)
echo "soak: ${#saves[@]} save files made"
if [ ${#saves[@]} -eq 0 ]; then
  echo "soak: FAILED: no save was made"
  status=1
elif ! SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "$CHECK" "$WORK/game" "${saves[@]}" >"$WORK/check.log" 2>&1; then
  echo "soak: FAILED: not every save loads"
  grep -v ': loads$' "$WORK/check.log" | head -20
  status=1
else
  echo "soak: every save loads"
fi
[ -n "${SOAK_KEEP:-}" ] && cp -r "$WORK/game" "$SOAK_KEEP"
[ $status = 0 ] && echo "soak: passed" || echo "soak: FAILED"
exit $status
