#!/usr/bin/env bash
# A long evening of play: the sample game played round and round under Xvfb
# for the given time, as a player would, with the mouse and the keys: pages
# turned, choices made, saves into the slots and loads from them, quick
# saves and quick loads, the skip to the next unread page and the skip held
# on Ctrl, and the history opened every minute. Prints the program's
# resident memory each minute, what it wrote to stderr, and, after a quit,
# whether every save it made loads (each loaded by the program's own loader
# in check_saves).
#
#   scripts/soak.sh SECONDS [BUILD_DIR]
#
# Passes when the memory after the first minute grows by no more than
# 10 MB, the program wrote no error, quit cleanly, and every save loads.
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
double_click() { move "$1" "$2"; sleep 0.3; xdotool click 1; sleep 0.05; xdotool click 1; }
key() { xdotool key "$1"; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$PROGRAM/status" 2>/dev/null || echo 0; }

# The message window's buttons (centres) and the slot screen's entries.
SAVE_BUTTON=458 LOAD_BUTTON=542 QSAVE_BUTTON=626 QLOAD_BUTTON=710 SKIP_BUTTON=794 LOG_BUTTON=878 BUTTON_Y=745
# Entries 0 to 3 of the first column and 25 to 28 of the second are whole
# on the screen: entry k of a column is at y = 60 + 156 k.
slot_point() {
  local k=$1 column=$(($1 / 4)) row=$(($1 % 4))
  echo $((10 + column * 410 + 200)) $((60 + row * 156 + 75))
}

SAVED=()         # the slots saved into so far
STATS=(0 0 0 0 0 0 0)  # saves, quick saves, loads, quick loads, skips, history, pages
save_slot() {
  local k=$1 x y
  click $SAVE_BUTTON $BUTTON_Y; sleep 1.5
  read -r x y <<<"$(slot_point "$k")"
  double_click "$x" "$y"; sleep 1.5
  key Return; sleep 0.8   # "セーブしました"
  [[ " ${SAVED[*]} " == *" $k "* ]] || SAVED+=("$k")
  STATS[0]=$((STATS[0] + 1))
}
load_slot() {
  local k=$1 x y
  click $LOAD_BUTTON $BUTTON_Y; sleep 1.5
  read -r x y <<<"$(slot_point "$k")"
  double_click "$x" "$y"; sleep 2
  STATS[2]=$((STATS[2] + 1))
}
quick_save() { click $QSAVE_BUTTON $BUTTON_Y; sleep 1; STATS[1]=$((STATS[1] + 1)); }
quick_load() { click $QLOAD_BUTTON $BUTTON_Y; sleep 1; key Return; sleep 2; STATS[3]=$((STATS[3] + 1)); }
skip_to_unread() { click $SKIP_BUTTON $BUTTON_Y; sleep 1; key Return; sleep 3; STATS[4]=$((STATS[4] + 1)); }
hold_skip() { xdotool keydown ctrl; sleep 2; xdotool keyup ctrl; sleep 0.5; STATS[4]=$((STATS[4] + 1)); }
open_history() {
  click $LOG_BUTTON $BUTTON_Y; sleep 1.5
  move 500 300; xdotool click 4; sleep 0.3; xdotool click 4; sleep 0.3; xdotool click 5; sleep 0.5
  click 500 300 3; sleep 1
  STATS[5]=$((STATS[5] + 1))
}
turn_pages() {
  local until=$((SECONDS + $1))
  while [ $SECONDS -lt "$until" ] && alive; do
    click 500 300; sleep 0.7
    key 1; sleep 0.2   # a choice, when one is open
    STATS[6]=$((STATS[6] + 1))
  done
}

echo "soak: playing the sample game for ${DURATION}s (display $DISPLAY, game at $OX,$OY)"
sleep 3
START=$SECONDS
MEMORY=()
next_minute=$((START + 60))
next_history=$((START + 20))
round=0
while alive && [ $((SECONDS - START)) -lt "$DURATION" ]; do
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
    MEMORY+=("$(rss_kb)")
    echo "minute ${#MEMORY[@]}: resident memory $((MEMORY[-1] / 1024)) MB"
    next_minute=$((next_minute + 60))
  fi
done

status=0
if ! alive; then
  echo "soak: FAILED: the program ended during the play"
  status=1
else
  # The quit: Esc asks, Return answers yes.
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
     "${STATS[3]} quick loads, ${STATS[4]} skips, ${STATS[5]} times the history"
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
